// Motion compensation (RFC 6386 section 18): six-tap and bilinear interpolation at eighths of a sample.
#pragma once

#include <array>

#include "common/base.h"

namespace vzr::vp8 {

// `src` is the block's whole-sample position and `rows` a multiple of 4. A kernel uses 2 samples before and 3 after
// the block in each direction, and loads at least 8 columns. One that is at most 8 wide does the same again
// `next_plane` bytes further on, unless that is 0.
using mc_kernel = void (*)(u8* dst, const u8* src, isize stride, int rows, usize x_fraction, usize y_fraction,
                           isize next_plane);

// By width (4, 8, 16), then by 8 * vertical fraction + horizontal fraction.
using mc_kernels = std::array<std::array<mc_kernel, 64>, 3>;

extern const mc_kernels mc_6t;
extern const mc_kernels mc_2t;

// Predicts a block from the one that lies (x, y) eighths of a sample from `src`.
template <int Width>
VZR_INLINE void predict_displaced(const mc_kernels& kernels, u8* dst, const u8* src, isize stride, int rows, isize x,
                                  isize y, isize next_plane = 0) {
  const mc_kernel kernel = kernels[Width / 8][8 * (y & 7) + (x & 7)];
  kernel(dst, src + (y >> 3) * stride + (x >> 3), stride, rows, x & 7, y & 7, next_plane);
}

}  // namespace vzr::vp8
