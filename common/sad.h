// Sums of absolute differences: how every encoder compares two blocks.
#pragma once

#include "common/simd/simd.h"

namespace vzr {

// `Width` is 4, 8 or 16. Narrow rows are gathered into whole registers, so a block has at least 16 samples.
template <int Width, int Height = Width>
VZR_INLINE int sad(const u8* a, isize a_stride, const u8* b, isize b_stride) {
  constexpr int rows = 16 / Width;
  static_assert(Height % rows == 0);
  const auto load = [](const u8* from, isize stride) {
    if constexpr (Width == 16) {
      return simd::u8x16::load(from);
    } else {
      return simd::load_rows<Width, rows>(from, stride);
    }
  };

  simd::sad_accumulator sum;
  VZR_UNROLL
  for (int y = 0; y < Height; y += rows, a += rows * a_stride, b += rows * b_stride) {
    sum.add(load(a, a_stride), load(b, b_stride));
  }
  return sum.total();
}

}  // namespace vzr
