// Half-sample prediction (H.263 6.1.2) and plain copies, from one picture straight into another.
#pragma once

#include "common/base.h"

namespace vzr::h263 {

// `ref` is the whole sample at or before the block's corner. A kernel reads the block, and one more column and row
// where its phase needs them.
using hpel_kernel = void (*)(u8* dst, isize dst_stride, const u8* ref, isize ref_stride);
using hpel_chroma_kernel = void (*)(u8* dst_cb, u8* dst_cr, isize dst_stride, const u8* ref_cb, const u8* ref_cr,
                                    isize ref_stride);

// The index of the kernel for a position in half samples.
constexpr isize hpel_phase(isize x, isize y) { return (x & 1) << 1 | (y & 1); }

// Two bits of a luma position also tell the phase of chroma, which is a half sample unless both are zero.
constexpr isize macroblock_phase(isize x, isize y) { return (x & 3) << 2 | (y & 3); }

struct hpel_kernels {
  hpel_kernel block16[4];
  hpel_kernel block8[4];
  hpel_chroma_kernel chroma[4];  // 8x8 of both planes

  // The same for a macroblock with one vector, by macroblock_phase().
  struct {
    hpel_kernel luma;
    hpel_chroma_kernel chroma;
  } macroblock[16];
};

// By rounding control: 1 rounds ties down.
extern const hpel_kernels hpel_put[2];

// The second half of a bidirectional prediction: dst = (dst + prediction + 1) >> 1, with rounding control 0.
extern const hpel_kernels hpel_average;

// Copies `mbs` (at least 1) macroblocks that lie side by side, between planes of one stride.
void copy_luma_run(u8* dst, const u8* ref, isize stride, int mbs);
void copy_chroma_run(u8* dst, const u8* ref, isize stride, int mbs);

}  // namespace vzr::h263
