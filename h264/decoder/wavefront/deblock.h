#pragma once

#include "h264/decoder/records.h"

namespace vzr::h264 {

// The loop filter (8.7) of macroblocks [first_col, end_col) of a row.
void deblock(const mb_slot& slot, int row, int first_col, int end_col);

}  // namespace vzr::h264
