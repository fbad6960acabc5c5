#pragma once

#include "h264/encoder/picture.h"

namespace vzr::h264::encoder {

// The loop filter over a finished picture, across slice boundaries too.
void deblock_picture(const coded_picture& picture, int qp);

}  // namespace vzr::h264::encoder
