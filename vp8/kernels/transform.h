// The inverse transforms (RFC 6386 section 14), which work on two blocks side by side.
#pragma once

#include "common/base.h"

namespace vzr::vp8 {

// The dequantised coefficients of a macroblock. Blocks 0 to 15 are luma in raster order, 16 to 19 U, 20 to 23 V and 24
// the second-order block; blocks 2n and 2n + 1 form pair n. The transforms zero what they consume, so all of it is zero
// between macroblocks.
struct mb_coefficients {
  static constexpr int first_chroma_block = 16;
  static constexpr int y2_block = 24;
  static constexpr u32 luma_pairs = 0x0FF;
  static constexpr u32 chroma_pairs = 0xF00;

  // The two blocks of a pair take turns, coefficient by coefficient.
  alignas(16) i16 pairs[13][32];

  // Bit n: pair n may hold a coefficient; may hold one besides the DCs.
  u32 coded;
  u32 with_ac;

  // The coefficient at raster position i lies offset_of(i) elements after the block's DC.
  i16* block(u32 index) { return &pairs[index / 2][index % 2]; }
  static constexpr int offset_of(int raster_position) { return 2 * raster_position; }
};

// Adds the luma residual of a macroblock, with or without a second-order block, or its chroma residual.
void add_luma_residual(u8* dst, isize stride, mb_coefficients& coef);
void add_chroma_residual(u8* u, u8* v, isize stride, mb_coefficients& coef);

// Stores the residual of each block of the coded luma pairs instead, in raster order. There is no second-order block.
void store_luma_residual(i16 (&residual)[16][16], mb_coefficients& coef);

}  // namespace vzr::vp8
