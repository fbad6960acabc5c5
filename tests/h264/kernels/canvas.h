// A square of samples for a kernel to work in, with room around the block under test.
#pragma once

#include <array>

#include "support/random.h"

namespace vzr::h264 {

using test::random_source;

struct canvas {
  static constexpr int stride = 48, margin = 16;
  std::array<u8, stride * stride> samples;

  u8* at(int x = 0, int y = 0) { return &samples[(margin + y) * stride + margin + x]; }
  int operator()(int x, int y) const { return samples[(margin + y) * stride + margin + x]; }
  bool operator==(const canvas&) const = default;

  // Noise, or only black and white, which drives filters to their extremes.
  static canvas noise(random_source& random) {
    canvas c;
    const bool extremes = random.between(0, 1);
    for (u8& sample : c.samples) sample = extremes ? 255 * random.between(0, 1) : random.between(0, 255);
    return c;
  }
};

}  // namespace vzr::h264
