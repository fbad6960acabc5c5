// The vector layer. Kernels are written once over it; no intrinsic and no architecture test stands outside this folder.
//
// vec<T, N> is half a register, a register or a pair of them, so that one template serves rows of 8 and of 16 samples.
// Bytes widen to i16 and i16 to i32. Within the ranges stated here both back ends give the same bits.
// vec.h has the operators, comparisons and shuffles. The back ends, neon.h and sse.h, have:
//
//   low(v), high(v), combine(lo, hi)     halves
//   zip(a, b)                            a0 b0 a1 b1 ... of two halves of u8 or i16, in a whole register
//   transpose_halves(rows)               of the two 4x4 blocks that four i16x8 hold side by side
//   min, max, abs, add_sat, sub_sat      lane-wise; abs leaves the most negative value as it is
//   add_sat, sub_sat(samples, delta)     also of u8x16 and i8x16; a subtracted delta is not -128
//   avg_up(a, b), avg_down(a, b)         (a + b + 1) >> 1 and (a + b) >> 1 without overflow; unsigned, avg_up also i8
//   half_difference(a, b)                (a - b) >> 1 of u8 lanes, as i8
//   abs_diff(a, b)                       |a - b|
//   select(mask, a, b)                   mask ? a : b, for the mask of a comparison
//   round_shift<S>(v)                    (v + (1 << (S - 1))) >> S, without overflow; i16 and i32
//   mul_q15(a, b)                        (a * b + (1 << 14)) >> 15; not both -32768
//   mul_q7<F>(v)                         (v * F + 64) >> 7 of i8x16, for F from -127 to 127
//   mul_high<F>(v)                       (v * F) >> 16, for F from -32767 to 32767
//   lookup(table, index)                 table[index] for indexes below 16, 0 from 128 on
//
//   widen(v)                             u8 or i8 to i16, i16 to i32
//   add_wide, sub_wide, mul_wide(a, b)   of widened u8 or i16 lanes; a sum of bytes may also be the first of the two
//   mla_wide, mls_wide(sum, a, b)        sum + a * b, sum - a * b
//   dot2(a, b, weight_pair)              a * wa + b * wb of bytes; this must fit i16
//   dot2<A, B>(a, b)                     a * A + b * B of bytes likewise, or of i16 lanes into i32
//   dot2_add(sum, a, b, ...)             the same, added to `sum`: the cheapest form of a filter on both back ends
//   mirrored_taps<A, B>(v)               the filter 1, A, B, B, A, 1 over six vectors of bytes; this must fit i16
//   factor_set<F...>                     up to 8 positive constants in one register, with mul<A>(a) and
//                                        dot2<A, B>(a, b) of i16 lanes; one of A and B may be negated
//
//   load_and_step<N>(row, stride)        a row of 8 or 16 bytes; the pointer moves on by `stride` at no cost
//   store_and_step(row, stride, v)       likewise; store_lane_and_step<I> stores one lane of 2, 4 or 8 bytes
//
//   pack_u8, pack_i8, pack_i16(v)        narrow with saturation
//   shift_pack_u8, shift_pack_i8<S>      >> S, then pack; also shift_pack_i16
//   round_pack_u8, round_pack_i8<S>      round_shift<S>, then pack
//   round_pack_i16<S>                    likewise; v + (1 << (S - 1)) must fit i32
//   shift_truncate_i16<S>                the low 16 bits of v >> S
//   round_truncate_i16<S>                the low 16 bits of round_shift<S>(v); v + (1 << (S - 1)) must fit i32
//
//   any(v)                               whether any bit is set
//   lane_bits(mask)                      bit i is lane i of a mask of 16 bytes
//   sum_lanes(v), add_neighbours(v)      the sum of all lanes; the widened sums of lanes 2i and 2i + 1
//   dot_neighbours(a, b)                 add_neighbours of the products of i16 lanes; not all four -32768
//   sad_accumulator                      add(a, b) sums |a - b| over rows of bytes, up to 128 rows; total()
//   spin_pause()                         one turn of a busy wait
//   prefetch_for_write(address)          asks for the cache line, ready to be written; never faults
#pragma once

#if defined(__aarch64__)
#include "common/simd/neon.h"
#else
#include "common/simd/sse.h"
#endif

