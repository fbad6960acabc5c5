// Inter prediction of macroblocks, by half- or quarter-sample vectors.
#pragma once

#include "h263/predict.h"
#include "mpeg4/kernels/qpel.h"
#include "mpeg4/motion.h"

namespace vzr::mpeg4 {

using h263::mb_samples;

// Predicts from one frame. Any vector is safe.
class predictor {
 public:
  // Writes the prediction into the picture.
  static predictor putting(const frmbuf& ref, bool quarter_sample, int rounding) {
    return {ref, h263::hpel_put[rounding], quarter_sample ? &qpel_put[rounding] : nullptr};
  }
  // Averages it with the prediction that is there.
  static predictor averaging(const frmbuf& ref, bool quarter_sample) {
    return {ref, h263::hpel_average, quarter_sample ? &qpel_average : nullptr};
  }

  VZR_INLINE void macroblock(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const {
    if (!quarter_) return half_.macroblock(dst, mb_x, mb_y, mv);
    quarter_sample_macroblock(dst, mb_x, mb_y, mv);
  }
  void macroblock(const mb_samples& dst, int mb_x, int mb_y, const mb_vectors& mvs) const;

  // The same samples as from four vectors that all equal `mv`.
  void four_equal_blocks(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const;

 private:
  predictor(const frmbuf& ref, const h263::hpel_kernels& half, const qpel_kernels* quarter)
      : half_(ref, half), quarter_(quarter), luma_(ref.y) {}

  void quarter_sample_macroblock(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const;
  void quarter_sample_blocks(const mb_samples& dst, int mb_x, int mb_y, const mb_vectors& mvs) const;
  void quarter_sample_block(const qpel_kernel (&kernels)[16], u8* dst, int x, int y) const;

  h263::predictor half_;
  const qpel_kernels* quarter_;  // null when vectors are in half samples
  plane luma_;
};

}  // namespace vzr::mpeg4
