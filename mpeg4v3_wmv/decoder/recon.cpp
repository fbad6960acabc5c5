/*
 * Turns macroblock records and their packed coefficient blocks into samples of the target frame.
 * reconstruct() goes through a run from left to right, copying, predicting or transforming, and
 * takes blocks from the store in the order in which they were parsed. A finishing step then
 * applies the loop filter and pads the rows that can no longer change. With the filter this lags
 * one row behind, since the edge below a row also touches that row. finish() suits rows done in
 * sequence, and finish_on_wave() splits the same filtering between neighbouring rows.
 */
#include "mpeg4v3_wmv/decoder/recon.h"

#include "h263/predict.h"
#include "mpeg4v3_wmv/decoder/deblock.h"
#include "mpeg4v3_wmv/kernels/idct.h"
#include "mpeg4v3_wmv/kernels/mpel.h"

namespace vzr::wmv {
namespace {

using h263::mb_samples;

// The longest vectors take the taps a sample or two beyond the border.
void predict_mpel(u8* dst, const plane& reference, int half_x, int half_y, int quarter) {
  constexpr int window = mpel_taps_before + mb_size + mpel_taps_after;
  const int x = half_x >> 1, y = half_y >> 1;
  // The lowest bit of each coordinate selects the kernel, and the shift rounds down, also for
  // negatives: half_x = -3 gives x = -2 and a half of 1. With quarter = 1 that is column 3.
  const mpel_kernel kernel = mc_mpel16x16[half_y & 1][2 * (half_x & 1) + quarter];
  if (VZR_LIKELY(reference.holds(x - mpel_taps_before, y - mpel_taps_before, window, window))) {
    return kernel(dst, reference.stride, reference.at(x, y), reference.stride);
  }
  u8 copy[window * window];
  copy_block_clamped(copy, window, reference, x - mpel_taps_before, y - mpel_taps_before, window, window);
  // Skips mpel_taps_before rows and as many columns of the copy, which lands on sample (x, y).
  kernel(dst, reference.stride, copy + mpel_taps_before * (window + 1), window);
}

VZR_INLINE void add_residual(const mb_samples& dst, const macroblock& mb, coef_block*& blocks) {
  const u8* shapes = mb.shapes;
  VZR_UNROLL
  for (int i = 0; i < blocks_per_macroblock; ++i) {
    // Blocks without coefficients have neither a shape nor a stored block. With pattern 33, block
    // 0 takes shapes[0] and block 5 takes shapes[1].
    if (!(mb.mode.pattern & pattern_bit(i))) continue;
    const u32 shape = *shapes++;
    if (VZR_LIKELY(shape <= h263::extent_full)) {
      h263::idct_add(dst.block(i), dst.block_stride(i), *blocks++, shape);
    } else {
      (shape == shape_8x4 ? idct8x4_add : idct4x8_add)(dst.block(i), dst.block_stride(i), *blocks++);
    }
  }
}

}  // namespace

coef_block* reconstruction::reconstruct(mb_run run, const macroblock* records, coef_block* blocks) const {
  const h263::predictor predictor(*reference, h263::hpel_put[header.rounding]);
  mb_samples dst(*target, run.first_col, run.row);
  for (int col = run.first_col; col < run.end_col; ++col, dst.advance()) {
    const macroblock& mb = *records++;
    if (mb.mode.is_copy()) {
      const int first = col;
      // Joins neighbouring copies into one call. For columns 3 to 5, col ends at 5, three
      // macroblocks are copied and dst advances by 2 here; the outer loop adds the last step.
      for (; col + 1 < run.end_col && records->mode.is_copy(); ++records) ++col;
      h263::copy_macroblocks(*target, *reference, first, run.row, col + 1 - first);
      dst.advance(col - first);
    } else if (mb.mode.intra) {
      VZR_UNROLL
      for (int i = 0; i < blocks_per_macroblock; ++i) {
        h263::idct_put(dst.block(i), dst.block_stride(i), *blocks++, mb.shapes[i]);
      }
    } else {
      const motion_vector mv = mb.mode.mv;
      if (header.mpel) {
        // Positions are in half samples, 32 to a macroblock: column 2 with mv.x = -3 gives 61,
        // which is sample 30 and a half.
        predict_mpel(dst.y, reference->y, 32 * col + mv.x, 32 * run.row + mv.y, mb.mode.quarter);
        predictor.chroma(dst, col, run.row, h263::chroma_vector(mv));
      } else {
        predictor.macroblock(dst, col, run.row, mv);
      }
      if (mb.mode.pattern != 0) add_residual(dst, mb, blocks);
    }
  }
  return blocks;
}

void reconstruction::finish(mb_run run) const {
  // With the filter a row is final only when the row below it is there.
  int first_final_row = run.row, end_final_row = run.row + 1;
  if (filters()) {
    const bool last_row = mb_size * end_final_row == target->y.height;
    // In a picture of 4 rows, row 0 makes nothing final, row 2 makes row 1 final, and row 3 makes
    // both 2 and 3 final.
    first_final_row = std::max(run.row - 1, 0);
    end_final_row = run.row + last_row;
    // Horizontal edges go first. The vertical edges of the row above had to wait for this, as its
    // lowest lines change here.
    filter_horizontal_edges(*target, run, header.quantiser);
    for (int row = first_final_row; row < end_final_row; ++row) {
      filter_vertical_edges(*target, {row, run.first_col, run.end_col}, header.quantiser);
    }
  }
  if (run.end_col == mb_cols()) target->expand_rows(mb_size * first_final_row, mb_size * end_final_row);
}

void reconstruction::finish_on_wave(mb_run run) const {
  if (!filters()) return finish(run);
  filter_horizontal_edges(*target, run, header.quantiser);

  // Each call takes two bands of 8 lines. A band alone goes in as both, and gets the same values twice.
  const int q = header.quantiser, row = run.row;
  // The left side of the picture has no edge to filter, so column 0 starts at block 1. Run [0, 4)
  // has 7 luma and 3 chroma edges, run [4, 8) has 8 and 4.
  const int luma = std::max(2 * run.first_col, 1), chroma = std::max(run.first_col, 1);  // first edges, in blocks
  const int luma_edges = 2 * run.end_col - luma, chroma_edges = run.end_col - chroma;
  const plane &y = target->y, &u = target->u, &v = target->v;
  const auto luma_band = [&](int band) { return y.at(8 * luma, 8 * band); };
  // The lower half of the row above and the upper half of this one: row 3 takes bands 5 and 6. Row
  // 0 has nothing above and passes band 0 twice.
  df_ver(luma_band(std::max(2 * row - 1, 0)), luma_band(2 * row), y.stride, luma_edges, q);
  // A chroma row is a single band that the edge below it still changes, so all of it is left to
  // the next row. U and V fill the two places.
  if (row > 0) df_ver(u.at(8 * chroma, 8 * (row - 1)), v.at(8 * chroma, 8 * (row - 1)), u.stride, chroma_edges, q);

  const bool last_row = mb_size * (row + 1) == y.height;
  // No row follows to take over what is left, so the last row finishes its own lower half and
  // chroma.
  if (last_row) {
    df_ver(luma_band(2 * row + 1), luma_band(2 * row + 1), y.stride, luma_edges, q);
    df_ver(u.at(8 * chroma, 8 * row), v.at(8 * chroma, 8 * row), u.stride, chroma_edges, q);
  }
  if (run.end_col == mb_cols()) target->expand_rows(mb_size * std::max(row - 1, 0), mb_size * (row + last_row));
}

}  // namespace vzr::wmv
