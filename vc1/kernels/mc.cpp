/*
 * Predicts blocks from a reference at quarter-sample vectors, with four-tap bicubic filters or
 * bilinear interpolation. The entry points split a vector into whole samples, which move the
 * source pointer, and a fraction of 0 to 3 per axis, which picks a copy, a filter along one axis
 * or one along both. Every path ends in store_row, which overwrites the destination or averages
 * with it, so two predictions are merged by a put followed by an average.
 */
#include "vc1/kernels/mc.h"

#include "common/simd/simd.h"

namespace vzr::vc1 {
namespace {

using namespace simd;

template <mc_store Store, int Size>
VZR_INLINE void store_row(u8* dst, vec<u8, Size> row) {
  if constexpr (Store == mc_store::average) row = avg_up(row, vec<u8, Size>::load(dst));
  row.store(dst);
}

template <int Size, mc_store Store>
VZR_INLINE void copy_block(u8* dst, const u8* src, isize stride) {
  VZR_UNROLL
  for (int y = 0; y < Size; ++y) store_row<Store>(dst + y * stride, vec<u8, Size>::load(src + y * stride));
}

VZR_INLINE const u8* displace(const u8* ref, isize stride, motion_vector mv) {
  // The shifts round down, which matches the fraction taken with & 3: a component of -3 is one
  // sample back plus phase 1.
  return ref + (mv.y >> 2) * stride + (mv.x >> 2);
}

// ---- Bicubic ----

// The magnitudes of the taps, by phase; the outer two are negative. The half-sample filter is scaled by 4, which gives
// the same results and lets one kernel serve all phases.
constexpr u8 bicubic_taps[4][4] = {{}, {4, 53, 18, 3}, {4, 36, 36, 4}, {3, 18, 53, 4}};

// Keeps the signs of the taps in the types and their magnitudes in the weights. The taps of every
// phase sum to 64, and the sum lies between -8 * 255 and 72 * 255 before the bias, so it fits 16
// bits.
class bicubic_filter {
 public:
  VZR_INLINE bicubic_filter(int phase, int bias)
      : before_(bicubic_taps[phase][0], bicubic_taps[phase][1]),
        after_(bicubic_taps[phase][2], bicubic_taps[phase][3]),
        bias_(static_cast<i16>(bias)) {}

  template <int N>
  VZR_INLINE vec<i16, N> operator()(vec<u8, N> a, vec<u8, N> b, vec<u8, N> c, vec<u8, N> d) const {
    return dot2_add(dot2_add(vec<i16, N>::splat(bias_), a, b, before_), c, d, after_);
  }

