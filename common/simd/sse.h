// The SSE4.2 back end. simd.h says what each operation does.
#pragma once

#include <nmmintrin.h>

#include "common/simd/vec.h"

namespace vzr::simd {

VZR_INLINE void spin_pause() { _mm_pause(); }

// PREFETCHW, which the compiler emits only for a wider target; x86-64 processors without it treat it as a no-op.
VZR_INLINE void prefetch_for_write(const void* address) {
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
}

namespace detail {

template <class T, int N>
VZR_INLINE __m128i m128(vec<T, N> v) {
  // A half vector sits in the low 64 bits; whatever is above them comes along, so a caller must
  // ignore or clear it.
  return reinterpret_cast<__m128i>(v.raw);
}

}  // namespace detail

using detail::m128;

// ---- Halves ----

template <class T, int N>
requires is_full<T, N> VZR_INLINE vec<T, N / 2> low(vec<T, N> v) { return {v.raw}; }
template <class T, int N>
requires is_full<T, N> VZR_INLINE vec<T, N / 2> high(vec<T, N> v) {
  return vec<T, N / 2>::from(_mm_shuffle_epi32(m128(v), _MM_SHUFFLE(3, 2, 3, 2)));
}
template <class T, int N>
requires is_half<T, N> VZR_INLINE vec<T, 2 * N> combine(vec<T, N> lo, vec<T, N> hi) {
  return vec<T, 2 * N>::from(_mm_unpacklo_epi64(m128(lo), m128(hi)));
}

// zip_lo interleaves whole registers even for half operands, so all 16 bytes of its raw result are
// valid and only the type has to change.
VZR_INLINE u8x16 zip(u8x8 a, u8x8 b) { return {zip_lo(a, b).raw}; }
VZR_INLINE i16x8 zip(i16x4 a, i16x4 b) { return {zip_lo(a, b).raw}; }

// Transposes the left and right 4x4 blocks separately: rows[i] ends up holding column i followed
// by column i + 4. After the 16-bit and 32-bit zips, left[0] holds columns 0 and 1, and right[0]
// columns 4 and 5.
VZR_INLINE void transpose_halves(i16x8 (&rows)[4]) {
  const i32x4 upper[2] = {as<i32>(zip_lo(rows[0], rows[1])), as<i32>(zip_hi(rows[0], rows[1]))};
  const i32x4 lower[2] = {as<i32>(zip_lo(rows[2], rows[3])), as<i32>(zip_hi(rows[2], rows[3]))};
  const u64x2 left[2] = {as<u64>(zip_lo(upper[0], lower[0])), as<u64>(zip_hi(upper[0], lower[0]))};
  const u64x2 right[2] = {as<u64>(zip_lo(upper[1], lower[1])), as<u64>(zip_hi(upper[1], lower[1]))};
  VZR_UNROLL
  for (int i = 0; i < 2; ++i) {
    rows[2 * i] = as<i16>(zip_lo(left[i], right[i]));
    rows[2 * i + 1] = as<i16>(zip_hi(left[i], right[i]));
  }
}

// ---- Walking down rows ----

template <int N>
requires is_single<u8, N> VZR_INLINE vec<u8, N> load_and_step(const u8*& row, isize stride) {
  // The exchange hands back the old pointer, so the access uses the current row and `row` is
  // already one stride on afterwards.
  return vec<u8, N>::load(std::exchange(row, row + stride));
}
template <int N>
requires is_single<u8, N> VZR_INLINE void store_and_step(u8*& row, isize stride, vec<u8, N> v) {
  v.store(std::exchange(row, row + stride));
}
template <int Lane, class T, int N>
requires is_single<T, N> VZR_INLINE void store_lane_and_step(u8*& row, isize stride, vec<T, N> v) {
  store_unaligned(std::exchange(row, row + stride), lane<Lane>(v));
}

// ---- Lane-wise ----

// The operation for half and whole registers of one lane type.
#define VZR_SSE_BINARY(name, T, intrinsic)                                       \
  template <int N>                                                               \
  requires is_single<T, N> VZR_INLINE vec<T, N> name(vec<T, N> a, vec<T, N> b) { \
    return vec<T, N>::from(intrinsic(m128(a), m128(b)));                         \
  }

VZR_SSE_BINARY(min, u8, _mm_min_epu8)
VZR_SSE_BINARY(min, i8, _mm_min_epi8)
VZR_SSE_BINARY(min, u16, _mm_min_epu16)
VZR_SSE_BINARY(min, i16, _mm_min_epi16)
VZR_SSE_BINARY(min, i32, _mm_min_epi32)
VZR_SSE_BINARY(max, u8, _mm_max_epu8)
VZR_SSE_BINARY(max, i8, _mm_max_epi8)
VZR_SSE_BINARY(max, u16, _mm_max_epu16)
VZR_SSE_BINARY(max, i16, _mm_max_epi16)
VZR_SSE_BINARY(max, i32, _mm_max_epi32)
VZR_SSE_BINARY(add_sat, u8, _mm_adds_epu8)
VZR_SSE_BINARY(add_sat, i8, _mm_adds_epi8)
VZR_SSE_BINARY(add_sat, u16, _mm_adds_epu16)
VZR_SSE_BINARY(add_sat, i16, _mm_adds_epi16)
VZR_SSE_BINARY(sub_sat, u8, _mm_subs_epu8)
VZR_SSE_BINARY(sub_sat, i8, _mm_subs_epi8)
VZR_SSE_BINARY(sub_sat, u16, _mm_subs_epu16)
VZR_SSE_BINARY(sub_sat, i16, _mm_subs_epi16)
VZR_SSE_BINARY(avg_up, u8, _mm_avg_epu8)
VZR_SSE_BINARY(avg_up, u16, _mm_avg_epu16)
VZR_SSE_BINARY(mul_q15, i16, _mm_mulhrs_epi16)

#undef VZR_SSE_BINARY

VZR_INLINE u8x16 add_sat(u8x16 samples, i8x16 delta) { return as<u8>(add_sat(as<i8>(samples ^ 128), delta)) ^ 128; }
// Flipping the top bit maps 0..255 onto -128..127, so signed saturation clamps at the sample
// range. For 250 minus -10: 122 + 10 saturates to 127, which flips back to 255.
VZR_INLINE u8x16 sub_sat(u8x16 samples, i8x16 delta) { return as<u8>(sub_sat(as<i8>(samples ^ 128), delta)) ^ 128; }

template <class T, int N>
requires is_single<T, N> VZR_INLINE vec<T, N> avg_down(vec<T, N> a, vec<T, N> b) {
  // avg_up rounds an odd sum up, and the low bit of a ^ b is set exactly when the sum is odd. For
  // 3 and 6: 5 - 1 = 4.
  return avg_up(a, b) - ((a ^ b) & 1);
}

// Exact for unsigned lanes. In signed lanes a difference beyond the type's maximum wraps: 30000
// and -30000 in i16 give -5536.
template <class T, int N>
requires is_single<T, N> VZR_INLINE vec<T, N> abs_diff(vec<T, N> a, vec<T, N> b) { return max(a, b) - min(a, b); }

VZR_INLINE i8x16 avg_up(i8x16 a, i8x16 b) { return as<i8>(avg_up(as<u8>(a) ^ 0x80, as<u8>(b) ^ 0x80) ^ 0x80); }
// ~b is 255 - b, so the average is 128 + ((a - b) >> 1), and the flip takes the 128 away. For 10
// and 13: (10 + 242 + 1) >> 1 = 126, which becomes -2, rounded down. No 16-bit step is needed.
VZR_INLINE i8x16 half_difference(u8x16 a, u8x16 b) { return as<i8>(avg_up(a, ~b) ^ 0x80); }

// -128 has no positive counterpart and stays -128; the wider overloads treat their lowest value
// likewise.
VZR_INLINE i8x16 abs(i8x16 v) { return i8x16::from(_mm_abs_epi8(m128(v))); }
VZR_INLINE i16x8 abs(i16x8 v) { return i16x8::from(_mm_abs_epi16(m128(v))); }
VZR_INLINE i32x4 abs(i32x4 v) { return i32x4::from(_mm_abs_epi32(m128(v))); }

template <class T, int N>
requires is_single<T, N> VZR_INLINE vec<T, N> select(vec<T, N> mask, vec<T, N> a, vec<T, N> b) {
  // The blend looks at the top bit of each byte, not of each lane, so a mask lane must be all ones
  // or all zeros, as comparisons give. It takes its second operand where the bit is set, hence b
  // before a.
  return vec<T, N>::from(_mm_blendv_epi8(m128(b), m128(a), m128(mask)));
}

template <int Shift>
VZR_INLINE i16x8 round_shift(i16x8 v) {
  // The multiply computes (v * 2^(15 - Shift) + 2^14) >> 15 with a wide intermediate, which equals
  // (v + half) >> Shift without overflow. Shift must be 1 to 15: at 0 the factor would not fit a
  // signed lane.
  return mul_q15(v, i16x8::splat(1 << (15 - Shift)));
}
template <int Shift>
VZR_INLINE i32x4 round_shift(i32x4 v) {
  // Adding the half first could overflow.
  const i32x4 doubled = v >> (Shift - 1);
  // Halves the remaining value, rounding up. With Shift 3, 12 gives 3 - 1 = 2 and 11 gives 2 - 1 =
  // 1.
  return doubled - (doubled >> 1);
}

template <int Factor>
VZR_INLINE i8x16 mul_q7(i8x16 v) {
  // Zipping with zeros below makes each lane v * 256, so the Q15 product comes to (v * Factor +
  // 64) >> 7. For v = 100 and Factor = 3: 364 >> 7 = 2. The pack then saturates to i8.
  const auto product = [](i8x16 in_high_bytes) { return m128(mul_q15(as<i16>(in_high_bytes), i16x8::splat(Factor))); };
  return i8x16::from(_mm_packs_epi16(product(zip_lo(i8x16::zero(), v)), product(zip_hi(i8x16::zero(), v))));
}

template <int Factor>
VZR_INLINE i16x8 mul_high(i16x8 v) {
  return i16x8::from(_mm_mulhi_epi16(m128(v), _mm_set1_epi16(Factor)));
}

// An index byte with its top bit set yields 0; otherwise only its low four bits count, so 17 reads
// entry 1.
VZR_INLINE u8x16 lookup(u8x16 table, u8x16 index) { return u8x16::from(_mm_shuffle_epi8(m128(table), m128(index))); }

// ---- Widening ----

VZR_INLINE i16x8 widen(u8x8 v) { return i16x8::from(_mm_cvtepu8_epi16(m128(v))); }
VZR_INLINE i16x16 widen(u8x16 v) { return {widen(low(v)), i16x8::from(_mm_unpackhi_epi8(m128(v), __m128i{}))}; }
VZR_INLINE i16x8 widen(i8x8 v) { return i16x8::from(_mm_cvtepi8_epi16(m128(v))); }
VZR_INLINE i16x16 widen(i8x16 v) { return {widen(low(v)), widen(high(v))}; }
VZR_INLINE i32x4 widen(i16x4 v) { return i32x4::from(_mm_cvtepi16_epi32(m128(v))); }
VZR_INLINE i32x8 widen(i16x8 v) { return {widen(low(v)), widen(high(v))}; }

template <class T, int N>
VZR_INLINE auto add_wide(vec<T, N> a, vec<T, N> b) {
  return widen(a) + widen(b);
}
template <class T, int N>
VZR_INLINE auto sub_wide(vec<T, N> a, vec<T, N> b) {
  return widen(a) - widen(b);
}
template <int N>
VZR_INLINE vec<i16, N> add_wide(vec<i16, N> sum, vec<u8, N> b) {
  return sum + widen(b);
}
template <int N>
VZR_INLINE vec<i16, N> sub_wide(vec<i16, N> sum, vec<u8, N> b) {
  return sum - widen(b);
}

template <int N>
VZR_INLINE vec<i16, N> mul_wide(vec<u8, N> a, vec<u8, N> b) {
  // The product keeps its low 16 bits in a signed lane, so one above 32767 reads as negative: 255
  // * 255 gives -511.
  return widen(a) * widen(b);
}
VZR_INLINE i32x8 mul_wide(i16x8 a, i16x8 b) {
  // The low and high 16 bits of each product are computed apart; zipping them low first forms
  // little-endian 32-bit lanes, exact for any input.
  const i16x8 upper = i16x8::from(_mm_mulhi_epi16(m128(a), m128(b)));
  return {as<i32>(zip_lo(a * b, upper)), as<i32>(zip_hi(a * b, upper))};
}
VZR_INLINE i32x4 mul_wide(i16x4 a, i16x4 b) { return mul_wide(i16x8{a.raw}, i16x8{b.raw}).lo; }

template <class Sum, class T, int N>
VZR_INLINE Sum mla_wide(Sum sum, vec<T, N> a, vec<T, N> b) {
  return sum + mul_wide(a, b);
}
template <class Sum, class T, int N>
VZR_INLINE Sum mls_wide(Sum sum, vec<T, N> a, vec<T, N> b) {
  return sum - mul_wide(a, b);
}

// ---- Filters ----

template <int SignA, int SignB>
struct weight_pair {
  // Each 16-bit lane holds a's weight in the low byte and b's in the high byte, the order in which
  // zip_lo(a, b) lays out the samples. Weights 3 and -1 give 0xFF03.
  u16x8 both;

