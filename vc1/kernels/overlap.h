// Overlap smoothing of the edge between two intra blocks (SMPTE 421M 8.5), on their residuals of 8 x 8.
#pragma once

#include "common/base.h"

namespace vzr::vc1 {

void oltrans_vblk(i16* left, i16* right);

// Horizontal edges come last, so the upper block's two rows are final and go straight to the picture, with the bias of
// 128; `dst` is the lower block's first sample. The lower block's rows stay residuals.
void oltrans_hblk(u8* dst, isize stride, const i16* upper, i16* lower);

}  // namespace vzr::vc1