 private:
  weight_pair<-1, 1> before_;
  weight_pair<1, -1> after_;
  i16 bias_;
};

template <int Size, mc_store Store>
VZR_INLINE void bicubic_horizontal(u8* dst, const u8* src, isize stride, int phase, int rounding) {
  using row = vec<u8, Size>;
  // The rounding flag works in opposite directions on the two axes: it lowers the bias from 32 to
  // 31 here and raises it from 31 to 32 in the vertical filter.
  const bicubic_filter filter(phase, 32 - rounding);
#pragma GCC unroll 8
  for (int y = 0; y < Size; ++y, dst += stride, src += stride) {
    const auto sum = filter(row::load(src - 1), row::load(src), row::load(src + 1), row::load(src + 2));
    store_row<Store>(dst, shift_pack_u8<6>(sum));
  }
}

template <int Size, mc_store Store>
VZR_INLINE void bicubic_vertical(u8* dst, const u8* src, isize stride, int phase, int rounding) {
  using row = vec<u8, Size>;
  const bicubic_filter filter(phase, 31 + rounding);
  // Three rows are carried from line to line, so each step loads just the one new row.
  row a = row::load(src - stride), b = row::load(src), c = row::load(src + stride);
  src += 2 * stride;
#pragma GCC unroll 8
  for (int y = 0; y < Size; ++y, dst += stride, src += stride) {
    const row d = row::load(src);
    store_row<Store>(dst, shift_pack_u8<6>(filter(a, b, c, d)));
    a = b, b = c, c = d;
  }
}

// The horizontal stage over the 16-bit results of the vertical one, for the eight samples that begin at lane 1 of `lo`.
template <bool HalfX>
VZR_INLINE i16x8 second_stage(i16x8 lo, i16x8 hi, const i16x8 (&taps)[4], i16x8 bias) {
  const i16x8 b = extract<1>(lo, hi), c = extract<2>(lo, hi), d = extract<3>(lo, hi);
  if constexpr (HalfX) {
    // The half-sample taps divided by 4 are -1, 9, 9, -1, so the outer two need no multiplication.
    return bias - (lo + d) + (b + c) * taps[1];
  } else {
    return bias - lo * taps[0] + b * taps[1] + c * taps[2] - d * taps[3];
  }
}

// The first stage works on samples less 128, which is what keeps the sums of the second within 16 bits.
template <int Size, mc_store Store, bool HalfX>
VZR_NOINLINE void bicubic_2d(u8* dst, const u8* src, isize stride, int phase_x, int phase_y, int rounding) {
  // The two shifts together must undo the gain of both stages. It is 64 * 64 = 2^12 in general, so
  // 5 + 7 bits; with the half-sample taps divided by 4 it is 64 * 16 = 2^10, so 3 + 7.
  constexpr int shift = HalfX ? 3 : 5;
  // Since the taps sum to 64, taking 128 * 64 from the bias equals taking 128 from every sample.
  // The rest is the usual rounding term, one less unless the rounding flag is set.
  const bicubic_filter vertical(phase_y, (1 << (shift - 1)) - 1 + rounding - 128 * 64);
  i16x8 taps[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) taps[i] = i16x8::splat(HalfX ? bicubic_taps[phase_x][i] / 4 : bicubic_taps[phase_x][i]);
  const i16x8 bias = i16x8::splat(static_cast<i16>(64 - rounding));

  struct source_row {
    u8x16 left;
    u8x8 right;  // for Size 16
  };
  // The left part holds samples -1 to 14. For Size 16 the right part goes on with 15 to 22, so the
  // second stage finds one neighbour before and two behind every sample.
  const auto load = [](const u8* at) { return source_row{u8x16::load(at - 1), u8x8::load(at + Size - 1)}; };
  source_row a = load(src - stride), b = load(src), c = load(src + stride);
  src += 2 * stride;
#pragma GCC unroll 4
  for (int y = 0; y < Size; ++y, dst += stride, src += stride) {
    const source_row d = load(src);
    const i16x16 left = vertical(a.left, b.left, c.left, d.left) >> shift;
    const i16x8 first = second_stage<HalfX>(left.lo, left.hi, taps, bias);
    if constexpr (Size == 8) {
      // The result is still 128 too low, because both stages pass a constant through unchanged.
      // Packing with signed saturation and then flipping the top bit adds the 128 back, which
      // amounts to clamping to 0 to 255.
      store_row<Store>(dst, as<u8>(shift_pack_i8<7>(first)) ^ 128);
    } else {
      const i16x8 right = vertical(a.right, b.right, c.right, d.right) >> shift;
      // Starts from the upper half of the left part, samples 7 to 14, so that lane 1 is sample 8.
      const i16x8 second = second_stage<HalfX>(left.hi, right, taps, bias);
      store_row<Store>(dst, as<u8>(shift_pack_i8<7>(combine(first, second))) ^ 128);
    }
    a = b, b = c, c = d;
  }
}

// ---- Bilinear ----

template <int Size, mc_store Store>
VZR_INLINE void bilinear_1d(u8* dst, const u8* src, isize stride, isize step, int phase, int rounding) {
  using row = vec<u8, Size>;
  const weight_pair<> weights(4 - phase, phase);
  // For samples 10 and 20 at phase 1 the sum is 50: a bias of 2 gives 52 >> 2 = 13, and with the
  // rounding flag 51 >> 2 = 12.
  const auto bias = vec<i16, Size>::splat(static_cast<i16>(2 - rounding));
  VZR_UNROLL
  for (int y = 0; y < Size; ++y) {
    const auto sum = dot2_add(bias, row::load(src + y * stride), row::load(src + step + y * stride), weights);
    store_row<Store>(dst + y * stride, shift_pack_u8<2>(sum));
  }
}

template <int Size, mc_store Store>
VZR_INLINE void bilinear_2d(u8* dst, const u8* src, isize stride, int dx, int dy, int rounding) {
  using row = vec<u8, Size>;
  // The four weights are products of the distances on both axes and sum to 16, hence the final
  // shift by 4. The largest sum, 16 * 255 + 8, is far within 16 bits.
  const weight_pair<> upper((4 - dx) * (4 - dy), dx * (4 - dy)), lower((4 - dx) * dy, dx * dy);
  const auto bias = vec<i16, Size>::splat(static_cast<i16>(8 - rounding));
  row a = row::load(src), b = row::load(src + 1);
#pragma GCC unroll 8
  for (int y = 0; y < Size; ++y, dst += stride) {
    src += stride;
    const row c = row::load(src), d = row::load(src + 1);
    store_row<Store>(dst, shift_pack_u8<4>(dot2_add(dot2_add(bias, a, b, upper), c, d, lower)));
    // The lower row of this line is the upper row of the next.
    a = c, b = d;
  }
}

template <int Size, mc_store Store, int Planes>
VZR_INLINE void bilinear(u8* dst, const u8* ref, isize stride, isize plane_offset, motion_vector mv, int rounding) {
  const u8* const src = displace(ref, stride, mv);
  const int dx = mv.x & 3, dy = mv.y & 3;
  if ((dx | dy) == 0) {
    for (int i = 0; i < Planes; ++i) copy_block<Size, Store>(dst + i * plane_offset, src + i * plane_offset, stride);
  } else if (dx == 0 || dy == 0) {
    // Just one of the two fractions is non-zero here, so dx | dy is the phase, and the step leads
    // to the neighbour along that axis.
    const isize step = dx ? 1 : stride;
    for (int i = 0; i < Planes; ++i) {
      bilinear_1d<Size, Store>(dst + i * plane_offset, src + i * plane_offset, stride, step, dx | dy, rounding);
    }
  } else {
    for (int i = 0; i < Planes; ++i) {
      bilinear_2d<Size, Store>(dst + i * plane_offset, src + i * plane_offset, stride, dx, dy, rounding);
    }
  }
}

}  // namespace

template <int Size, mc_store Store>
void mc_bicubic(u8* dst, const u8* ref, isize stride, motion_vector mv, int rounding) {
  const u8* const src = displace(ref, stride, mv);
  const int dx = mv.x & 3, dy = mv.y & 3;
  if ((dx | dy) == 0) return copy_block<Size, Store>(dst, src, stride);
  if (dy == 0) return bicubic_horizontal<Size, Store>(dst, src, stride, dx, rounding);
  if (dx == 0) return bicubic_vertical<Size, Store>(dst, src, stride, dy, rounding);
  // A horizontal half-sample phase has its own, cheaper second stage. The vertical phase needs no
  // such case.
  if (dx == 2) return bicubic_2d<Size, Store, true>(dst, src, stride, dx, dy, rounding);
  bicubic_2d<Size, Store, false>(dst, src, stride, dx, dy, rounding);
}

template <mc_store Store>
void mc_bilinear(u8* dst, const u8* ref, isize stride, motion_vector mv, int rounding) {
  bilinear<16, Store, 1>(dst, ref, stride, 0, mv, rounding);
}

template <mc_store Store>
void mc_chroma(u8* dst, const u8* ref, isize stride, isize plane_offset, motion_vector mv, int rounding) {
  // One offset serves both pictures, so their chroma planes must lie equally far apart.
  bilinear<8, Store, 2>(dst, ref, stride, plane_offset, mv, rounding);
}

// The templates are defined here and not in the header, so other sources can link only against the
// combinations listed. A bicubic average exists for 16 x 16 alone.
template void mc_bicubic<8, mc_store::put>(u8*, const u8*, isize, motion_vector, int);
template void mc_bicubic<16, mc_store::put>(u8*, const u8*, isize, motion_vector, int);
template void mc_bicubic<16, mc_store::average>(u8*, const u8*, isize, motion_vector, int);
template void mc_bilinear<mc_store::put>(u8*, const u8*, isize, motion_vector, int);
template void mc_bilinear<mc_store::average>(u8*, const u8*, isize, motion_vector, int);
template void mc_chroma<mc_store::put>(u8*, const u8*, isize, isize, motion_vector, int);
template void mc_chroma<mc_store::average>(u8*, const u8*, isize, isize, motion_vector, int);

}  // namespace vzr::vc1
