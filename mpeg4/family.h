// What the MPEG-4 Part 2 decoder and encoder have in common as a family.
#pragma once

#include "common/handle.h"
#include "vazurizor/mpeg4.h"

namespace vzr::mpeg4 {

// Set by kmp4v_init.
extern ready_flag family;

}  // namespace vzr::mpeg4
