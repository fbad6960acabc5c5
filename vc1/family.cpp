/*
 * Defines the family's ready flag and the kvc1 life-cycle functions around it.
 */
#include "vc1/family.h"

#include "vazurizor/vc1.h"

constinit vzr::ready_flag vzr::vc1::family;

VZR_DEFINE_LIFE_CYCLE(kvc1, vzr::vc1::family)
