/*
 * Predicts the first row or column of each intra block from its neighbours, then keeps the block's
 * own edges for later blocks. above_ has one entry for each macroblock column and left_ serves the
 * current row, so macroblocks must come in raster order. An entry names the one macroblock it may
 * serve, so it goes stale by itself when a macroblock is skipped.
 */
#include "h263/decoder/advanced_intra.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

constexpr i16 default_dc = 1024;

// The first column lies in the eight coefficients at block.at and loads at once, but the first row
// is scattered and has to be gathered.
VZR_INLINE i16x8 first_row(const coef_block& block) {
  i16x8 row = i16x8::zero();
  VZR_UNROLL
  for (int x = 0; x < 8; ++x) row.raw[x] = block[coef_index(0, x)];
  return row;
}

VZR_INLINE void set_first_row(coef_block& block, i16x8 row) {
  VZR_UNROLL
  for (int x = 0; x < 8; ++x) block[coef_index(0, x)] = row.raw[x];
}

VZR_INLINE i16x8 add_clipped(i16x8 coefs, const i16* prediction) {
  return clamp(coefs + i16x8::load(prediction), i16x8::splat(-2048), i16x8::splat(2047));
}

}  // namespace

bool intra_predictor::neighbour::hand_over(int mb_x, int mb_y) {
  if (next_mb_x == mb_x && next_mb_y == mb_y) return true;
  // Sets only coef[0] to 1024 and the other seven to 0, so a missing neighbour predicts a DC and
  // nothing else.
  std::ranges::fill(edges, edge{{default_dc}});
  std::ranges::fill(extents, extent_dc);
  return false;
}

void intra_predictor::clear() {
  for (neighbour& above : above_) above.next_mb_x = -1;
  left_.next_mb_x = -1;
}

void intra_predictor::predict(mb_residual& residual, intra_mode mode, int mb_x, int mb_y) {
  neighbour& above = above_[mb_x];
  const bool mb_has_above = above.hand_over(mb_x, mb_y), mb_has_left = left_.hand_over(mb_x, mb_y);

  VZR_UNROLL
  for (int b = 0; b < 6; ++b) {
    // Luma blocks 0 to 3 use slots 0 and 1 by position; Cb (4) and Cr (5) use slots 2 and 3 in
    // both directions.
    const int column = b < 4 ? b % 2 : b - 2, row = b < 4 ? b / 2 : b - 2;
    // Luma blocks in the lower row or right column have their neighbour inside this macroblock,
    // and its edges were stored earlier in this loop.
    const bool has_above = mb_has_above || row == 1, has_left = mb_has_left || column == 1;
    i16* const upper_edge = above.edges[column].coef;
    i16* const left_edge = left_.edges[row].coef;
    coef_block& block = residual.blocks[b];
    u8 extent = residual.extents[b];

    // Held apart as an int, because the vector addition below also changes and clips block[0]; the
    // proper value replaces that one afterwards.
    int dc = block[0];
    if (mode == intra_mode::from_above) {
      dc += upper_edge[0];
      set_first_row(block, add_clipped(first_row(block), upper_edge));
      extent |= above.extents[column];
    } else if (mode == intra_mode::from_left) {
      dc += left_edge[0];
      add_clipped(i16x8::load(block.at), left_edge).store(block.at);
      extent |= left_.extents[row];
    } else {
      // With both neighbours or neither this is the mean: with neither, (1024 + 1024) >> 1 = 1024.
      dc += has_above == has_left ? (upper_edge[0] + left_edge[0]) >> 1 : has_above ? upper_edge[0] : left_edge[0];
    }
    // The DC ends up odd, or 0 when negative: 1024 becomes 1025.
    block[0] = clip(dc | 1, 0, 2047);

    // Stored only after the block is finished, since later blocks predict from the final
    // coefficients and the old edges were still needed above.
    first_row(block).store(upper_edge);
    i16x8::load(block.at).store(left_edge);
    residual.extents[b] = extent;
    above.extents[column] = extent & extent_first_row;
    left_.extents[row] = extent & extent_first_column;
  }

  above.next_mb_x = mb_x;
  above.next_mb_y = mb_y + 1;
  left_.next_mb_x = mb_x + 1;
  left_.next_mb_y = mb_y;
}

}  // namespace vzr::h263