  VZR_INLINE weight_pair(int magnitude_a, int magnitude_b)
      : both(u16x8::splat(static_cast<u8>(SignA * magnitude_a) | static_cast<u8>(SignB * magnitude_b) << 8)) {}
};

template <int N, int SignA, int SignB>
VZR_INLINE vec<i16, N> dot2(vec<u8, N> a, vec<u8, N> b, const weight_pair<SignA, SignB>& weights) {
  // The first operand is read as unsigned and the second as signed, so samples and weights cannot
  // trade places. Each pair's sum saturates to i16; magnitudes adding up to at most 128 cannot
  // reach that limit, since 255 * 128 = 32640.
  const i16x8 lo = i16x8::from(_mm_maddubs_epi16(m128(zip_lo(a, b)), m128(weights.both)));
  if constexpr (N == 8) {
    return lo;
  } else {
    return {lo, i16x8::from(_mm_maddubs_epi16(m128(zip_hi(a, b)), m128(weights.both)))};
  }
}

template <int N, int SignA, int SignB>
VZR_INLINE vec<i16, N> dot2_add(vec<i16, N> sum, vec<u8, N> a, vec<u8, N> b, const weight_pair<SignA, SignB>& weights) {
  return sum + dot2(a, b, weights);
}

// Pairs of neighbours, whose zips serve again as the filter slides down a column.
template <int A, int B, int N>
VZR_INLINE vec<i16, N> mirrored_taps(const vec<u8, N> (&v)[6]) {
  // Applies the weights 1, A, B, B, A, 1. With A = -5 and B = 20, six samples of 100 give -400 +
  // 4000 - 400 = 3200. Each pair saturates on its own, but the additions between pairs wrap.
  return dot2(v[0], v[1], constant_weights<1, A>()) + dot2(v[2], v[3], constant_weights<B, B>()) +
         dot2(v[4], v[5], constant_weights<A, 1>());
}

template <int A, int B, int N>
VZR_INLINE vec<i32, N> dot2(vec<i16, N> a, vec<i16, N> b) {
  const __m128i weights = _mm_setr_epi16(A, B, A, B, A, B, A, B);
  // Products are summed in 32 bits, so unlike the byte version nothing saturates here. A and B
  // must fit i16.
  const i32x4 lo = i32x4::from(_mm_madd_epi16(m128(zip_lo(a, b)), weights));
  if constexpr (N == 4) {
    return lo;
  } else {
    return {lo, i32x4::from(_mm_madd_epi16(m128(zip_hi(a, b)), weights))};
  }
}

template <int A, int B, int N>
VZR_INLINE vec<i32, N> dot2_add(vec<i32, N> sum, vec<i16, N> a, vec<i16, N> b) {
  return sum + dot2<A, B>(a, b);
}

template <int... Factors>
struct factor_set {
  template <int A, int N>
  VZR_INLINE vec<i32, N> mul(vec<i16, N> a) const {
    // Pairs each lane with itself and gives the second copy weight 0, leaving a * A in 32 bits.
    // The `simd::` is required, because the member dot2 hides the free function.
    return simd::dot2<A, 0>(a, a);
  }
  template <int A, int B, int N>
  VZR_INLINE vec<i32, N> dot2(vec<i16, N> a, vec<i16, N> b) const {
    return simd::dot2<A, B>(a, b);
  }
};

// ---- Narrowing ----

VZR_INLINE u8x8 pack_u8(i16x8 v) { return u8x8::from(_mm_packus_epi16(m128(v), m128(v))); }
VZR_INLINE u8x16 pack_u8(i16x16 v) { return u8x16::from(_mm_packus_epi16(m128(v.lo), m128(v.hi))); }
VZR_INLINE i8x8 pack_i8(i16x8 v) { return i8x8::from(_mm_packs_epi16(m128(v), m128(v))); }
VZR_INLINE i8x16 pack_i8(i16x16 v) { return i8x16::from(_mm_packs_epi16(m128(v.lo), m128(v.hi))); }
VZR_INLINE i16x4 pack_i16(i32x4 v) { return i16x4::from(_mm_packs_epi32(m128(v), m128(v))); }
VZR_INLINE i16x8 pack_i16(i32x8 v) { return i16x8::from(_mm_packs_epi32(m128(v.lo), m128(v.hi))); }

template <int Shift, int N>
VZR_INLINE vec<u8, N> shift_pack_u8(vec<i16, N> v) {
  return pack_u8(v >> Shift);
}
template <int Shift>
VZR_INLINE u8x8 round_pack_u8(i16x8 v) {
  return pack_u8(round_shift<Shift>(v));
}
template <int Shift>
VZR_INLINE u8x16 round_pack_u8(i16x16 v) {
  return pack_u8(i16x16{round_shift<Shift>(v.lo), round_shift<Shift>(v.hi)});
}

template <int Shift, int N>
VZR_INLINE vec<i8, N> shift_pack_i8(vec<i16, N> v) {
  return pack_i8(v >> Shift);
}
template <int Shift>
VZR_INLINE i8x8 round_pack_i8(i16x8 v) {
  return pack_i8(round_shift<Shift>(v));
}
template <int Shift>
VZR_INLINE i8x16 round_pack_i8(i16x16 v) {
  return pack_i8(i16x16{round_shift<Shift>(v.lo), round_shift<Shift>(v.hi)});
}

template <int Shift, int N>
VZR_INLINE vec<i16, N> shift_pack_i16(vec<i32, N> v) {
  return pack_i16(v >> Shift);
}
template <int Shift, int N>
VZR_INLINE vec<i16, N> round_pack_i16(vec<i32, N> v) {
  // Adding the half can wrap for lanes close to the i32 maximum, which round_shift avoids. Shift
  // must be at least 1.
  return pack_i16((v + (1 << (Shift - 1))) >> Shift);
}
template <int Shift, int N>
VZR_INLINE vec<i16, N> shift_truncate_i16(vec<i32, N> v) {
  // Moves the wanted 16 bits to the top and sign-extends them back, so the saturating pack finds
  // every lane in range and the result wraps instead of clamping. With Shift 8, 0x01234567 becomes
  // 0x23456700 and then 0x2345.
  return pack_i16(v << (16 - Shift) >> 16);
}
template <int Shift, int N>
VZR_INLINE vec<i16, N> round_truncate_i16(vec<i32, N> v) {
  return shift_truncate_i16<Shift>(v + (1 << (Shift - 1)));
}

// ---- Across lanes ----

template <class T, int N>
requires is_single<T, N> VZR_INLINE bool any(vec<T, N> v) {
  if constexpr (is_half<T, N>) {
    // Reads just the low 64 bits, since stray bits above a half vector would otherwise count as
    // set lanes.
    return _mm_cvtsi128_si64(m128(v)) != 0;
  } else {
    return !_mm_testz_si128(m128(v), m128(v));
  }
}

// Bit i is the top bit of byte i, and the bits above 15 are zero.
VZR_INLINE u32 lane_bits(u8x16 mask) { return _mm_movemask_epi8(m128(mask)); }

// A pair sums to at most 510, so the multiply-add's saturation never takes effect.
VZR_INLINE i16x8 add_neighbours(u8x16 v) { return i16x8::from(_mm_maddubs_epi16(m128(v), _mm_set1_epi8(1))); }
VZR_INLINE i32x4 add_neighbours(i16x8 v) { return i32x4::from(_mm_madd_epi16(m128(v), _mm_set1_epi16(1))); }
VZR_INLINE i32x4 dot_neighbours(i16x8 a, i16x8 b) { return i32x4::from(_mm_madd_epi16(m128(a), m128(b))); }

class sad_accumulator {
 public:
  // The instruction yields one sum for each 8 bytes. The upper one would come from the meaningless
  // half of the registers, so it is cleared before total() adds both.
  VZR_INLINE void add(u8x8 a, u8x8 b) { sums_ += u64x2::from(_mm_move_epi64(_mm_sad_epu8(m128(a), m128(b)))); }
  VZR_INLINE void add(u8x16 a, u8x16 b) { sums_ += u64x2::from(_mm_sad_epu8(m128(a), m128(b))); }
  VZR_INLINE i32 total() const { return static_cast<i32>(lane<0>(sums_ + shuffle<1, 1>(sums_))); }

 private:
  u64x2 sums_ = u64x2::zero();
};

// The difference from zero is the byte itself, and reading the low sum alone leaves out the unused
// upper half.
VZR_INLINE i32 sum_lanes(u8x8 v) { return _mm_cvtsi128_si32(_mm_sad_epu8(m128(v), __m128i{})); }
VZR_INLINE i32 sum_lanes(u8x16 v) {
  sad_accumulator sum;
  sum.add(v, u8x16::zero());
  return sum.total();
}
VZR_INLINE i32 sum_lanes(i32x4 v) {
  // Adds the swapped halves, then the swapped neighbours: 1, 2, 3, 4 becomes 4, 6, 4, 6, and lane
  // 0 ends as 10.
  v += shuffle<2, 3, 0, 1>(v);
  return lane<0>(v + shuffle<1, 0, 3, 2>(v));
}
// The first step already adds in 32 bits, so the total cannot overflow i16.
VZR_INLINE i32 sum_lanes(i16x8 v) { return sum_lanes(add_neighbours(v)); }

}  // namespace vzr::simd
