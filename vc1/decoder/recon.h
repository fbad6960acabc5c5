// From a parsed picture to its samples. One thread and the wave go through the same steps.
#pragma once

#include "common/wave/wave.h"
#include "vc1/decoder/canvas.h"

namespace vzr::vc1 {

// Brings the anchor before an I or P picture to that picture's range and intensity.
struct reference_conversion {
  const frmbuf* original = nullptr;  // null when nothing is to be done; the result is the canvas's `forward`
  frame_map range;
  frame_map intensity;
};

// A job of the wave.
class reconstruction {
 public:
  struct options {
    bool loop_filter = true;
    bool conceal = false;
  };

  status allocate(const sequence_header& sequence, options chosen);
  void set_picture(const canvas& frames, const reference_conversion& conversion);

  // The loop filter follows one row behind, so there is a row more than the picture has.
  wave_shape shape() const;

  void begin();

  // Rows come in order, and a run needs the row above up to the column after its own end. What has not been parsed is
  // left out.
  void run(const wave_run& run);

  // Conceals what is missing, and makes an anchor fit to be predicted from.
  void finish();

 private:
  struct residual_mb {
    alignas(16) i16 blocks[blocks_per_mb][64];
  };

  bool is_filtered() const { return options_.loop_filter && frames_.source->header.tools.loop_filter; }
  residual_mb* residual_row(int mb_row) { return &residuals_[mb_row % 2 * (frames_.source->mb_cols + 1) + 1]; }
  void add_residuals(mb_span span);
  void smooth_vertical_edges(mb_span span);
  void smooth_horizontal_edges(mb_span span);
  void conceal_missing_mbs();

  canvas frames_;
  reference_conversion conversion_;
  options options_;
  int width_ = 0;  // from which an anchor's edges are replicated
  int height_ = 0;
  buffer<residual_mb> residuals_;  // of smoothed blocks: two rows, each after a spare macroblock
};

}  // namespace vzr::vc1
