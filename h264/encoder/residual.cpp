/*
 * Turns a macroblock's residual into quantised levels and rebuilds the samples from those same
 * levels, so that the encoder predicts from what a decoder will have. code_residual takes each
 * plane through transform, quantisation and pruning, then adds the dequantised rest to the
 * prediction that mb.recon holds on entry. Intra4x4 luma must already have gone through
 * code_intra_block; only its masks are gathered here. A block's nonzero mask decides: where it is
 * 0, the levels beside it may be stale.
 */
#include "h264/encoder/residual.h"

#include "h264/kernels/tables.h"
#include "h264/kernels/transform.h"

namespace vzr::h264::encoder {
namespace {

using namespace simd;

// By QP % 6, for two columns.
constexpr i16 quant_multipliers[6][8] = {
    {13107, 8066, 13107, 8066, 8066, 5243, 8066, 5243}, {11916, 7490, 11916, 7490, 7490, 4660, 7490, 4660},
    {10082, 6554, 10082, 6554, 6554, 4194, 6554, 4194}, {9362, 5825, 9362, 5825, 5825, 3647, 5825, 3647},
    {8192, 5243, 8192, 5243, 5243, 3355, 5243, 3355},   {7282, 4559, 7282, 4559, 4559, 2893, 4559, 2893},
};

// CAVLC in the Baseline profile codes no larger level. Only a DC transform at a low QP gets there.
constexpr int max_level = 2063;

// ---- Forward transforms. A block comes out column by column, as the inverse ones take it. ----

template <class V>
VZR_INLINE void fdct_4(V (&v)[4]) {
  const V outer_sum = v[0] + v[3], outer_difference = v[0] - v[3];
  const V inner_sum = v[1] + v[2], inner_difference = v[1] - v[2];
  v[0] = outer_sum + inner_sum;
  v[1] = (outer_difference << 1) + inner_difference;
  v[2] = outer_sum - inner_sum;
  v[3] = outer_difference - (inner_difference << 1);
}

// The residual of two blocks side by side.
VZR_INLINE void fdct_pair(i16x16 (&blocks)[2], const u8* source, isize source_stride, const u8* prediction,
                          isize stride) {
  i16x8 v[4];
  VZR_UNROLL
  for (int y = 0; y < 4; ++y)
    v[y] = sub_wide(u8x8::load(source + y * source_stride), u8x8::load(prediction + y * stride));
  // Each vector is one row of both blocks, so the first pass runs down the columns. Transposing
  // each half by itself lets the second run along the rows and leaves column i of both blocks in
  // v[i].
  fdct_4(v);
  transpose_halves(v);
  fdct_4(v);
  const u64x2 c0 = as<u64>(v[0]), c1 = as<u64>(v[1]), c2 = as<u64>(v[2]), c3 = as<u64>(v[3]);
  blocks[0] = {as<i16>(zip_lo(c0, c1)), as<i16>(zip_lo(c2, c3))};
  blocks[1] = {as<i16>(zip_hi(c0, c1)), as<i16>(zip_hi(c2, c3))};
}

// ---- Quantisation ----

VZR_INLINE i16x8 quantise(i16x8 coefs, i16x8 multiplier, i32 rounding, int shift) {
  // Works on magnitudes and restores the sign, so rounding is symmetric about 0. At QP 0 with
  // inter rounding, 48 gives (48 * 13107 + 5461) >> 15 = 19 and -48 gives -19.
  return negate_where(coefs >> 15, pack_i16(mla_wide(i32x8::splat(rounding), abs(coefs), multiplier) >> shift));
}

VZR_INLINE void store_levels(i16x16 levels, level_block& block) {
  levels.store(block.levels);
  // After the lookup, bit n of the mask stands for scan position n. Bytes are enough to tell zero
  // from nonzero provided the pack saturates: 256 cut to its low byte would read as 0.
  const u8x16 in_scan_order = lookup(as<u8>(pack_i8(levels)), u8x16::load(coef_scan_4x4.data()));
  block.nonzero = ~lane_bits(eq(in_scan_order, u8x16::zero()));
}

// Whether any level is nonzero.
VZR_INLINE bool quantise_block(i16x16 coefs, const quantiser& q, level_block& block) {
  block.nonzero = 0;
  // Both halves share the dead zone, so one comparison of the larger magnitudes settles the block.
  // On this exit block.levels is not written, so nothing may dequantise it without looking at the
  // mask.
  if (!any(gt(max(abs(coefs.lo), abs(coefs.hi)), q.dead_zone))) return false;
  store_levels(
      {quantise(coefs.lo, q.multiplier, q.rounding, q.shift), quantise(coefs.hi, q.multiplier, q.rounding, q.shift)},
      block);
  return true;
}

VZR_INLINE i16x8 quantise_dc(i16x8 coefs, const quantiser& q) {
  // The DCs went through a second transform, hence one more bit of shift and twice the rounding.
  // At QP 0 with intra rounding, a flat luma residual of 255 would give a level of 6528, which the
  // clamp cuts to 2063.
  const i16x8 levels = quantise(coefs, broadcast<0>(q.multiplier), 2 * q.rounding, q.shift + 1);
  return clamp(levels, i16x8::splat(-max_level), i16x8::splat(max_level));
}

// The factor that the DC transforms of the kernels take.
i32 dc_scale(const quantiser& q) { return 16 * lane<0>(q.scale); }

VZR_INLINE void dequantise(const level_block& block, const quantiser& q, i16* coefs) {
  (i16x16::load(block.levels) * i16x16{q.scale, q.scale}).store(coefs);
}

// Transforms and quantises a plane of Side x Side blocks, and returns the mask of those with levels. With `dc`, their
// DCs go there instead, in raster order.
template <int Side>
VZR_INLINE u32 quantise_plane(const u8* source, const u8* prediction, isize stride, const quantiser& q,
                              level_block* blocks, i16* dc) {
  u32 coded = 0;
#pragma GCC unroll 1
  for (int y = 0; y < Side; ++y, source += 16 * Side, prediction += 4 * stride) {
    VZR_UNROLL
    for (int x = 0; x < Side; x += 2) {
      i16x16 pair[2];
      fdct_pair(pair, source + 4 * x, 4 * Side, prediction + 4 * x, stride);
      VZR_UNROLL
      for (int i = 0; i < 2; ++i) {
        const int b = Side * y + x + i;
        // The DC is taken out before quantising, so bit 0 of the mask stays clear and a block with
        // only a DC does not count as coded.
        if (dc) {
          dc[b] = lane<0>(pair[i].lo);
          pair[i].lo = with_lane<0>(pair[i].lo, 0);
        }
        if (quantise_block(pair[i], q, blocks[b])) coded |= 1 << b;
      }
    }
  }
  return coded;
}

// ---- Pruning: a few scattered levels of 1 are not worth their bits ----

template <class Visit>
VZR_INLINE void for_each_bit(u32 mask, Visit visit) {
  for (; mask; mask &= mask - 1) visit(std::countr_zero(mask));
}

bool only_ones(const level_block* blocks, u32 mask) {
  i16x16 magnitudes = i16x16::zero();
  for_each_bit(mask, [&](int b) { magnitudes |= abs(i16x16::load(blocks[b].levels)); });
  return !any((magnitudes.lo | magnitudes.hi) & ~1);
}

// A level is worth more the fewer zeros come before it, counted from scan position `first`.
int score(const level_block* blocks, u32 mask, int first) {
  static constexpr u8 by_run[16] = {3, 2, 2, 1, 1, 1};
  int sum = 0;
  for_each_bit(mask, [&](int b) {
    // `next` is the position after the last level seen, so the difference is the run of zeros.
    // From 0, levels at positions 0 and 3 score 3 + 2 = 5; a run of 6 or more scores 0. A bit
    // below `first` would make the index negative.
    int next = first;
    for_each_bit(blocks[b].nonzero, [&](int position) { sum += by_run[position - std::exchange(next, position + 1)]; });
  });
  return sum;
}

u32 keep_only(level_block* blocks, u32 coded, u32 kept) {
  for_each_bit(coded & ~kept, [&](int b) { blocks[b].nonzero = 0; });
  return coded & kept;
}

constexpr u32 quadrant_blocks[4] = {0x0033, 0x00CC, 0x3300, 0xCC00};

u32 prune_luma(level_block* blocks, u32 coded, int first) {
  constexpr int least_for_quadrant = 5, least_for_macroblock = 6;
  if (!coded || !only_ones(blocks, coded)) return coded;
  u32 kept = 0;
  int total = 0;
  // A quadrant needs 5 to stay, and all four together need 6, dropped ones included. Scores of 5,
  // 0, 0, 0 drop everything; 5, 1, 0, 0 keep only the first quadrant.
  for (const u32 quadrant : quadrant_blocks) {
    const int worth = score(blocks, coded & quadrant, first);
    total += worth;
    if (worth >= least_for_quadrant) kept |= quadrant;
  }
  return keep_only(blocks, coded, total >= least_for_macroblock ? kept : 0);
}

u32 prune_chroma(level_block* blocks, u32 coded) {
  constexpr int least_for_plane = 4;
  return coded && only_ones(blocks, coded) && score(blocks, coded, 1) < least_for_plane ? keep_only(blocks, coded, 0)
                                                                                        : coded;
}

// ---- Planes. Each returns its mask of blocks with levels, DCs apart. ----

u32 code_inter_luma(mb_state& mb, const quantiser& q) {
  level_block* const blocks = mb.levels.luma;
  const u32 coded =
      prune_luma(blocks, quantise_plane<4>(mb.source.y, mb.recon.y, mb.recon.stride, q, blocks, nullptr), 0);
  for_each_bit(coded, [&](int b) { dequantise(blocks[b], q, mb.coefs + 16 * b); });
  add_residual_luma(mb.recon.y, mb.recon.stride, mb.coefs, coded, coded);
  return coded;
}

i16x16 transform_luma_dc(const i16* dc) {
  // Sixteen DCs of up to 4080 can add up to 65280, so the sums need 32 bits; halved, they fit 16
  // again.
  i32x4 v[4];
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) v[y] = widen(i16x4::load(dc + 4 * y));
  hadamard_4(v);
  transpose(v);
  hadamard_4(v);
  return {shift_pack_i16<1>(i32x8{v[0], v[1]}), shift_pack_i16<1>(i32x8{v[2], v[3]})};
}

u32 code_intra_luma(mb_state& mb, const quantiser& q) {
  level_block* const blocks = mb.levels.luma;
  i16 dc[16];
  const u32 coded = prune_luma(blocks, quantise_plane<4>(mb.source.y, mb.recon.y, mb.recon.stride, q, blocks, dc), 1);
  const i16x16 dc_coefs = transform_luma_dc(dc);
  const i16x16 dc_levels = {quantise_dc(dc_coefs.lo, q), quantise_dc(dc_coefs.hi, q)};
  store_levels(dc_levels, mb.levels.luma_dc);

  // This must come before inverse_dc_luma: it writes all 16 coefficients of a block, and would put
  // a 0 over the DC.
  for_each_bit(coded, [&](int b) { dequantise(blocks[b], q, mb.coefs + 16 * b); });
  dc_levels.store(dc);
  inverse_dc_luma(mb.coefs, dc, dc_scale(q));
  // One DC level can reach all 16 blocks through the inverse transform, so all of them then get a
  // residual; the last argument still names those with AC levels.
  add_residual_luma(mb.recon.y, mb.recon.stride, mb.coefs, mb.levels.luma_dc.nonzero ? 0xFFFF : coded, coded);
  return coded;
}

u32 code_chroma(mb_state& mb, int c, const quantiser& q) {
  level_block* const blocks = mb.levels.chroma[c];
  u8* const samples = mb.recon.chroma[c];
  i16 dc[4];
  const u32 coded =
      prune_chroma(blocks, quantise_plane<2>(mb.source.chroma[c], samples, mb.recon.chroma_stride, q, blocks, dc));

  level_block& dc_block = mb.levels.chroma_dc[c];
  // In 16 bits, as four DCs of up to 4080 make at most 16320. Only lanes 0 to 3 are coefficients,
  // which is why the mask below is cut to 4 bits and only the low half is passed on.
  const i16x8 dc_coefs = i16x8::splat(dc[0]) + i16x8{{1, -1, 1, -1}} * dc[1] + i16x8{{1, 1, -1, -1}} * dc[2] +
                         i16x8{{1, -1, -1, 1}} * dc[3];
  const i16x8 dc_levels = quantise_dc(dc_coefs, q);
  dc_levels.store(dc_block.levels);
  dc_block.nonzero = ~lane_bits(eq(as<u8>(pack_i8(i16x16{dc_levels, dc_levels})), u8x16::zero())) & 15;
  if (!coded && !dc_block.nonzero) return 0;

  for_each_bit(coded, [&](int b) { dequantise(blocks[b], q, mb.coefs + 16 * b); });
  low(dc_levels).store(dc);
  inverse_dc_chroma(mb.coefs, dc, dc_scale(q));
  add_residual_chroma(samples, mb.recon.chroma_stride, mb.coefs, coded);
  return coded;
}

}  // namespace

