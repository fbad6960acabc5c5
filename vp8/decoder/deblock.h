// Which edges the loop filter treats, and how strongly (RFC 6386 sections 9.6 and 15).
#pragma once

#include "vp8/decoder/frames.h"
#include "vp8/decoder/macroblock.h"
#include "vp8/kernels/loop_filter.h"

namespace vzr::vp8 {

class deblocker {
 public:
  explicit deblocker(const frame_header& header);

  // Filters neighbouring macroblocks of the new frame, the first of which lies at `place`.
  void filter_run(const frame_set& frames, std::span<const mode_info> run, mb_place place) const;

 private:
  enum class kind : u8 { none, normal, simple };

  static constexpr int max_level = 63;

  kind kind_;
  u8 levels_[segments][references][std::bit_ceil(u32{mb_modes})];
  filter_params params_[max_level + 1];
};

}  // namespace vzr::vp8
