/*
 * Defines the family's shared ready flag and its kmp4v life cycle.
 */
#include "mpeg4/family.h"

constinit vzr::ready_flag vzr::mpeg4::family;

VZR_DEFINE_LIFE_CYCLE(kmp4v, vzr::mpeg4::family)
