// The spatial prediction of an X8 block.
#pragma once

#include "common/base.h"

namespace vzr::wmv {

// The modes are 0 to 11. Those without a name here run obliquely: 1 to 3 down to the left, 5 to 7 down to the right,
// and 9 up to the right.
enum : int { x8_smooth = 0, x8_vertical = 4, x8_horizontal = 8, x8_blend_rightwards = 10, x8_blend_downwards = 11 };
inline constexpr int x8_modes = 12;

// The neighbouring blocks that the picture has.
struct x8_place {
  bool has_left;
  bool has_above;
  bool has_above_right;
};

// The samples around a block. From `left` on they run up the left side, through the corner and along the top.
struct x8_neighbourhood {
  static constexpr int far_left = 0;  // column -2, from row 7 up
  static constexpr int left = 8;      // column -1 likewise
  static constexpr int corner = 16;
  static constexpr int top = 17;      // row -1, columns 0 to 15
  static constexpr int far_top = 33;  // row -2, columns 0 to 7
  static constexpr int size = 41;

  u8 samples[size];
  u8 mean;
  int range;  // of the adjoining row and column

  // A side that is missing takes the mean of the other.
  x8_neighbourhood(const u8* block, isize stride, x8_place place);
};

void x8_predict(u8* dst, isize stride, const x8_neighbourhood& neighbourhood, int mode);
void x8_fill(u8* dst, isize stride, u8 value);
void x8_add_constant(u8* dst, isize stride, int residual);

}  // namespace vzr::wmv
