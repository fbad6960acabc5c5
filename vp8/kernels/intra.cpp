/*
 * Predicts blocks from the samples around them. predict_block fills a whole block, row by row, by
 * a single rule. reconstruct_subblocks works through 16 blocks of 4x4, each predicted from
 * finished neighbours, so prediction and residual alternate: a block held in a vector is the left
 * neighbour of the next, and the last line of four blocks is the row above the following four. The
 * directional modes share one path, driven by a table of neighbours.
 */
#include "vp8/kernels/intra.h"

#include "common/simd/simd.h"

namespace vzr::vp8 {
namespace {

using namespace simd;

// ---- Whole blocks ----

template <int Size>
VZR_INLINE u8 mean_of_edges(const intra_edges& edges) {
  if (!edges.has_above && !edges.has_left) return 128;
  int sum = edges.has_above ? sum_lanes(vec<u8, Size>::load(edges.above)) : 0;
  if (edges.has_left) {
    VZR_UNROLL
    for (int y = 0; y < Size; ++y) sum += edges.left[y * edges.left_step];
  }
  // Two edges double the number of samples: for size 16 the shift is 4 with one edge and 5 with
  // both.
  const int shift = floor_log2(Size) + (edges.has_above && edges.has_left);
  return (sum + (1 << (shift - 1))) >> shift;
}

template <int Size, class Row>
VZR_INLINE void fill_rows(u8* dst, isize stride, Row row) {
  VZR_UNROLL
  for (int y = 0; y < Size; ++y) row(y).store(dst + y * stride);
}

// ---- Sub-blocks, each held as one vector in raster order ----

// The 13 neighbours of a sub-block, in one line from the bottom of its left column over the corner to the end of the
// row above-right.
enum neighbour : u8 { l3, l2, l1, l0, c, a0, a1, a2, a3, a4, a5, a6, a7 };

// Each sample of a directional mode is a neighbour smoothed by 1 2 1 along that line or, marked by this flag, the mean
// of a neighbour and the one before it. The line's end samples repeat.
constexpr u8 half = 0x80;

// clang-format off
constexpr u8 directional_samples[subblock_modes - to_int(subblock_mode::vertical)][16] = {
    {       a0,        a1,        a2,        a3,
            a0,        a1,        a2,        a3,
            a0,        a1,        a2,        a3,
            a0,        a1,        a2,        a3},  // B_VE_PRED
    {       l0,        l0,        l0,        l0,
            l1,        l1,        l1,        l1,
            l2,        l2,        l2,        l2,
            l3,        l3,        l3,        l3},  // B_HE_PRED
    {       a1,        a2,        a3,        a4,
            a2,        a3,        a4,        a5,
            a3,        a4,        a5,        a6,
            a4,        a5,        a6,        a7},  // B_LD_PRED
    {        c,        a0,        a1,        a2,
            l0,         c,        a0,        a1,
            l1,        l0,         c,        a0,
            l2,        l1,        l0,         c},  // B_RD_PRED
    {half | a0, half | a1, half | a2, half | a3,
             c,        a0,        a1,        a2,
            l0, half | a0, half | a1, half | a2,
            l1,         c,        a0,        a1},  // B_VR_PRED
    {half | a1, half | a2, half | a3, half | a4,
            a1,        a2,        a3,        a4,
     half | a2, half | a3, half | a4,        a5,
            a2,        a3,        a4,        a6},  // B_VL_PRED
    { half | c,         c,        a0,        a1,
     half | l0,        l0,  half | c,         c,
     half | l1,        l1, half | l0,        l0,
     half | l2,        l2, half | l1,        l1},  // B_HD_PRED
    {half | l0,        l1, half | l1,        l2,
     half | l1,        l2, half | l2,        l3,
     half | l2,        l3, half | l3, half | l3,
     half | l3, half | l3, half | l3, half | l3},  // B_HU_PRED
};
// clang-format on

// `left` is the block to the left; `top` begins with the corner.
VZR_INLINE u8x16 predict_subblock(subblock_mode mode, u8x16 left, u8x16 top) {
  // Lanes 15, 11, 7 and 3 of `left` are its right column from the bottom up. The last neighbour
  // fills the rest of the line, so a7 has itself as successor.
  const u8x16 line = shuffle<15, 11, 7, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 24, 24, 24>(left, top);
  if (mode == subblock_mode::dc) {
    const u8x8 sides = low(shuffle<l0, l1, l2, l3, a0, a1, a2, a3, c, c, c, c, c, c, c, c>(line));
    return u8x16::splat((sum_lanes(sides) + 4) >> 3);
  }
  if (mode == subblock_mode::true_motion) {
    const u8x16 lefts = shuffle<l0, l0, l0, l0, l1, l1, l1, l1, l2, l2, l2, l2, l3, l3, l3, l3>(line);
    const u8x16 aboves = shuffle<a0, a1, a2, a3, a0, a1, a2, a3, a0, a1, a2, a3, a0, a1, a2, a3>(line);
    const u8x16 corner = broadcast<c>(line);
    // Gives left + above - corner, limited to a byte. At least one of the two inner differences is
    // 0, so the limits act only on the final result: 250 + 20 - 5 gives 255.
    return sub_sat(add_sat(lefts, sub_sat(aboves, corner)), sub_sat(corner, aboves));
  }
  const u8x16 before = shuffle<l3, l3, l2, l1, l0, c, a0, a1, a2, a3, a4, a5, a6, a7, a7, a7>(line);
  const u8x16 after = extract<1>(line, line);
  const u8x16 samples = u8x16::load(directional_samples[to_int(mode) - to_int(subblock_mode::vertical)]);
  // Rounding down first makes this (before + 2 * line + after + 2) >> 2: 1, 2, 4 give 2, where
  // rounding up twice would give 3. A lookup must yield 0 for an index with its top bit set, so
  // that just one of the two counts for each sample.
  return lookup(avg_up(avg_down(before, after), line), samples) | lookup(avg_up(before, line), samples ^ half);
}

}  // namespace

template <int Size>
void predict_block(u8* dst, isize stride, block_mode mode, const intra_edges& edges) {
  using row = vec<u8, Size>;
  // Loaded in every mode, so the row must be readable even where has_above is false.
  const row above = row::load(edges.above);
  const auto left = [column = edges.left, step = edges.left_step](int y) { return row::splat(column[y * step]); };
  switch (mode) {
    case block_mode::dc: {
      const row mean = row::splat(mean_of_edges<Size>(edges));
      return fill_rows<Size>(dst, stride, [=](int) { return mean; });
    }
    case block_mode::vertical: return fill_rows<Size>(dst, stride, [=](int) { return above; });
    case block_mode::horizontal: return fill_rows<Size>(dst, stride, left);
    case block_mode::true_motion: {
      const row corner = row::splat(edges.above[-1]);
      const row rise = sub_sat(above, corner), fall = sub_sat(corner, above);
      return fill_rows<Size>(dst, stride, [=](int y) { return sub_sat(add_sat(left(y), rise), fall); });
    }
  }
}

// The template's body is visible only here, so another size needs its own line.
template void predict_block<16>(u8*, isize, block_mode, const intra_edges&);
template void predict_block<8>(u8*, isize, block_mode, const intra_edges&);

void reconstruct_subblocks(u8* dst, isize stride, const u8* above, const subblock_mode (&modes)[16],
                           const i16 (&residual)[16][16], u32 coded_pairs) {
  // Every block of the last column takes its above-right samples from the row above the macroblock.
  const u8x16 above_right = u8x16::load(above + 16);
  u8x16 row_above = u8x16::load(above);
  // Only its last sample, the corner above[-1], is used.
  u8x16 above_left = u8x16::load(above - 16);
  for (int first = 0; first < 16; first += 4, dst += 4 * stride, coded_pairs >>= 2) {
    // Each top starts with its corner: the third block takes sample 7, then 8 to 11 and,
    // above-right, 12 to 15.
    const u8x16 tops[4] = {extract<15>(above_left, row_above), extract<3>(row_above, above_right),
                           extract<7>(row_above, above_right), extract<11>(row_above, above_right)};
    // Replaced only after `tops` has used the old one. The last sample of this left neighbour is
    // the corner for the next four blocks.
    u8x16 block = above_left = load_rows<4, 4>(dst - 4, stride);
    u32x4 rows[4];
    VZR_UNROLL
    for (int x = 0; x < 4; ++x) {
      block = predict_subblock(modes[first + x], block, tops[x]);
      // Blocks 0 and 1 of the row share the lowest bit, 2 and 3 the next. The residual goes in
      // before the next block is predicted from this one.
      if (coded_pairs >> (x / 2) & 1) block = pack_u8(add_wide(i16x16::load(residual[first + x]), block));
      rows[x] = as<u32>(block);
    }
    // Turns four blocks of four rows into four lines across all the blocks.
    transpose(rows);
    VZR_UNROLL
    for (int y = 0; y < 4; ++y) as<u8>(rows[y]).store(dst + y * stride);
    row_above = as<u8>(rows[3]);
  }
}

}  // namespace vzr::vp8
