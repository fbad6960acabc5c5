// Prediction of a P-VOP's motion vectors (ISO/IEC 14496-2 7.6.5).
#pragma once

#include "h263/motion.h"

namespace vzr::mpeg4 {

using h263::mb_vectors;

// Where a macroblock lies in its VOP and its video packet.
struct mb_neighbours {
  int mb_x, mb_cols;
  int since_packet;  // macroblocks of the packet before this one

  mb_neighbours(int x, int cols, int earlier) : mb_x(x), mb_cols(cols), since_packet(earlier) {}

  bool has_left() const { return mb_x > 0 && since_packet > 0; }
  bool has_above() const { return since_packet >= mb_cols; }
  bool has_above_right() const { return mb_x < mb_cols - 1 && since_packet >= mb_cols - 1; }
};

// For a macroblock of a motion_field. Candidates outside the VOP or the packet count as zero, but a lone one inside is
// the prediction.
VZR_INLINE motion_vector predict_vector(const mb_vectors* mb, isize stride, int block, mb_neighbours place) {
  // Below a packet's first row, what is missing lies in the field's border of zeros.
  if (VZR_LIKELY(place.has_above() && place.mb_cols > 1)) return h263::candidates(mb, stride, block).median();

  h263::mv_candidates from = h263::candidates(mb, stride, block);
  const bool left = place.has_left() || block % 2 == 1;
  if (!left) from.left = {};
  if (block >= 2) return from.median();
  if (!place.has_above()) from.above = {};
  if (!place.has_above_right()) from.above_right = {};
  const bool lone = left + place.has_above() + place.has_above_right() == 1;
  return lone ? from.left + from.above + from.above_right : from.median();
}

}  // namespace vzr::mpeg4
