// What the variable-length codes stand for.
#pragma once

#include "common/base.h"

namespace vzr::vc1 {

// Width x height, numbered as TTFRM. Bit 0 cuts a block into an upper and a lower half, bit 1 into a left and a right.
enum transform_type : u8 { t8x8, t8x4, t4x8, t4x4 };

// The 4x4 quarters of a block are four bits: 8 top left, 4 top right, 2 bottom left, 1 bottom right.
inline constexpr u8 all_quarters = 15;

// The sub-blocks of a transform type, in coded order.
struct sub_blocks {
  int width;
  int height;

  constexpr explicit sub_blocks(u32 type) : width(type & t4x8 ? 4 : 8), height(type & t8x4 ? 4 : 8) {}

  constexpr int size() const { return width * height; }
  constexpr int count() const { return 64 / size(); }
  constexpr int x(int i) const { return i * width % 8; }
  constexpr int y(int i) const { return i * width / 8 * height; }
  constexpr u32 quarters(int i) const {
    return (width == 8 ? all_quarters : x(i) ? 0b0101 : 0b1010) & (height == 8 ? all_quarters : y(i) ? 0b0011 : 0b1100);
  }
};

struct transform_symbol {
  transform_type type;
  u8 quarters;     // those of the coded sub-blocks; 0 when SUBBLKPAT will tell
  bool per_block;  // the macroblock's later blocks have a TTBLK each
};

// The head of MVDATA (8.3.5.2.1).
struct mv_symbol {
  static constexpr u8 escape = 6;
  static constexpr u8 intra = 7;

  u8 x_class = 0;  // 0 to 5 choose a size and an offset; else one of the above
  u8 y_class = 0;
  bool more_present = false;

  constexpr mv_symbol() = default;
  constexpr mv_symbol(int index, int more) : x_class(index % 6), y_class(index / 6), more_present(more) {
    if (index >= 35) x_class = index == 35 ? escape : intra;
  }
};

}  // namespace vzr::vc1
