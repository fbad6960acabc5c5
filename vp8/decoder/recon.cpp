/*
 * Rebuilds the samples of one macroblock row, a run at a time, before the loop filter reaches
 * them. For each macroblock, reconstruct_run reads the tokens, predicts from this frame or a
 * reference, and adds the residual. Intra prediction takes the line above from a separate line
 * buffer, because the frame's own copy may already be filtered; save_last_line fills that buffer
 * for the row below. Runs must come in column order, since the partition and the left context
 * carry over from one to the next.
 */
#include "vp8/decoder/recon.h"

namespace vzr::vp8 {
namespace {

template <int Size>
VZR_INLINE void predict_intra_block(u8* dst, isize stride, const u8* line_above, block_mode mode, mb_place place) {
  predict_block<Size>(dst, stride, mode,
                      {line_above + place.col * Size, dst - 1, stride, place.row != 0, place.col != 0});
}

// The border takes its real samples only when the row is finished.
void mark_left_edge(const plane& samples, int first_line, int lines) {
  // Prediction in column 0 reads its left neighbours from the frame at x = -1, so they must hold
  // the fixed value before the row starts.
  for (int y = first_line; y < first_line + lines; ++y) *samples.at(-1, y) = sample_left_of_picture;
}

}  // namespace

row_reconstructor::row_reconstructor(const inter_predictor& inter, const token_tables& tables, sized_buffers& buffers,
                                     int row, const bool_reader& partition)
    : inter_(inter),
      tables_(tables),
      frame_(buffers.frames.view().new_frame()),
      line_above_(buffers.lines.above(row)),
      line_below_(buffers.lines.below(row)),
      stride_(buffers.frames.new_frame().y.stride),
      mb_cols_(buffers.mb_cols),
      partition_(partition),
      above_ctx_(buffers.above_ctx.data()) {
  const frmbuf& frame = buffers.frames.new_frame();
  mark_left_edge(frame.y, row * 16, 16);
  mark_left_edge(frame.u, row * 8, 8);
  mark_left_edge(frame.v, row * 8, 8);
}

VZR_INLINE void row_reconstructor::read_tokens(mode_info& mb, int col) {
  if (mb.skip) {
    token_context& above = above_ctx_[col];
    above.blocks = left_ctx_.blocks = {};
    // A macroblock without a Y2 block leaves that context alone, so it still describes the last
    // macroblock that had one.
    if (mb.has_y2()) above.y2 = left_ctx_.y2 = 0;
    // coef_ is reused, and its coded bits are tested even for skipped macroblocks; old bits would
    // add the previous residual again.
    coef_.coded = 0;
  } else {
    read_coefficients(partition_, tables_, mb, above_ctx_[col], left_ctx_, coef_);
    // A macroblock whose tokens turn out to be empty counts as skipped from here on, also for the
    // loop filter, which gets the same records.
    mb.skip = coef_.coded == 0;
  }
}

// All but the residual of chroma.
VZR_NOINLINE void row_reconstructor::reconstruct_intra(const mode_info& mb, const mb_place& place) {
  u8* const y = frame_.y + place.luma_offset;
  // Sub-blocks predict from the finished samples of those before them, so prediction and residual
  // must alternate block by block and cannot be two passes.
  if (mb.y_mode == mb_mode::subblocks) {
    alignas(16) i16 residual[16][16];
    store_luma_residual(residual, coef_);
    reconstruct_subblocks(y, stride_, line_above_.y + place.col * mb_size, mb.bmode, residual, coef_.coded);
  } else {
    // The cast holds because the first four values of mb_mode are those of block_mode.
    predict_intra_block<16>(y, stride_, line_above_.y, static_cast<block_mode>(mb.y_mode), place);
    if (!mb.skip) add_luma_residual(y, stride_, coef_);
  }
  predict_intra_block<8>(frame_.u + place.chroma_offset, stride_ >> 1, line_above_.u, mb.uv_mode, place);
  predict_intra_block<8>(frame_.v + place.chroma_offset, stride_ >> 1, line_above_.v, mb.uv_mode, place);
}

VZR_INLINE void row_reconstructor::save_last_line(mb_place place, int count) const {
  const isize width = isize{count} * mb_size, x = isize{place.col} * mb_size;
  const isize chroma_line = place.chroma_offset + 7 * (stride_ >> 1);
  u8* const luma = line_below_.y + x;
  std::memcpy(luma, frame_.y + place.luma_offset + 15 * stride_, width);
  std::memcpy(line_below_.u + x / 2, frame_.u + chroma_line, width / 2);
  std::memcpy(line_below_.v + x / 2, frame_.v + chroma_line, width / 2);
  // Above-right of the last column, the last sample repeats.
  if (place.col + count == mb_cols_) std::memset(luma + width, luma[width - 1], 4);
}

void row_reconstructor::reconstruct_run(std::span<mode_info> run, const mb_place start) {
  mb_place place = start;
  for (mode_info& mb : run) {
    read_tokens(mb, place.col);
    if (mb.ref_frame == reference::intra) {
      reconstruct_intra(mb, place);
    } else {
      inter_.predict(mb, place);
      if (!mb.skip) add_luma_residual(frame_.y + place.luma_offset, stride_, coef_);
    }
    if (coef_.coded & mb_coefficients::chroma_pairs) {
      add_chroma_residual(frame_.u + place.chroma_offset, frame_.v + place.chroma_offset, stride_ >> 1, coef_);
    }
    place.advance();
  }
  // Has to happen before the caller filters this run, which it does one step later.
  save_last_line(start, static_cast<int>(run.size()));
}

}  // namespace vzr::vp8
