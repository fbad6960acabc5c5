#pragma once

#include "common/handle.h"

namespace vzr::h263 {

// Set by k263_init.
extern ready_flag family;

}  // namespace vzr::h263
