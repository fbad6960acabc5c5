/*
 * Adds H.264 residuals to the prediction already in the picture. Each full transform loads and
 * clears its coefficients, runs a one-dimensional pass, transposes, runs it again and rounds by 6
 * bits; the DC forms add one rounded value. inverse_dc_luma fills first coefficients that
 * add_residual_luma consumes, so it has to run first.
 */
#include "h264/kernels/transform.h"

namespace vzr::h264 {
namespace {

using namespace simd;

// Moves `dst` to the next row.
VZR_INLINE void add_row(u8*& dst, isize stride, i16x8 residual) {
  store_and_step(dst, stride, pack_u8(add_wide(residual, u8x8::load(dst))));
}

// Two 4x4 blocks side by side. Both forms move `dst` to the pair below.
VZR_INLINE void idct_pair_add(u8*& dst, isize stride, i16* blocks) {
  const i16x16 left = i16x16::load(blocks), right = i16x16::load(blocks + 16);
  i16x16::zero().store(blocks);
  i16x16::zero().store(blocks + 16);
  // v[i] gets column i of the left block in its low half and of the right one in its high half, so
  // after transpose_halves v[y] is row y of both.
  i16x8 v[4] = {
      as<i16>(zip_lo(as<u64>(left.lo), as<u64>(right.lo))), as<i16>(zip_hi(as<u64>(left.lo), as<u64>(right.lo))),
      as<i16>(zip_lo(as<u64>(left.hi), as<u64>(right.hi))), as<i16>(zip_hi(as<u64>(left.hi), as<u64>(right.hi)))};
  idct_4(v);
  transpose_halves(v);
  idct_4(v);
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) add_row(dst, stride, round_shift<6>(v[y]));
}

VZR_INLINE void dc_pair_add(u8*& dst, isize stride, i16* blocks) {
  // A lone DC comes through both passes unchanged, so each sample gets (DC + 32) >> 6: 100 gives
  // 2.
  const i16x8 dc = round_shift<6>(combine(i16x4::splat(blocks[0]), i16x4::splat(blocks[16])));
  blocks[0] = blocks[16] = 0;
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) add_row(dst, stride, dc);
}

// One dimension of 8.5.13.2.
VZR_INLINE void idct_8(i16x8 (&v)[8]) {
  // The even inputs form a 4-point transform; odd[i] is added for output i and subtracted for its
  // mirror 7 - i.
  i16x8 even[4] = {v[0], v[2], v[4], v[6]};
  idct_4(even);
  const i16x8 a1 = v[5] - v[3] - (v[7] + (v[7] >> 1)), a3 = v[1] + v[7] - (v[3] + (v[3] >> 1));
  const i16x8 a5 = v[7] - v[1] + (v[5] + (v[5] >> 1)), a7 = v[3] + v[5] + (v[1] + (v[1] >> 1));
  const i16x8 odd[4] = {a7 - (a1 >> 2), (a3 >> 2) - a5, a3 + (a5 >> 2), a1 + (a7 >> 2)};
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) v[i] = even[i] + odd[i], v[7 - i] = even[i] - odd[i];
}

}  // namespace

void inverse_dc_luma(i16* blocks, i16* levels, i32 scale) {
  // 32 bits, since sums of levels times `scale` can outgrow 16.
  i32x4 v[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) v[i] = widen(i16x4::load(levels + 4 * i));
  i16x16::zero().store(levels);
  hadamard_4(v);
  transpose(v);
  hadamard_4(v);
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) {
    const i32x4 dc = round_shift<6>(v[y] * scale);
    VZR_UNROLL
    for (int x = 0; x < 4; ++x) blocks[16 * (4 * y + x)] = as<i16>(dc).raw[2 * x];
  }
}

void add_residual_luma(u8* dst, isize stride, i16* blocks, u32 coded, u32 with_ac) {
  // Bit b, here always even, stands for blocks b and b + 1: coded = 0x20 (block 5) gives 0x10, so
  // first = 4 and the pair starts 4 rows down.
  for (u32 pairs = (coded | coded >> 1) & 0x5555; pairs; pairs &= pairs - 1) {
    const usize first = std::countr_zero(pairs);
    u8* at = dst + (first & 12) * stride + (first & 2) * 4;
    if (with_ac >> first & 3) {
      idct_pair_add(at, stride, blocks + 16 * first);
    } else {
      // Reads and clears the two DCs only, so a block with other coefficients needs its `with_ac`
      // bit.
      dc_pair_add(at, stride, blocks + 16 * first);
    }
  }
}

void add_residual_chroma(u8* dst, isize stride, i16* blocks, u32 with_ac) {
  // Each pair call leaves `dst` four rows lower, where the next pair begins.
  VZR_UNROLL
  for (int first = 0; first < 4; first += 2) {
    if (with_ac >> first & 3) {
      idct_pair_add(dst, stride, blocks + 16 * first);
    } else {
      dc_pair_add(dst, stride, blocks + 16 * first);
    }
  }
}

void idct_8x8_add(u8* dst, isize stride, i16* block) {
  i16x8 v[8];
  VZR_UNROLL
  for (int x = 0; x < 8; ++x) v[x] = i16x8::load(block + 8 * x);
  VZR_UNROLL
  for (int x = 0; x < 8; ++x) i16x8::zero().store(block + 8 * x);
  idct_8(v);
  transpose(v);
  idct_8(v);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) add_row(dst, stride, round_shift<6>(v[y]));
}

void idct_8x8_dc_add(u8* dst, isize stride, i16* block) {
  const i16x8 dc = round_shift<6>(i16x8::splat(std::exchange(block[0], 0)));
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) add_row(dst, stride, dc);
}

}  // namespace vzr::h264
