/*
 * Computes each sample from its position, component and picture index, so the same arguments give
 * the same picture. Chroma is evaluated at every second luma position, which keeps the regions
 * aligned across the planes.
 */
#include "support/footage.h"

#include <cmath>

#include "support/random.h"

namespace vzr::test {
namespace {

// Falls from 80 at phase 0 to 0 at half a period, then climbs again. The texture's sum thus stays
// within 20 to 220.
int triangle(int phase, int period) { return std::abs(phase % period - period / 2) * 160 / period; }

// `x` and `y` are luma coordinates.
int sample_at(int x, int y, int width, int height, int component, int index, random_source& noise) {
  if (y < height / 4) return 90 + 30 * component;
  if (x >= width * 3 / 4 && y >= height * 3 / 4) return noise.between(40, 215);
  if (x < width / 3) {
    const int shift = y / 8 % 2 ? index : 1000 - index;
    return ((x + 2 * shift) / 10 + y / 12 + component) % 2 ? 235 : 20;
  }
  // Each picture pans by 5/4 of a sample across and 2/4 down.
  const int u = 4 * x + 5 * index, v = 4 * y + 2 * index;
  return 20 + triangle(u, 92) + triangle(v, 140) + triangle(u + v + 16 * component, 52) / 2;
}

}  // namespace

host::packed_picture footage(int width, int height, int index) {
  host::packed_picture picture(width, height);
  const kcmn_picture view = picture.view();
  random_source noise(index);
  for (int c = 0; c < 3; ++c) {
    const int step = c ? 2 : 1;
    for (int y = 0; y * step < height; ++y) {
      u8* const row = view.plane[c] + usize{view.stride[c]} * y;
      for (int x = 0; x * step < width; ++x) row[x] = sample_at(x * step, y * step, width, height, c, index, noise);
    }
  }
  return picture;
}

}  // namespace vzr::test