namespace vzr::simd {

// ---- The back ends' lane-wise operations on pairs ----

#define VZR_SIMD_ON_PAIRS(name)                                                 \
  template <class T, int N, class... Rest>                                      \
  requires is_pair<T, N> VZR_INLINE vec<T, N> name(vec<T, N> v, Rest... rest) { \
    return {name(v.lo, rest.lo...), name(v.hi, rest.hi...)};                    \
  }

VZR_SIMD_ON_PAIRS(min)
VZR_SIMD_ON_PAIRS(max)
VZR_SIMD_ON_PAIRS(abs)
VZR_SIMD_ON_PAIRS(add_sat)
VZR_SIMD_ON_PAIRS(sub_sat)
VZR_SIMD_ON_PAIRS(abs_diff)
VZR_SIMD_ON_PAIRS(select)
VZR_SIMD_ON_PAIRS(mul_q15)

#undef VZR_SIMD_ON_PAIRS

template <int Shift, class T, int N>
requires is_pair<T, N> VZR_INLINE vec<T, N> round_shift(vec<T, N> v) {
  return {round_shift<Shift>(v.lo), round_shift<Shift>(v.hi)};
}

template <class T, int N>
requires is_full<T, N> VZR_INLINE vec<T, 2 * N> combine(vec<T, N> lo, vec<T, N> hi) { return {lo, hi}; }

// ---- Composed operations ----

template <class V>
VZR_INLINE V clamp(V v, V lowest, V highest) {
  return min(max(v, lowest), highest);
}

// -v where the mask is set.
template <class V>
VZR_INLINE V negate_where(V mask, V v) {
  return (v ^ mask) - mask;
}

template <int A, int B, int N>
VZR_INLINE vec<i16, N> dot2(vec<u8, N> a, vec<u8, N> b) {
  return dot2(a, b, constant_weights<A, B>());
}

template <int A, int B, int N>
VZR_INLINE vec<i16, N> dot2_add(vec<i16, N> sum, vec<u8, N> a, vec<u8, N> b) {
  return dot2_add(sum, a, b, constant_weights<A, B>());
}

// ---- Rows narrower than a register ----

// 2, 4 or 8 bytes as one lane.
template <int Width>
using narrow_row = std::conditional_t<Width == 2, u16, std::conditional_t<Width == 4, u32, u64>>;

// `Rows` rows of `Width` (2, 4 or 8) bytes side by side, in the smallest vector that holds them. Spare lanes are zero.
template <int Width, int Rows = 1>
VZR_INLINE auto load_rows(const u8* src, isize stride = 0) {
  static_assert(Width * Rows <= 16);
  if constexpr (Width == 8 && Rows == 1) {
    return u8x8::load(src);
  } else {
    using rows = vec<narrow_row<Width>, (Width * Rows <= 8 ? 8 : 16) / Width>;
    rows v = {typename rows::native{load_unaligned<narrow_row<Width>>(src)}};
    VZR_UNROLL
    for (int y = 1; y < Rows; ++y) v.raw[y] = load_unaligned<narrow_row<Width>>(src + y * stride);
    return as<u8>(v);
  }
}

template <int Width, int Rows = 1, int N>
VZR_INLINE void store_rows(u8* dst, isize stride, vec<u8, N> v) {
  static_assert(Width * Rows <= N);
  VZR_UNROLL
  for (int y = 0; y < Rows; ++y) store_unaligned<narrow_row<Width>>(dst + y * stride, as<narrow_row<Width>>(v).raw[y]);
}

// ---- Transposes ----

// One round of a transpose: interleaves row i with row i + Rows / 2. Over Rows x L lanes, log2(Rows) rounds leave the
// columns in order, L / Rows of them to a register; log2(L) more rounds bring the rows back.
template <int Rounds, class V, int Rows>
VZR_INLINE void interleave_rows(V (&rows)[Rows]) {
  VZR_UNROLL
  for (int round = 0; round < Rounds; ++round) {
    V zipped[Rows];
    VZR_UNROLL
    for (int i = 0; i < Rows / 2; ++i) {
      zipped[2 * i] = zip_lo(rows[i], rows[i + Rows / 2]);
      zipped[2 * i + 1] = zip_hi(rows[i], rows[i + Rows / 2]);
    }
    VZR_UNROLL
    for (int i = 0; i < Rows; ++i) rows[i] = zipped[i];
  }
}

// A square block: 8 x i16x8, 4 x i32x4, 16 x u8x16, 4 x i16x4 or 8 x u8x8.
template <class T, int N>
VZR_INLINE void transpose(vec<T, N> (&rows)[N]) {
  interleave_rows<floor_log2(N)>(rows);
}

// For filtering a vertical edge: the 8 columns of 16 rows, as one vector each. Rows 0 to 7 begin at `upper` and rows 8
// to 15 at `lower`, which may lie in another plane.
VZR_INLINE void load_columns(u8x16 (&columns)[8], const u8* upper, const u8* lower, isize stride) {
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) columns[y] = zip(load_and_step<8>(upper, stride), load_and_step<8>(lower, stride));
  interleave_rows<3>(columns);
}

// The same for 4 columns.
VZR_INLINE void load_columns(u8x16 (&columns)[4], const u8* upper, const u8* lower, isize stride) {
  const auto row_pair = [=](int y) VZR_INLINE_LAMBDA {
    return zip(load_rows<4>(upper + y * stride), load_rows<4>(lower + y * stride));
  };
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) columns[y] = zip_lo(row_pair(y), row_pair(y + 4));
  interleave_rows<2>(columns);
}

// Each lane is a row.
template <int First = 0, class T, int N>
VZR_INLINE void store_lanes_and_step(u8*& row, isize stride, vec<T, N> v) {
  store_lane_and_step<First>(row, stride, v);
  if constexpr (First + 1 < N) store_lanes_and_step<First + 1>(row, stride, v);
}

// Stores 2, 4 or 8 such columns back.
template <int Width>
VZR_INLINE void store_columns(u8* upper, u8* lower, isize stride, const u8x16 (&columns)[Width]) {
  u8x16 rows[Width];
  VZR_UNROLL
  for (int i = 0; i < Width; ++i) rows[i] = columns[i];
  interleave_rows<floor_log2(Width)>(rows);
  VZR_UNROLL
  for (int i = 0; i < Width; ++i)
    store_lanes_and_step(i < Width / 2 ? upper : lower, stride, as<narrow_row<Width>>(rows[i]));
}

}  // namespace vzr::simd
