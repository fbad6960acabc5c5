// Direct prediction in B slices (8.4.1.2).
#pragma once

#include "h264/decoder/entropy/vector_prediction.h"

namespace vzr::h264 {

struct direct_tables {
  static constexpr int places = 64;     // the last one is an intra block's
  static constexpr int unscaled = 256;  // leaves the co-located vector to list 0, and none to list 1

  struct temporal_entry {
    reference_pair refs;
    i32 dist_scale_factor;
  };

  bool spatial;
  bool inference_8x8;
  bool colocated_is_short_term;
  reference_pair first_refs;        // index 0 of both lists
  const mb_motion* colocated;       // of RefPicList1[0]; null when that has none
  temporal_entry by_place[places];  // by the place of the picture that a co-located block used
};

// Gives all of the macroblock at `address` its direct motion, and `mb` the coarsest shape that fits it.
void derive_direct_motion(const direct_tables& direct, const motion_site& site, isize address, mb_header& mb);

}  // namespace vzr::h264
