#pragma once

#include "common/handle.h"

namespace vzr::h264 {

// Set by k264_init; the decoder and the encoder both ask it.
extern ready_flag family;

}  // namespace vzr::h264
