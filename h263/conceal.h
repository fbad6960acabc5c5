// Concealment of lost macroblocks, for H.263 and MPEG-4 Part 2.
#pragma once

#include "h263/predict.h"

namespace vzr::h263 {

// An error is noticed some way after it happened, so this many macroblocks before the first lost one count as lost too.
inline constexpr int suspect_mbs = 99;

// Copies from `ref` each macroblock for whose raster address `is_decoded` is false.
template <class IsDecoded>
void conceal(const frmbuf& frame, const frmbuf& ref, IsDecoded is_decoded) {
  const int mb_cols = frame.y.width / mb_size, count = mb_cols * (frame.y.height / mb_size);
  int first_lost = 0;
  while (first_lost < count && is_decoded(first_lost)) ++first_lost;
  if (first_lost == count) return;

  for (int mb = std::max(first_lost - suspect_mbs, 0); mb < count; ++mb) {
    if (mb <= first_lost || !is_decoded(mb)) copy_macroblocks(frame, ref, mb % mb_cols, mb / mb_cols);
  }
}

}  // namespace vzr::h263