quantiser::quantiser(int qp, bool intra_rounding) : shift(15 + qp / 6) {
  rounding = (1 << shift) / (intra_rounding ? 3 : 6);
  multiplier = i16x8::load(quant_multipliers[qp % 6]);
  scale = widen(u8x8::load(norm_adjust_4x4[qp % 6])) << qp / 6;
  i16 largest[8];
  // The largest c for which c * multiplier + rounding stays below 1 << shift. At QP 0 with inter
  // rounding it is 27306 / 13107 = 2: 2 comes to 31675, level 0, and 3 to 44782, level 1.
  for (int i = 0; i < 8; ++i) largest[i] = ((1 << shift) - rounding - 1) / quant_multipliers[qp % 6][i];
  dead_zone = i16x8::load(largest);
}

u8x16 code_intra_block(u8x16 source, u8x16 prediction, const quantiser& quant, level_block& block) {
  const i16x16 residual = sub_wide(source, prediction);
  i16x4 v[4] = {low(residual.lo), high(residual.lo), low(residual.hi), high(residual.hi)};
  fdct_4(v);
  transpose(v);
  fdct_4(v);
  if (!quantise_block({combine(v[0], v[1]), combine(v[2], v[3])}, quant, block)) return prediction;
  i16 coefs[16];
  dequantise(block, quant, coefs);
  return idct_4x4_add(prediction, coefs);
}

