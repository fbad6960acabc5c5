// The luma interpolation filter (1, -5, 20, 20, -5, 1) of 8.4.2.2.1, on rows of 8 or 16 samples.
#pragma once

#include "common/simd/simd.h"

namespace vzr::h264 {

// The inputs of a filter, oldest first.
template <class Row>
struct six_rows {
  Row rows[6] = {};

  VZR_INLINE void push(Row newest) {
    VZR_UNROLL
    for (int i = 0; i < 5; ++i) rows[i] = rows[i + 1];
    rows[5] = newest;
  }
};

// Unrounded: -2550 to 10710.
template <int N>
VZR_INLINE simd::vec<i16, N> six_tap(const simd::vec<u8, N> (&v)[6]) {
  return simd::mirrored_taps<-5, 20>(v);
}

// The inputs for filtering between each sample at `src` and the one to its right. Moves `src` to the next row.
template <class Row>
VZR_INLINE six_rows<Row> taps_along(const u8*& src, isize stride) {
  six_rows<Row> taps = {{Row::load(src - 2), Row::load(src - 1), Row::zero(), Row::load(src + 1), Row::load(src + 2),
                         Row::load(src + 3)}};
  taps.rows[2] = simd::load_and_step<Row::lanes>(src, stride);
  return taps;
}

// Between each row, from `src` down, and the one below it.
template <class Row>
class column_filter {
 public:
  VZR_INLINE column_filter(const u8* src, isize stride) : src_(src - 2 * stride), stride_(stride) {
    VZR_UNROLL
    for (int i = 0; i < 5; ++i) fetch();
  }

  VZR_INLINE auto next() {
    fetch();
    return six_tap(window_.rows);
  }

  // The whole samples that the last result lies between.
  VZR_INLINE Row before() const { return window_.rows[2]; }
  VZR_INLINE Row after() const { return window_.rows[3]; }

 private:
  VZR_INLINE void fetch() { window_.push(simd::load_and_step<Row::lanes>(src_, stride_)); }

  const u8* src_;
  isize stride_;
  six_rows<Row> window_;
};

// The inputs for filtering along a row of sums, which `next` continues 8 lanes further on.
VZR_INLINE six_rows<simd::i16x8> shifted_sums(simd::i16x8 sums, simd::i16x8 next) {
  using simd::extract;
  return {{sums, extract<1>(sums, next), extract<2>(sums, next), extract<3>(sums, next), extract<4>(sums, next),
           extract<5>(sums, next)}};
}

VZR_INLINE six_rows<simd::i16x16> side_by_side(const six_rows<simd::i16x8>& left, const six_rows<simd::i16x8>& right) {
  six_rows<simd::i16x16> both;
  VZR_UNROLL
  for (int i = 0; i < 6; ++i) both.rows[i] = {left.rows[i], right.rows[i]};
  return both;
}

template <int N>
VZR_INLINE simd::vec<u8, N> half_sample(simd::vec<i16, N> sum) {
  return simd::round_pack_u8<5>(sum);
}

// The second pass, without leaving 16 bits: (a - 5 b + 20 c) / 16 is ((a - b) / 4 - b + c) / 4 + c, and the one sum
// that can saturate does so only where the sample clips anyway.
template <int N>
VZR_INLINE simd::vec<u8, N> centre_sample(const simd::vec<i16, N> (&sums)[6]) {
  const auto a = sums[0] + sums[5], b = sums[1] + sums[4], c = sums[2] + sums[3];
  return simd::round_pack_u8<6>(c + (simd::add_sat((a - b) >> 2, c - b) >> 2));
}

}  // namespace vzr::h264
