#pragma once

#include "common/base.h"

namespace vzr {

// In the format's own unit. Both components move and compare as one word, and wrap at 16 bits.
struct alignas(4) motion_vector {
  i16 x = 0;
  i16 y = 0;

  constexpr motion_vector() = default;
  constexpr motion_vector(int dx, int dy) : x(static_cast<i16>(dx)), y(static_cast<i16>(dy)) {}

  constexpr u32 word() const { return std::bit_cast<u32>(*this); }
  constexpr bool is_zero() const { return word() == 0; }

  friend constexpr bool operator==(motion_vector a, motion_vector b) { return a.word() == b.word(); }
  friend constexpr motion_vector operator+(motion_vector a, motion_vector b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr motion_vector operator-(motion_vector a, motion_vector b) { return {a.x - b.x, a.y - b.y}; }
};

constexpr motion_vector median(motion_vector a, motion_vector b, motion_vector c) {
  return {median(a.x, b.x, c.x), median(a.y, b.y, c.y)};
}

}  // namespace vzr
