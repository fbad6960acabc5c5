#pragma once

#include "h264/decoder/frontend/dpb.h"

namespace vzr::h264 {

// Fills the macroblocks that are missing, and those just before the first of them, from `source`; without one, from the
// line above each.
void conceal_picture(const mb_slot& slot, const k264d_dpb_pic* source);

}  // namespace vzr::h264
