// From a slot's records to samples. One thread calls these row by row as it parses; the wave's workers call them for a
// picture that is fully parsed.
#pragma once

#include "common/wave/wave.h"
#include "h264/decoder/records.h"

namespace vzr::h264 {

// The top-left samples of a macroblock or block.
struct mb_samples {
  u8 *y, *cb, *cr;
  isize stride, chroma_stride;

  static mb_samples of(const frmbuf& frame, int mb_x, int mb_y) {
    return {frame.y.at(16 * mb_x, 16 * mb_y), frame.u.at(8 * mb_x, 8 * mb_y), frame.v.at(8 * mb_x, 8 * mb_y),
            frame.y.stride, frame.u.stride};
  }

  // `x` and `down` are in luma samples.
  VZR_INLINE mb_samples moved(isize x, isize down) const {
    const isize chroma = down / 2 * chroma_stride + x / 2;
    return {y + down * stride + x, cb + chroma, cr + chroma, stride, chroma_stride};
  }
};

// Prediction and residual of macroblocks [first_col, end_col) of a row.
void reconstruct(mb_slot& slot, int row, int first_col, int end_col);

// What becomes possible once those are reconstructed. Intra prediction reads unfiltered samples, so the loop filter
// stays a row and a column behind, and the border a row behind that. A row of `mb_rows` finishes the picture.
void finish_behind(const mb_slot& slot, int row, int first_col, int end_col);

// The job of the wave.
struct picture_job {
  mb_slot* slot = nullptr;

  wave_shape shape() const { return {slot->mb_cols, slot->mb_rows + 1}; }
  void run(const wave_run& run) const;
};

}  // namespace vzr::h264
