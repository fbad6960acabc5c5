// The macroblock and block layers (H.263 5.3, 5.4).
#pragma once

#include "h263/encoder/core/syntax.h"

namespace vzr::h263::encoder {

// The range of the escape's LEVEL.
inline constexpr int max_level = 127;

// ESCAPE, LAST, RUN and an 8-bit LEVEL (5.4.2), for an event that Table 16 lacks.
constexpr codeword escaped(core::event one) {
  return core::inter_event_codes.escape.then(one.fixed_last_run()).then({static_cast<u8>(one.signed_level()), 8});
}

// A macroblock's record in a motion_field, and which neighbours lie in its GOB or slice.
struct vector_site {
  const mb_vectors* vectors;
  isize stride;
  bool has_left, has_above;

  motion_vector predict(int block) const { return predict_vector(vectors, stride, block, has_left, has_above); }
};

void put_macroblock(bit_writer& out, bool intra_picture, const core::coded_macroblock& mb, const vector_site& site);

}  // namespace vzr::h263::encoder
