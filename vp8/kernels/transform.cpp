/*
 * Turns dequantised coefficients into residuals, two blocks at a time, and adds them to the
 * prediction or stores them. The second-order block, if coded, goes first, since it supplies the
 * DCs of all luma blocks. Each pair then takes either the full DCT or a shortcut for blocks with
 * only a DC. Coefficients are zeroed as they are read, while the `coded` and `with_ac` masks are
 * left as they were.
 */
#include "vp8/kernels/transform.h"

#include "common/simd/simd.h"

namespace vzr::vp8 {
namespace {

using namespace simd;

// Four rows or columns of a pair of blocks.
using pair_lines = i16x8[4];

// Row y of both blocks fills the eight elements from 8 * y, alternating between the blocks.
// Zeroing them here keeps the buffer clear for the next macroblock.
VZR_INLINE void take_rows(pair_lines& rows, i16* pair) {
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) rows[y] = i16x8::load(pair + 8 * y);
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) i16x8::zero().store(pair + 8 * y);
}

// ---- Walsh-Hadamard transform (section 14.3); its sums wrap at 16 bits ----

VZR_INLINE void walsh_pass(pair_lines& v) {
  const i16x8 outer_sum = v[0] + v[3], inner_sum = v[1] + v[2];
  const i16x8 outer_difference = v[0] - v[3], inner_difference = v[1] - v[2];
  v[0] = outer_sum + inner_sum;
  v[1] = outer_difference + inner_difference;
  v[2] = outer_sum - inner_sum;
  v[3] = outer_difference - inner_difference;
}

// The DCs of the 16 luma blocks, from the first block of the pair.
VZR_INLINE i16x16 inverse_walsh(i16* pair) {
  pair_lines v;
  take_rows(v, pair);
  walsh_pass(v);
  // Transposes, so that the same pass now works along the rows. The second transposition brings
  // the results into raster order, with the 16 of the first block in v[0] and v[1].
  interleave_rows<2>(v);
  walsh_pass(v);
  interleave_rows<2>(v);
  return (i16x16{v[0], v[1]} + 3) >> 3;
}

// ---- DCT (section 14.4) ----

// v * sqrt(2) * sin(pi / 8), and what v * sqrt(2) * cos(pi / 8) has more than v. Both fit 16 bits.
VZR_INLINE i16x8 times_sine(i16x8 v) { return mul_high<35468 - 65536>(v) + v; }
// Callers add v themselves: 100 gives 30, for 130 in all. In times_sine, 35468 is too large for a
// signed 16-bit factor, so 65536 is taken off and v added back: 100 gives -46 + 100 = 54.
VZR_INLINE i16x8 cosine_excess(i16x8 v) { return mul_high<20091>(v); }

// The columns' results wrap at 16 bits.
VZR_INLINE void transform_columns(pair_lines& v) {
  const i16x8 even_sum = v[0] + v[2], even_difference = v[0] - v[2];
  const i16x8 odd_sum = v[1] + cosine_excess(v[1]) + times_sine(v[3]);
  const i16x8 odd_difference = times_sine(v[1]) - (v[3] + cosine_excess(v[3]));
  v[0] = even_sum + odd_sum;
  v[1] = even_difference + odd_difference;
  v[2] = even_difference - odd_difference;
  v[3] = even_sum - odd_sum;
}

// The rows' sums take 32 bits. Leaves two columns of one block in each vector.
VZR_INLINE void transform_rows(pair_lines& v) {
  const i32x8 even_sum = add_wide(v[0], v[2]), even_difference = sub_wide(v[0], v[2]);
  const i32x8 odd_sum = add_wide(v[1], cosine_excess(v[1])) + widen(times_sine(v[3]));
  const i32x8 odd_difference = sub_wide(times_sine(v[1]), cosine_excess(v[3])) - widen(v[3]);
  const i32x8 x0 = even_sum + odd_sum, x1 = even_difference + odd_difference;
  const i32x8 x2 = even_difference - odd_difference, x3 = even_sum - odd_sum;
  v[0] = round_pack_i16<3>(combine(x0.lo, x1.lo));
  v[1] = round_pack_i16<3>(combine(x2.lo, x3.lo));
  v[2] = round_pack_i16<3>(combine(x0.hi, x1.hi));
  v[3] = round_pack_i16<3>(combine(x2.hi, x3.hi));
}

// The residual of a pair, as four rows of eight samples.
VZR_INLINE void inverse_dct(pair_lines& rows, i16* pair, bool with_ac) {
  if (with_ac) {
    take_rows(rows, pair);
    transform_columns(rows);
    // Each vector now holds one column of both blocks, four samples of the first and then four of
    // the second, as transform_rows expects. The three rounds after it restore rows, with the
    // blocks side by side.
    interleave_rows<2>(rows);
    transform_rows(rows);
    interleave_rows<3>(rows);
  } else {
    // With only a DC, both passes reduce to (DC + 4) >> 3 for every sample: 20 gives 3. Clearing
    // 32 bits covers the two DCs, and the rest must already be zero, which a clear `with_ac` bit
    // promises.
    rows[0] = rows[1] = rows[2] = rows[3] = round_shift<3>(shuffle<0, 0, 0, 0, 1, 1, 1, 1>(i16x8::load(pair)));
    store_unaligned<u32>(pair, 0);
  }
}

