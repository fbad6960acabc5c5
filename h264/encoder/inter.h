// Chooses a macroblock's partitions and vectors, and predicts from them.
#pragma once

#include "h264/encoder/macroblock.h"
#include "h264/encoder/reference.h"

namespace vzr::h264::encoder {

// Leaves the vectors in mb.motion, whose neighbours must be loaded, and sets mb.skip_mv. `rough` is the result of the
// rough search. The class is p_skip only for a prediction so good that nothing else need be tried.
mode_choice analyze_inter(mb_state& mb, const reference_luma& reference, motion_vector rough, int qp);

// All three planes.
void predict_inter(const mb_state& mb, mb_class type, const reference_luma& luma, const frmbuf& reference);

}  // namespace vzr::h264::encoder
