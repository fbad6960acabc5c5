// Inverse transforms, added to the prediction where it stands (8.5.10 to 8.5.14).
//
// A block is 16 or 64 consecutive scaled coefficients, column by column (tables.h has the scans). Every kernel zeroes
// the coefficients that it consumed, so a store that starts clear stays clear. Sums wrap at 16 bits.
#pragma once

#include "common/simd/simd.h"

namespace vzr::h264 {

// ---- DC transforms: `scale` is LevelScale(QP % 6, 0, 0) << QP / 6 ----

// Transforms and scales the DC levels of an Intra16x16 macroblock, which are laid out like a 4x4 block, into the first
// coefficient of 16 blocks in raster order. Zeroes `levels`.
void inverse_dc_luma(i16* blocks, i16* levels, i32 scale);

// Likewise the four DC levels of a chroma plane, in the order of the bitstream, into its four blocks.
VZR_INLINE void inverse_dc_chroma(i16* blocks, i16* levels, i32 scale) {
  const i32 upper_sum = levels[0] + levels[1], upper_difference = levels[0] - levels[1];
  const i32 lower_sum = levels[2] + levels[3], lower_difference = levels[2] - levels[3];
  store_unaligned<u64>(levels, 0);
  blocks[0] = wrapping_mul(upper_sum + lower_sum, scale) >> 5;
  blocks[16] = wrapping_mul(upper_difference + lower_difference, scale) >> 5;
  blocks[32] = wrapping_mul(upper_sum - lower_sum, scale) >> 5;
  blocks[48] = wrapping_mul(upper_difference - lower_difference, scale) >> 5;
}

// ---- Whole planes of a macroblock: 4x4 blocks in raster order, bit b of a mask for block b ----
//
// Two blocks side by side cost no more than one, so prefer these to single blocks. Uncoded blocks must be clear.

// `with_ac` is the part of `coded` that may hold more than a DC; `coded` itself will do.
void add_residual_luma(u8* dst, isize stride, i16* blocks, u32 coded, u32 with_ac);

// One chroma plane; any of its four blocks may have a DC.
void add_residual_chroma(u8* dst, isize stride, i16* blocks, u32 with_ac);

// ---- Single blocks; the `dc` forms are for blocks with no other coefficient ----

void idct_8x8_add(u8* dst, isize stride, i16* block);
void idct_8x8_dc_add(u8* dst, isize stride, i16* block);

// One dimension of 8.5.12.2, in every lane.
template <class V>
VZR_INLINE void idct_4(V (&v)[4]) {
  const V even_sum = v[0] + v[2], even_difference = v[0] - v[2];
  const V odd_sum = v[1] + (v[3] >> 1), odd_difference = (v[1] >> 1) - v[3];
  v[0] = even_sum + odd_sum;
  v[1] = even_difference + odd_difference;
  v[2] = even_difference - odd_difference;
  v[3] = even_sum - odd_sum;
}

// One dimension of 8.5.10, which is its own inverse but for a factor.
template <class V>
VZR_INLINE void hadamard_4(V (&v)[4]) {
  const V sum01 = v[0] + v[1], difference01 = v[0] - v[1], sum23 = v[2] + v[3], difference23 = v[2] - v[3];
  v[0] = sum01 + sum23;
  v[1] = sum01 - sum23;
  v[2] = difference01 - difference23;
  v[3] = difference01 + difference23;
}

// The prediction and the result are 4x4 samples, row by row.
VZR_INLINE simd::u8x16 idct_4x4_add(simd::u8x16 prediction, i16* block) {
  using namespace simd;
  i16x4 v[4] = {i16x4::load(block), i16x4::load(block + 4), i16x4::load(block + 8), i16x4::load(block + 12)};
  i16x16::zero().store(block);
  idct_4(v);
  transpose(v);
  idct_4(v);
  return pack_u8(add_wide(round_shift<6>(i16x16{combine(v[0], v[1]), combine(v[2], v[3])}), prediction));
}

VZR_INLINE simd::u8x16 idct_4x4_dc_add(simd::u8x16 prediction, i16* block) {
  using namespace simd;
  const i16x8 dc = round_shift<6>(i16x8::splat(std::exchange(block[0], 0)));
  return pack_u8(add_wide(i16x16{dc, dc}, prediction));
}

}  // namespace vzr::h264
