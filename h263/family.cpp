/*
 * Defines the family's ready flag and passes it to the k263 life-cycle macro.
 */
#include "h263/family.h"

#include "vazurizor/h263.h"

constinit vzr::ready_flag vzr::h263::family;

VZR_DEFINE_LIFE_CYCLE(k263, vzr::h263::family)
