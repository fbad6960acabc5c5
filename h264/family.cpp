/*
 * Defines the ready flag, constant-initialised, and hands it to the life-cycle macro.
 */
#include "h264/family.h"

#include "vazurizor/h264.h"

constinit vzr::ready_flag vzr::h264::family;

VZR_DEFINE_LIFE_CYCLE(k264, vzr::h264::family)
