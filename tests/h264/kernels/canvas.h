// A square of samples for a kernel to work in, with room around the block under test.
#pragma once

#include <array>
#include <random>

#include "common/base.h"

namespace vzr::h264 {

class dice {
 public:
  int operator()(int low, int high) { return low + static_cast<int>(engine_() % (high - low + 1)); }

 private:
  std::mt19937 engine_{264};
};

struct canvas {
  static constexpr int stride = 48, margin = 16;
  std::array<u8, stride * stride> samples;

  u8* at(int x = 0, int y = 0) { return &samples[(margin + y) * stride + margin + x]; }
  int operator()(int x, int y) const { return samples[(margin + y) * stride + margin + x]; }
  bool operator==(const canvas&) const = default;

  // Noise, or only black and white, which drives filters to their extremes.
  static canvas noise(dice& roll) {
    canvas c;
    const bool extremes = roll(0, 1);
    for (u8& sample : c.samples) sample = extremes ? 255 * roll(0, 1) : roll(0, 255);
    return c;
  }
};

}  // namespace vzr::h264
