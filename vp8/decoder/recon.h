// The macroblocks of one row, from their modes and tokens to unfiltered samples in the new frame.
#pragma once

#include "vp8/decoder/buffers.h"
#include "vp8/decoder/predict.h"

namespace vzr::vp8 {

class row_reconstructor {
 public:
  row_reconstructor(const inter_predictor& inter, const token_tables& tables, sized_buffers& buffers, int row,
                    const bool_reader& partition);

  // Reconstructs the next macroblocks, from `start`, and saves their last line. The row above must be done with them
  // and with one more; the macroblock to their left must still be unfiltered.
  void reconstruct_run(std::span<mode_info> run, mb_place start);

  const bool_reader& partition() const { return partition_; }

 private:
  void read_tokens(mode_info& mb, int col);
  void reconstruct_intra(const mode_info& mb, const mb_place& place);
  void save_last_line(mb_place place, int count) const;

  const inter_predictor& inter_;
  const token_tables& tables_;
  frame_planes frame_, line_above_, line_below_;
  isize stride_;
  int mb_cols_;
  bool_reader partition_;
  token_context* above_ctx_;
  token_context left_ctx_ = {};
  mb_coefficients coef_ = {};
};

}  // namespace vzr::vp8
