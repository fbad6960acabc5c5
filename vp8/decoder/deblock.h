// Which edges the loop filter treats, and how strongly (RFC 6386 sections 9.6 and 15).
#pragma once

#include "vp8/decoder/predict.h"
#include "vp8/kernels/loop_filter.h"

namespace vzr::vp8 {

class deblocker {
 public:
  void prepare(const frame_header& header);

  // Filters `count` macroblocks of a row from `first`, whose place in the frame is `place`.
  void filter_run(const frame_planes& frame, isize stride, const mode_info* first, mb_place place, int count) const;

 private:
  enum class kind : u8 { none, normal, simple };

  kind kind_;
  filter_params params_[segments][references][mb_modes];
};

}  // namespace vzr::vp8
