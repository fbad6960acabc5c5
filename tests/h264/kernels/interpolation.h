// 8.4.2.2, one sample at a time.
#pragma once

#include "canvas.h"

namespace vzr::h264 {

// At a position in half samples.
inline int half_grid_sample(const canvas& ref, int x, int y) {
  static constexpr int taps[2][6] = {{0, 0, 32, 0, 0, 0}, {1, -5, 20, 20, -5, 1}};
  int sum = 0;
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 6; ++i) sum += taps[x & 1][i] * taps[y & 1][j] * ref((x >> 1) + i - 2, (y >> 1) + j - 2);
  }
  return clip_u8((sum + 512) >> 10);
}

// At a position in quarter samples.
inline int luma_sample(const canvas& ref, int x, int y) {
  int x0 = x >> 1, x1 = (x + 1) >> 1;
  const int y0 = y >> 1, y1 = (y + 1) >> 1;
  if ((x & y & 1) && (x0 + y0) % 2 == 0) std::swap(x0, x1);  // the diagonal that avoids whole and centre samples
  return (half_grid_sample(ref, x0, y0) + half_grid_sample(ref, x1, y1) + 1) >> 1;
}

// At a position in eighth samples.
inline int chroma_sample(const canvas& ref, int x, int y) {
  const auto along = [&](int row) { return (8 - (x & 7)) * ref(x >> 3, row) + (x & 7) * ref((x >> 3) + 1, row); };
  return ((8 - (y & 7)) * along(y >> 3) + (y & 7) * along((y >> 3) + 1) + 32) >> 6;
}

}  // namespace vzr::h264
