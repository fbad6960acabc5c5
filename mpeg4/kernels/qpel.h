// Quarter-sample luma prediction (ISO/IEC 14496-2 7.6.2.2), from one picture straight into another.
#pragma once

#include "common/base.h"

namespace vzr::mpeg4 {

// `ref` is the whole sample at or before the block's corner. The result depends on the block and on one more column and
// row; an 8x8 kernel may load a second row more.
using qpel_kernel = void (*)(u8* dst, isize dst_stride, const u8* ref, isize ref_stride);

// The index of the kernel for a position in quarter samples.
constexpr int qpel_phase(int x, int y) { return (x & 3) * 4 + (y & 3); }

// The filter mirrors its input at the block's edges, so one 16x16 block is not four of 8x8.
struct qpel_kernels {
  qpel_kernel block16[16];
  qpel_kernel block8[16];
};

// By rounding control: 1 rounds ties down.
extern const qpel_kernels qpel_put[2];

// The second half of a bidirectional prediction: dst = (dst + prediction + 1) >> 1, with rounding control 0.
extern const qpel_kernels qpel_average;

}  // namespace vzr::mpeg4
