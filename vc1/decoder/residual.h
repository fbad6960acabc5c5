// The block layer, with the DC and AC prediction of intra blocks (SMPTE 421M 7.1.4, 8.1.3 and 8.3.6).
#pragma once

#include "vc1/decoder/slice.h"

namespace vzr::vc1 {

// Reads the intra blocks of `mb` and the inter blocks of `pattern`, and appends their coefficients: inter ones
// dequantised, intra ones as levels but for the DC. `transform` holds for the first coded inter block.
status vld_coef_mb(slice& s, macroblock& mb, nibbles pattern, bool ac_pred, transform_symbol transform);

// The sub-blocks of a transform type, in coded order.
template <transform_type Type>
struct sub_blocks {
  static constexpr int width = Type & t4x8 ? 4 : 8;
  static constexpr int height = Type & t8x4 ? 4 : 8;
  static constexpr int size = width * height;
  static constexpr int count = 64 / size;

  static constexpr int x(int i) { return i * width % 8; }
  static constexpr int y(int i) { return i * width / 8 * height; }
  static constexpr u32 quarters(int i) {
    return (width == 8 ? 15 : x(i) ? 0b0101 : 0b1010) & (height == 8 ? 15 : y(i) ? 0b0011 : 0b1100);
  }
};

}  // namespace vzr::vc1
