// Searches for the vector of one block.
#pragma once

#include <span>

#include "h264/encoder/reference.h"

namespace vzr::h264::encoder {

struct search_result {
  motion_vector mv;  // quarter samples
  int sad;
  int cost;
};

// The rough search of a macroblock before its picture is coded: whole samples, and SAD as the only cost.
// `source` has stride 16.
search_result search_rough(const plane& reference, const u8* source, int x, int y, motion_vector predicted);

// Displacements in whole samples; the bounds themselves are outside.
struct search_window {
  int left, right, top, bottom;

  bool holds(int dx, int dy) const { return dx > left && dx < right && dy > top && dy < bottom; }
  bool holds(motion_vector mv) const { return holds(mv.x >> 2, mv.y >> 2); }
};

// A partition of 16 or 8 samples a side. A vector costs its SAD and the bits of its difference from `predicted`.
template <int Width, int Height>
struct block_search {
  const reference_luma& reference;
  const u8* source;  // stride 16
  int x, y;
  motion_vector predicted;
  int lambda;

  search_window window() const;

  // Whole samples, beginning with the prediction and the `candidates`.
  search_result me_ipel(std::span<const motion_vector> candidates) const;

  // Half and quarter samples around the result of me_ipel.
  search_result me_spel(search_result whole) const;

  int sad_at(motion_vector mv) const;

 private:
  int vector_cost(motion_vector mv) const;
};

}  // namespace vzr::h264::encoder