void code_residual(mb_state& mb, mb_class type, const quantiser& luma, const quantiser& chroma) {
  mb_levels& levels = mb.levels;
  u32 coded = 0;
  if (type == mb_class::intra_4x4) {
    for (int b = 0; b < 16; ++b) coded |= (levels.luma[b].nonzero != 0) << b;
  } else {
    coded = type == mb_class::intra_16x16 ? code_intra_luma(mb, luma) : code_inter_luma(mb, luma);
  }
  mb.info->coded = coded;
  levels.luma_cbp = 0;
  for (int i = 0; i < 4; ++i) levels.luma_cbp |= ((coded & quadrant_blocks[i]) != 0) << i;
  // Intra16x16 can signal luma AC levels only for all quadrants or for none.
  if (type == mb_class::intra_16x16 && coded) levels.luma_cbp = 15;

  u32 chroma_coded = 0;
  for (int c = 0; c < 2; ++c) chroma_coded |= code_chroma(mb, c, chroma);
  // 2 if either plane has AC levels, 1 if there are only DCs, 0 if there is neither.
  levels.chroma_cbp = chroma_coded ? 2 : (levels.chroma_dc[0].nonzero | levels.chroma_dc[1].nonzero) != 0;
}

}  // namespace vzr::h264::encoder
