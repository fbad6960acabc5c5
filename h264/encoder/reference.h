// The reference picture's luma at every half-sample phase. Any quarter sample is then the mean of two stored ones
// (8.4.2.2.1), and a search never filters.
#pragma once

#include "common/frmbuf.h"
#include "common/motion_vector.h"
#include "common/sad.h"

namespace vzr::h264::encoder {

class reference_luma {
 public:
  // How far outside the picture a block may reach.
  static constexpr int margin = 16;

  status allocate(const plane& geometry);

  // `luma` has its border, and stays as it is while it serves.
  void interpolate(const plane& luma);

  const plane& whole() const { return whole_; }

  // The block at sample (x, y), moved by `mv` quarter samples, against one of stride 16.
  template <int Width, int Height>
  VZR_INLINE int sad_at(const u8* source, int x, int y, motion_vector mv) const {
    const auto [first, second] = locate(x, y, mv);
    if (first == second) return sad<Width, Height>(source, mb_size, first, whole_.stride);
    simd::sad_accumulator sum;
    VZR_UNROLL
    for (int row = 0; row < Height; row += 16 / Width) {
      sum.add(mean<Width>(first, second, row), load<Width>(source + row * mb_size, mb_size));
    }
    return sum.total();
  }

  template <int Width>
  VZR_INLINE void predict(u8* dst, isize stride, int height, int x, int y, motion_vector mv) const {
    const auto [first, second] = locate(x, y, mv);
    for (int row = 0; row < height; row += 16 / Width) {
      if constexpr (Width == 16) {
        mean<Width>(first, second, row).store(dst + row * stride);
      } else {
        simd::store_rows<8, 2>(dst + row * stride, stride, mean<Width>(first, second, row));
      }
    }
  }

 private:
  struct sample_pair {
    const u8 *first, *second;
  };

  VZR_INLINE sample_pair locate(int x, int y, motion_vector mv) const {
    const sample_pair& origins = origins_[mv.y & 3][mv.x & 3];
    const isize offset = (y + (mv.y >> 2)) * whole_.stride + x + (mv.x >> 2);
    return {origins.first + offset, origins.second + offset};
  }

  // One row of 16 samples or two of 8.
  template <int Width>
  static VZR_INLINE simd::u8x16 load(const u8* from, isize stride) {
    if constexpr (Width == 16) {
      return simd::u8x16::load(from);
    } else {
      return simd::load_rows<8, 2>(from, stride);
    }
  }

  template <int Width>
  VZR_INLINE simd::u8x16 mean(const u8* first, const u8* second, int row) const {
    const isize stride = whole_.stride;
    return simd::avg_up(load<Width>(first + row * stride, stride), load<Width>(second + row * stride, stride));
  }

  plane whole_;
  buffer<u8> halves_;  // three planes of the same stride
  sample_pair origins_[4][4];
};

}  // namespace vzr::h264::encoder