// ---- Adding to the prediction ----

// `locate` gives the first sample of a pair.
template <class Locate>
VZR_INLINE void add_pairs(mb_coefficients& coef, u32 pairs, isize stride, Locate locate) {
  const u32 with_ac = coef.with_ac;
  // Visits the set bits from the lowest up, clearing one each time: 0b1010 gives pair 1, then pair
  // 3.
  for (; pairs; pairs &= pairs - 1) {
    const usize pair = std::countr_zero(pairs);
    pair_lines rows;
    inverse_dct(rows, coef.pairs[pair], with_ac >> pair & 1);
    u8* const dst = locate(pair);
    VZR_UNROLL
    for (int y = 0; y < 4; ++y) pack_u8(add_wide(rows[y], u8x8::load(dst + y * stride))).store(dst + y * stride);
  }
}

// For a macroblock all of whose luma blocks are flat.
VZR_INLINE void add_luma_dcs(u8* dst, isize stride, i16x16 dcs) {
  static constexpr u8 spread[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  const i16x16 offsets = round_shift<3>(dcs);
  // Packing clips negative values to 0, so a block has a rise or a fall but not both: -5 becomes
  // rise 0 and fall 5. Clipping at 255 loses nothing, as that already saturates any sample.
  const u8x16 rises = pack_u8(offsets), falls = pack_u8(-offsets);
  u8x16 blocks = u8x16::load(spread);
  VZR_UNROLL
  for (int block_row = 0; block_row < 4; ++block_row, blocks += 4) {
    const u8x16 rise = lookup(rises, blocks), fall = lookup(falls, blocks);
    VZR_UNROLL
    for (int y = 0; y < 4; ++y, dst += stride) sub_sat(add_sat(u8x16::load(dst), rise), fall).store(dst);
  }
}

VZR_INLINE void hand_out_dcs(mb_coefficients& coef, i16x16 dcs) {
  VZR_UNROLL
  for (int pair = 0; pair < 8; ++pair) {
    // One 32-bit lane holds the DCs of two neighbouring blocks, which are also the first two
    // elements of a pair: pair 5 gets DCs 10 and 11.
    store_unaligned<u32>(coef.pairs[pair], as<u32>(pair < 4 ? dcs.lo : dcs.hi).raw[pair % 4]);
  }
}

}  // namespace

void add_luma_residual(u8* dst, isize stride, mb_coefficients& coef) {
  constexpr int y2_pair = mb_coefficients::y2_block / 2;
  u32 pairs = coef.coded & mb_coefficients::luma_pairs;
  if (coef.coded >> y2_pair) {
    const i16x16 dcs = inverse_walsh(coef.pairs[y2_pair]);
    // With no luma pair coded, the DCs are the whole residual and need not pass through the
    // coefficient buffer.
    if (!pairs) return add_luma_dcs(dst, stride, dcs);
    hand_out_dcs(coef, dcs);
    // Any pair may have gained a DC, so all eight are visited. Those without AC coefficients still
    // take the short path, as `with_ac` is unchanged.
    pairs = mb_coefficients::luma_pairs;
  }
  // Pair 5, blocks 10 and 11, starts at row 8, column 8.
  add_pairs(coef, pairs, stride, [=](usize pair) { return dst + pair / 2 * 4 * stride + pair % 2 * 8; });
}

void add_chroma_residual(u8* u, u8* v, isize stride, mb_coefficients& coef) {
  // Pairs 8 and 9 are the upper and lower halves of U, 10 and 11 those of V.
  add_pairs(coef, coef.coded & mb_coefficients::chroma_pairs, stride,
            [=](usize pair) { return (pair & 2 ? v : u) + pair % 2 * 4 * stride; });
}

void store_luma_residual(i16 (&residual)[16][16], mb_coefficients& coef) {
  for (u32 pairs = coef.coded & mb_coefficients::luma_pairs; pairs; pairs &= pairs - 1) {
    const usize pair = std::countr_zero(pairs);
    pair_lines rows;
    inverse_dct(rows, coef.pairs[pair], coef.with_ac >> pair & 1);
    VZR_UNROLL
    for (int y = 0; y < 4; y += 2) {
      // Each row vector has four samples of either block, so joining the low halves of two rows
      // gives eight consecutive samples of the first block, and the high halves those of the
      // second. Blocks of uncoded pairs keep their previous contents in `residual`.
      as<i16>(zip_lo(as<u64>(rows[y]), as<u64>(rows[y + 1]))).store(&residual[2 * pair][4 * y]);
      as<i16>(zip_hi(as<u64>(rows[y]), as<u64>(rows[y + 1]))).store(&residual[2 * pair + 1][4 * y]);
    }
  }
}

}  // namespace vzr::vp8
