// Prediction of a P-VOP's motion vectors (ISO/IEC 14496-2 7.6.5).
#pragma once

#include "h263/motion.h"

namespace vzr::mpeg4 {

using h263::mb_vectors;

// The macroblocks that lie in the same VOP and the same video packet.
struct mb_neighbours {
  bool left, above, above_right;

  // `since_packet` counts the macroblocks of the packet that come before this one.
  VZR_INLINE mb_neighbours(int mb_x, int mb_cols, int since_packet)
      : left(mb_x > 0 && since_packet > 0),
        above(since_packet >= mb_cols),
        above_right(mb_x < mb_cols - 1 && since_packet >= mb_cols - 1) {}
};

// For a macroblock of a motion_field. Missing candidates count as zero, but a lone one is the prediction.
VZR_INLINE motion_vector predict_vector(const mb_vectors* mb, isize stride, int block, mb_neighbours has) {
  h263::mv_candidates from = h263::candidates(mb, stride, block);
  const bool left = has.left || block % 2 == 1;
  if (!left) from.left = {};
  if (block >= 2 || VZR_LIKELY(has.above && has.above_right)) return from.median();

  if (!has.above) from.above = {};
  if (!has.above_right) from.above_right = {};
  return left + has.above + has.above_right == 1 ? from.left + from.above + from.above_right : from.median();
}

}  // namespace vzr::mpeg4
