// Inter prediction of a macroblock (RFC 6386 section 18).
#pragma once

#include "vp8/decoder/frames.h"
#include "vp8/decoder/macroblock.h"
#include "vp8/kernels/mc.h"

namespace vzr::vp8 {

class inter_predictor {
 public:
  inter_predictor(const frame_set& frames, const frame_tag& tag)
      : frames_(frames),
        kernels_(tag.bilinear() ? mc_2t : mc_6t),
        chroma_mask_(tag.full_pixel() ? -mv_per_sample : -1) {}

  VZR_INLINE void predict(const mode_info& mb, const mb_place& place) const {
    prefetch(frames_[mb.ref_frame], place);
    prefetch(frames_.new_frame(), place);
    if (mb.y_mode == mb_mode::split_mv) return predict_split(mb, place);
    mb.still ? predict_still(mb.ref_frame, place) : predict_whole(mb, place);
  }

 private:
  class part_predictor;

  // A row of macroblocks walks more lines at once than the processor follows by itself. A cache line spans four
  // macroblocks of luma and eight of chroma, so each asks for its share of the lines ahead.
  VZR_INLINE void prefetch(const frame_planes& frame, const mb_place& place) const {
    constexpr isize ahead = 96;
    const isize stride = frames_.stride;
    const isize luma = place.luma_offset + ahead + (place.col & 3) * 4 * stride;
    const isize chroma = place.chroma_offset + ahead + (place.col & 7) * (stride >> 1);
    for (int y = 0; y < 4; ++y) __builtin_prefetch(frame.y + luma + y * stride);
    __builtin_prefetch(frame.u + chroma);
    __builtin_prefetch(frame.v + chroma);
  }

  void predict_still(reference ref, const mb_place& place) const;
  void predict_whole(const mode_info& mb, const mb_place& place) const;
  void predict_split(const mode_info& mb, const mb_place& place) const;

  frame_set frames_;
  const mc_kernels& kernels_;
  int chroma_mask_;  // drops the fraction in full-pixel frames
};

}  // namespace vzr::vp8
