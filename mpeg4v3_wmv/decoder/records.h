// What parsing hands to reconstruction: a record per macroblock, and the blocks that have coefficients, back to back.
#pragma once

#include "common/motion_vector.h"
#include "h263/kernels/idct.h"

namespace vzr::wmv {

using h263::coef_block;
using h263::coef_index;

inline constexpr int blocks_per_macroblock = 6;
inline constexpr int luma_blocks = 4;

// A block's bit in a coded block pattern.
constexpr u32 pattern_bit(int block) { return 32 >> block; }
inline constexpr u32 all_blocks = 63;

// A block's shape is the extent of its coefficients under one 8x8 transform, or one of these.
inline constexpr u8 shape_8x4 = h263::extent_full + 1;
inline constexpr u8 shape_4x8 = h263::extent_full + 2;

struct macroblock {
  struct alignas(8) modes {
    motion_vector mv;  // half samples, -63 to 63
    u8 pattern = 0;    // of the blocks that have coefficients: all six when intra
    bool intra = false;
    u16 quarter = 0;  // 1 moves an mpel prediction a quarter sample to the right

    // The members leave no padding.
    bool is_copy() const { return std::bit_cast<u64>(*this) == 0; }
  } mode;
  u8 shapes[blocks_per_macroblock];  // of the blocks in the pattern, back to back
};

// Macroblocks [first_col, end_col) of one row.
struct mb_run {
  int row;
  int first_col;
  int end_col;
};

}  // namespace vzr::wmv
