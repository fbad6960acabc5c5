// WMV8's "mpel" luma prediction: half samples by the taps (-1, 9, 9, -1) / 16, and quarter samples between them and
// their horizontal neighbours.
#pragma once

#include "common/base.h"

namespace vzr::wmv {

// Rows and columns that a kernel may read around the block.
inline constexpr int mpel_taps_before = 1;
inline constexpr int mpel_taps_after = 2;

using mpel_kernel = void (*)(u8* dst, isize dst_stride, const u8* ref, isize ref_stride);

// By the vertical position in halves and the horizontal one in quarters.
extern const mpel_kernel mc_mpel16x16[2][4];

}  // namespace vzr::wmv
