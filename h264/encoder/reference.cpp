#include "h264/encoder/reference.h"

#include "h264/kernels/mc.h"

namespace vzr::h264::encoder {
namespace {

usize plane_size(const plane& geometry) { return (geometry.height + 2 * reference_luma::margin) * geometry.stride; }

}  // namespace

status reference_luma::allocate(const plane& geometry) { return halves_.allocate(3 * plane_size(geometry)); }

void reference_luma::interpolate(const plane& luma) {
  whole_ = luma;
  const isize stride = luma.stride;

  // Bit 0 of the index is the horizontal half-sample phase, bit 1 the vertical one.
  u8* planes[4] = {luma.origin};
  for (int i = 1; i < 4; ++i) planes[i] = halves_.data() + (i - 1) * plane_size(luma) + margin * (stride + 1);

  const mc_kernels& kernels = mc_for(blend::put, mb_size);
  constexpr int strip_height = 4 * mb_size;
  for (int y = -margin; y < luma.height + margin; y += strip_height) {
    const int rows = std::min(strip_height, luma.height + margin - y);
    for (int x = -margin; x < luma.width + margin; x += mb_size) {
      for (int i = 1; i < 4; ++i) {
        kernels.luma[luma_phase({2 * (i & 1), i & 2})](planes[i] + y * stride + x, stride, luma.at(x, y), stride, rows);
      }
    }
  }

  const auto half_sample = [&](int x, int y) { return planes[(x & 1) | (y & 1) << 1] + (y >> 1) * stride + (x >> 1); };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      int x0 = x >> 1, x1 = (x + 1) >> 1;
      // A diagonal phase takes the two neighbours that are neither whole nor centre samples.
      if ((x & y & 1) && x == y) std::swap(x0, x1);
      origins_[y][x] = {half_sample(x0, y >> 1), half_sample(x1, (y + 1) >> 1)};
    }
  }
}

}  // namespace vzr::h264::encoder
