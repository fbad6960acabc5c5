// Motion compensation (RFC 6386 section 18): six-tap and bilinear interpolation at eighths of a sample.
#pragma once

#include <array>

#include "common/base.h"

namespace vzr::vp8 {

// `src` is the block's whole-sample position and `rows` a multiple of 4. A kernel uses 2 samples before and 3 after
// the block in each direction, and loads at least 8 columns. A chroma kernel is given U and does V too, which lies
// `to_v` bytes further on in both frames.
using mc_kernel = void (*)(u8* dst, const u8* src, isize stride, int rows, usize x_fraction, usize y_fraction,
                           isize to_v);

// The kernels of one block width.
struct mc_phases {
  std::array<mc_kernel, 64> by_fractions;

  // Predicts a block from the one that lies (x, y) eighths of a sample from `src`.
  VZR_INLINE void operator()(u8* dst, const u8* src, isize stride, int rows, isize x, isize y, isize to_v = 0) const {
    by_fractions[8 * (y & 7) + (x & 7)](dst, src + (y >> 3) * stride + (x >> 3), stride, rows, x & 7, y & 7, to_v);
  }
};

// By width / 8.
struct mc_kernels {
  mc_phases luma[3];
  mc_phases chroma[2];
};

extern const mc_kernels mc_6t;
extern const mc_kernels mc_2t;

}  // namespace vzr::vp8
