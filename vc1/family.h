#pragma once

#include "common/handle.h"

namespace vzr::vc1 {

// Set by kvc1_init.
extern ready_flag family;

}  // namespace vzr::vc1
