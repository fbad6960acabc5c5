// The Advanced SIMD back end. simd.h says what each operation does.
#pragma once

#include <arm_neon.h>

#include "common/simd/vec.h"

namespace vzr::simd {

// The barrier discards what the core has fetched ahead, so each turn of the wait costs some real
// time. `volatile` keeps the compiler from dropping a statement that has no outputs.
VZR_INLINE void spin_pause() { asm volatile("isb"); }

VZR_INLINE void prefetch_for_write(const void* address) { __builtin_prefetch(address, 1); }

// ---- Halves ----

template <class T, int N>
requires is_full<T, N> VZR_INLINE vec<T, N / 2> low(vec<T, N> v) {
  // The detour through bytes lets one intrinsic serve every lane type; only the type changes, not
  // the bits.
  return vec<T, N / 2>::from(vget_low_u8(as<u8>(v).raw));
}
template <class T, int N>
requires is_full<T, N> VZR_INLINE vec<T, N / 2> high(vec<T, N> v) {
  return vec<T, N / 2>::from(vget_high_u8(as<u8>(v).raw));
}
template <class T, int N>
requires is_half<T, N> VZR_INLINE vec<T, 2 * N> combine(vec<T, N> lo, vec<T, N> hi) {
  return vec<T, 2 * N>::from(vcombine_u8(as<u8>(lo).raw, as<u8>(hi).raw));
}

// In the assembler's own words: through intrinsics GCC first clears the upper halves that the instruction ignores.
VZR_INLINE u8x16 zip(u8x8 a, u8x8 b) {
  // zip1 reads just the lower half of each source, so whatever stands above the 8 bytes of `a` and
  // `b` does not reach the result.
  uint8x16_t zipped;
  asm("zip1 %0.16b, %1.16b, %2.16b" : "=w"(zipped) : "w"(a.raw), "w"(b.raw));
  return {zipped};
}
VZR_INLINE i16x8 zip(i16x4 a, i16x4 b) {
  int16x8_t zipped;
  asm("zip1 %0.8h, %1.8h, %2.8h" : "=w"(zipped) : "w"(a.raw), "w"(b.raw));
  return {zipped};
}

// Transposes in two rounds, first pairs of 16-bit lanes, then pairs of 32-bit lanes. With r0 to r3
// as rows, even(0) begins r0[0] r1[0] r0[2] r1[2] and even(2) begins r2[0] r3[0] r2[2] r3[2].
// Joining their even words gives r0[0] r1[0] r2[0] r3[0], the first column. Lanes 4 to 7 go the
// same way, so the second block stays in the upper half.
VZR_INLINE void transpose_halves(i16x8 (&rows)[4]) {
  const auto even = [&](int y) { return i32x4::from(vtrn1q_s16(rows[y].raw, rows[y + 1].raw)).raw; };
  const auto odd = [&](int y) { return i32x4::from(vtrn2q_s16(rows[y].raw, rows[y + 1].raw)).raw; };
  // All four intermediates must exist before the loop below, because the lambdas read `rows` by
  // reference and the loop overwrites it.
  const int32x4_t upper[2] = {even(0), odd(0)}, lower[2] = {even(2), odd(2)};
  VZR_UNROLL
  for (int i = 0; i < 2; ++i) {
    // Even words give columns 0 and 1, odd words columns 2 and 3, which is why the second result
    // goes two rows further on.
    rows[i] = i16x8::from(vtrn1q_s32(upper[i], lower[i]));
    rows[i + 2] = i16x8::from(vtrn2q_s32(upper[i], lower[i]));
  }
}

// ---- Walking down rows ----

// GCC does not find the addressing that steps by a register, and spends an addition on each row.
template <int N>
requires is_single<u8, N> VZR_INLINE vec<u8, N> load_and_step(const u8*& row, isize stride) {
  vec<u8, N> v;
  // The "Q" operand does not appear in the instruction. It tells the compiler which N bytes are
  // read, so that earlier stores to them are finished first. "+r" hands back the advanced pointer,
  // and %c4 prints N without the immediate sign, as the arrangement 8b or 16b needs.
  asm("ld1 {%0.%c4b}, [%1], %3"
      : "=w"(v.raw), "+r"(row)
      : "Q"(*reinterpret_cast<const u8(*)[N]>(row)), "r"(stride), "i"(N));
  return v;
}
template <int N>
requires is_single<u8, N> VZR_INLINE void store_and_step(u8*& row, isize stride, vec<u8, N> v) {
  // Here the memory operand is an output: it declares exactly N bytes as written, so the compiler
  // does not keep old values of them in registers and needs no general memory clobber.
  asm("st1 {%2.%c4b}, [%1], %3" : "=Q"(*reinterpret_cast<u8(*)[N]>(row)), "+r"(row) : "w"(v.raw), "r"(stride), "i"(N));
}
template <int Lane, class T, int N>
requires is_single<T, N> VZR_INLINE void store_lane_and_step(u8*& row, isize stride, vec<T, N> v) {
  // Bound before the instruction moves `row` on, so the operand names the bytes that are stored
  // and not those of the next row.
  u8(&target)[sizeof(T)] = *reinterpret_cast<u8(*)[sizeof(T)]>(row);
  if constexpr (sizeof(T) == 2) {
    asm("st1 {%2.h}[%c4], [%1], %3" : "=Q"(target), "+r"(row) : "w"(v.raw), "r"(stride), "i"(Lane));
  } else if constexpr (sizeof(T) == 4) {
    asm("st1 {%2.s}[%c4], [%1], %3" : "=Q"(target), "+r"(row) : "w"(v.raw), "r"(stride), "i"(Lane));
  } else {
    asm("st1 {%2.d}[%c4], [%1], %3" : "=Q"(target), "+r"(row) : "w"(v.raw), "r"(stride), "i"(Lane));
  }
}

// ---- Lane-wise ----

// The operation for half and whole registers of one lane type.
#define VZR_NEON_BINARY(name, T, intrinsic, suffix)                                            \
  VZR_INLINE vec<T, 8 / sizeof(T)> name(vec<T, 8 / sizeof(T)> a, vec<T, 8 / sizeof(T)> b) {    \
    return {intrinsic##_##suffix(a.raw, b.raw)};                                               \
  }                                                                                            \
  VZR_INLINE vec<T, 16 / sizeof(T)> name(vec<T, 16 / sizeof(T)> a, vec<T, 16 / sizeof(T)> b) { \
    return {intrinsic##q_##suffix(a.raw, b.raw)};                                              \
  }

// Each use makes two overloads, with the lane count taken from the size of T: this one gives
// vmin_u8 for 8 lanes and vminq_u8 for 16. Pairs of registers are covered by the templates in
// simd.h, which call these on each half.
VZR_NEON_BINARY(min, u8, vmin, u8)
VZR_NEON_BINARY(min, i8, vmin, s8)
VZR_NEON_BINARY(min, u16, vmin, u16)
VZR_NEON_BINARY(min, i16, vmin, s16)
VZR_NEON_BINARY(min, i32, vmin, s32)
VZR_NEON_BINARY(max, u8, vmax, u8)
VZR_NEON_BINARY(max, i8, vmax, s8)
VZR_NEON_BINARY(max, u16, vmax, u16)
VZR_NEON_BINARY(max, i16, vmax, s16)
VZR_NEON_BINARY(max, i32, vmax, s32)
VZR_NEON_BINARY(add_sat, u8, vqadd, u8)
VZR_NEON_BINARY(add_sat, i8, vqadd, s8)
VZR_NEON_BINARY(add_sat, u16, vqadd, u16)
VZR_NEON_BINARY(add_sat, i16, vqadd, s16)
VZR_NEON_BINARY(sub_sat, u8, vqsub, u8)
VZR_NEON_BINARY(sub_sat, i8, vqsub, s8)
VZR_NEON_BINARY(sub_sat, u16, vqsub, u16)
VZR_NEON_BINARY(sub_sat, i16, vqsub, s16)
VZR_NEON_BINARY(avg_up, u8, vrhadd, u8)
VZR_NEON_BINARY(avg_up, i8, vrhadd, s8)
VZR_NEON_BINARY(avg_up, u16, vrhadd, u16)
VZR_NEON_BINARY(avg_down, u8, vhadd, u8)
VZR_NEON_BINARY(avg_down, u16, vhadd, u16)
VZR_NEON_BINARY(abs_diff, u8, vabd, u8)
VZR_NEON_BINARY(abs_diff, u16, vabd, u16)
VZR_NEON_BINARY(abs_diff, i16, vabd, s16)
VZR_NEON_BINARY(mul_q15, i16, vqrdmulh, s16)

#undef VZR_NEON_BINARY

VZR_INLINE i8x16 half_difference(u8x16 a, u8x16 b) { return i8x16::from(vhsubq_u8(a.raw, b.raw)); }
// The samples are unsigned and the delta signed, and the result is clamped to 0 to 255: 250 + 10
// gives 255, and 3 + -5 gives 0.
VZR_INLINE u8x16 add_sat(u8x16 samples, i8x16 delta) { return {vsqaddq_u8(samples.raw, delta.raw)}; }
// Works by negating the delta, which is why it must not be -128: 128 does not fit an i8 lane.
VZR_INLINE u8x16 sub_sat(u8x16 samples, i8x16 delta) { return add_sat(samples, -delta); }

VZR_INLINE i8x16 abs(i8x16 v) { return {vabsq_s8(v.raw)}; }
VZR_INLINE i16x8 abs(i16x8 v) { return {vabsq_s16(v.raw)}; }
VZR_INLINE i32x4 abs(i32x4 v) { return {vabsq_s32(v.raw)}; }

// Chooses bit by bit and not by lane, so each mask lane must be all ones or all zeros. Any other
// value would mix bits of `a` and `b`.
template <class T, int N>
requires is_single<T, N> VZR_INLINE vec<T, N> select(vec<T, N> mask, vec<T, N> a, vec<T, N> b) {
  if constexpr (is_half<T, N>) {
    return vec<T, N>::from(vbsl_u8(as<u8>(mask).raw, as<u8>(a).raw, as<u8>(b).raw));
  } else {
    return vec<T, N>::from(vbslq_u8(as<u8>(mask).raw, as<u8>(a).raw, as<u8>(b).raw));
  }
}

// The instruction rounds with more precision than the lane has, so 32767 with a shift of 1 gives
// 16384 instead of wrapping. Halves round upwards: -3 becomes -1.
template <int Shift>
VZR_INLINE i16x8 round_shift(i16x8 v) {
  return {vrshrq_n_s16(v.raw, Shift)};
}
template <int Shift>
VZR_INLINE i32x4 round_shift(i32x4 v) {
  return {vrshrq_n_s32(v.raw, Shift)};
}

template <int Factor>
VZR_INLINE i8x16 mul_q7(i8x16 v) {
  const i8x16 factor = i8x16::splat(Factor);
  // Products are formed in 16 bits, then rounded and narrowed, the lower 8 lanes first. The
  // narrowing does not saturate, and within the permitted factors it need not: -128 * -127 is
  // 16256, and (16256 + 64) >> 7 is 127.
  return {
      vrshrn_high_n_s16(vrshrn_n_s16(vmull_s8(low(v).raw, low(factor).raw), 7), vmull_high_s8(v.raw, factor.raw), 7)};
}

template <int Factor>
VZR_INLINE i16x8 mul_high(i16x8 v) {
  // The instruction yields (2 * a * b) >> 16. An even factor is halved beforehand to cancel the
  // doubling; an odd one cannot be, so the result is halved afterwards. For v = 20000 and Factor =
  // 5, 200000 >> 16 is 3, and 3 >> 1 is 1, the same as 100000 >> 16.
  if constexpr (Factor % 2 == 0) {
    return {vqdmulhq_n_s16(v.raw, Factor / 2)};
  } else {
    return i16x8{vqdmulhq_n_s16(v.raw, Factor)} >> 1;
  }
}

// This instruction gives 0 for every index from 16 on, but the shared contract promises that only
// from 128 on. Kernels must not count on 16 to 127.
VZR_INLINE u8x16 lookup(u8x16 table, u8x16 index) { return {vqtbl1q_u8(table.raw, index.raw)}; }

// ---- Widening ----

VZR_INLINE i16x8 widen(u8x8 v) { return i16x8::from(vmovl_u8(v.raw)); }
// The _high form reads the upper half in place, which saves moving it down first. The same pattern
// returns in the pair overloads below.
VZR_INLINE i16x16 widen(u8x16 v) { return {widen(low(v)), i16x8::from(vmovl_high_u8(v.raw))}; }
VZR_INLINE i16x8 widen(i8x8 v) { return {vmovl_s8(v.raw)}; }
VZR_INLINE i16x16 widen(i8x16 v) { return {widen(low(v)), {vmovl_high_s8(v.raw)}}; }
VZR_INLINE i32x4 widen(i16x4 v) { return {vmovl_s16(v.raw)}; }
VZR_INLINE i32x8 widen(i16x8 v) { return {widen(low(v)), {vmovl_high_s16(v.raw)}}; }

// Byte results are computed as u16 and only relabelled as i16. A difference comes out right, 3 - 5
// being -2, but a product above 32767 reads as negative: 255 * 255 = 65025 appears as -511.
#define VZR_NEON_LONG(name, intrinsic)                                                        \
  VZR_INLINE i16x8 name(u8x8 a, u8x8 b) { return i16x8::from(intrinsic##_u8(a.raw, b.raw)); } \
  VZR_INLINE i16x16 name(u8x16 a, u8x16 b) {                                                  \
    return {name(low(a), low(b)), i16x8::from(intrinsic##_high_u8(a.raw, b.raw))};            \
  }                                                                                           \
  VZR_INLINE i32x4 name(i16x4 a, i16x4 b) { return {intrinsic##_s16(a.raw, b.raw)}; }         \
  VZR_INLINE i32x8 name(i16x8 a, i16x8 b) { return {name(low(a), low(b)), {intrinsic##_high_s16(a.raw, b.raw)}}; }

// The byte forms want an unsigned sum, hence bits(). Addition modulo 65536 gives the same bits
// whether the lanes are read as signed or unsigned.
#define VZR_NEON_WIDE(name, intrinsic)                                                                \
  VZR_INLINE i16x8 name(i16x8 sum, u8x8 b) { return i16x8::from(intrinsic##_u8(sum.bits(), b.raw)); } \
  VZR_INLINE i16x16 name(i16x16 sum, u8x16 b) {                                                       \
    return {name(sum.lo, low(b)), i16x8::from(intrinsic##_high_u8(sum.hi.bits(), b.raw))};            \
  }

// Byte sums wrap modulo 65536, so a partial sum may leave the range of i16 as long as the final
// one fits.
#define VZR_NEON_ACCUMULATE(name, intrinsic)                                                                         \
  VZR_INLINE i16x8 name(i16x8 sum, u8x8 a, u8x8 b) { return i16x8::from(intrinsic##_u8(sum.bits(), a.raw, b.raw)); } \
  VZR_INLINE i16x16 name(i16x16 sum, u8x16 a, u8x16 b) {                                                             \
    return {name(sum.lo, low(a), low(b)), i16x8::from(intrinsic##_high_u8(sum.hi.bits(), a.raw, b.raw))};            \
  }                                                                                                                  \
  VZR_INLINE i32x4 name(i32x4 sum, i16x4 a, i16x4 b) { return {intrinsic##_s16(sum.raw, a.raw, b.raw)}; }            \
  VZR_INLINE i32x8 name(i32x8 sum, i16x8 a, i16x8 b) {                                                               \
    return {name(sum.lo, low(a), low(b)), {intrinsic##_high_s16(sum.hi.raw, a.raw, b.raw)}};                         \
  }

// add_wide and sub_wide receive two sets of overloads, one for two narrow operands and one for a
// wide sum with narrow bytes; the type of the first argument decides.
VZR_NEON_LONG(add_wide, vaddl)
VZR_NEON_LONG(sub_wide, vsubl)
VZR_NEON_LONG(mul_wide, vmull)
VZR_NEON_WIDE(add_wide, vaddw)
VZR_NEON_WIDE(sub_wide, vsubw)
VZR_NEON_ACCUMULATE(mla_wide, vmlal)
VZR_NEON_ACCUMULATE(mls_wide, vmlsl)

#undef VZR_NEON_LONG
#undef VZR_NEON_WIDE
#undef VZR_NEON_ACCUMULATE

// ---- Filters ----

template <int SignA, int SignB>
struct weight_pair {
  // Only magnitudes are stored, each of which must fit an unsigned byte. The signs live in the
  // type, so the choice between adding and subtracting a product is made at compile time.
  u8x16 a, b;

  VZR_INLINE weight_pair(int magnitude_a, int magnitude_b)
      : a(u8x16::splat(magnitude_a)), b(u8x16::splat(magnitude_b)) {}
};

namespace detail {

// The lower halves in the assembler's own words: through intrinsics GCC keeps a second copy of each register.
template <int N>
VZR_INLINE vec<i16, N> weigh(vec<u8, N> v, u8x16 weight) {
  // umull reads the lower 8 bytes of `v` whether it is a half or a whole register, so one
  // statement serves both values of N.
  i16x8 lo;
  asm("umull %0.8h, %1.8b, %2.8b" : "=w"(lo.raw) : "w"(v.raw), "w"(weight.raw));
  if constexpr (N == 8) {
    return lo;
  } else {
    // Only the upper half of this product is used; the lower one has been made above.
    return {lo, mul_wide(v, weight).hi};
  }
}

template <int Sign>
VZR_INLINE i16x8 accumulate_lower(i16x8 sum, auto v, u8x16 weight) {
  // Samples and weights are both unsigned, so a negative weight has to be applied by subtracting
  // the product. "+w" marks the sum as both read and written.
  if constexpr (Sign > 0) {
    asm("umlal %0.8h, %1.8b, %2.8b" : "+w"(sum.raw) : "w"(v.raw), "w"(weight.raw));
  } else {
    asm("umlsl %0.8h, %1.8b, %2.8b" : "+w"(sum.raw) : "w"(v.raw), "w"(weight.raw));
  }
  return sum;
}

template <int Sign, int N>
VZR_INLINE vec<i16, N> accumulate(vec<i16, N> sum, vec<u8, N> v, u8x16 weight) {
  if constexpr (N == 8) {
    return accumulate_lower<Sign>(sum, v, weight);
  } else {
    // As in weigh, the lower half comes from the assembler and only `hi` is taken from the
    // intrinsic.
    return {accumulate_lower<Sign>(sum.lo, v, weight),
            (Sign > 0 ? mla_wide(sum, v, weight) : mls_wide(sum, v, weight)).hi};
  }
}

}  // namespace detail

template <int N, int SignA, int SignB>
VZR_INLINE vec<i16, N> dot2(vec<u8, N> a, vec<u8, N> b, const weight_pair<SignA, SignB>& weights) {
  // With no sum to subtract from, the first product has to be a positive one. For weights -1 and 5
  // the code forms 5 * b and then subtracts 1 * a.
  static_assert(SignA > 0 || SignB > 0);
  if constexpr (SignA > 0) {
    return detail::accumulate<SignB>(detail::weigh(a, weights.a), b, weights.b);
  } else {
    return detail::accumulate<SignA>(detail::weigh(b, weights.b), a, weights.a);
  }
}

template <int N, int SignA, int SignB>
VZR_INLINE vec<i16, N> dot2_add(vec<i16, N> sum, vec<u8, N> a, vec<u8, N> b, const weight_pair<SignA, SignB>& weights) {
  // A sum already exists here, so both signs may be negative and the order of the operands does
  // not matter.
  return detail::accumulate<SignB>(detail::accumulate<SignA>(sum, a, weights.a), b, weights.b);
}

template <int A, int B, int N>
VZR_INLINE vec<i16, N> mirrored_taps(const vec<u8, N> (&v)[6]) {
  // The outer taps have weight 1 and need only an addition. With A = -5, B = 20 and every sample
  // 100, the ends give 200, the middle brings it to 4200 and the last step to 3200.
  const vec<i16, N> inner = dot2_add(add_wide(v[0], v[5]), v[2], v[3], constant_weights<B, B>());
  return dot2_add(inner, v[1], v[4], constant_weights<A, A>());
}

namespace detail {

// Hidden from the optimiser, which would otherwise make four constants of it in place of multiplying by lane.
template <int A, int B>
VZR_INLINE int16x4_t factors() {
  // Only lanes 0 and 1 are used, for A and B; the repetition just fills the register. The empty
  // statement below claims to change the value, so the compiler can no longer treat it as known.
  int16x4_t both = {A, B, A, B};
  asm("" : "+w"(both));
  return both;
}

}  // namespace detail

template <int A, int B>
VZR_INLINE i32x4 dot2(i16x4 a, i16x4 b) {
  const int16x4_t k = detail::factors<A, B>();
  // Lane 0 multiplies `a` by A, then lane 1 adds `b` times B. The sum fits i32 except when both
  // samples and both factors are -32768.
  return {vmlal_lane_s16(vmull_lane_s16(a.raw, k, 0), b.raw, k, 1)};
}
template <int A, int B>
VZR_INLINE i32x8 dot2(i16x8 a, i16x8 b) {
  const int16x4_t k = detail::factors<A, B>();
  return {dot2<A, B>(low(a), low(b)), {vmlal_high_lane_s16(vmull_high_lane_s16(a.raw, k, 0), b.raw, k, 1)}};
}

template <int A, int B>
VZR_INLINE i32x4 dot2_add(i32x4 sum, i16x4 a, i16x4 b) {
  const int16x4_t k = detail::factors<A, B>();
  return {vmlal_lane_s16(vmlal_lane_s16(sum.raw, a.raw, k, 0), b.raw, k, 1)};
}
template <int A, int B>
VZR_INLINE i32x8 dot2_add(i32x8 sum, i16x8 a, i16x8 b) {
  const int16x4_t k = detail::factors<A, B>();
  return {dot2_add<A, B>(sum.lo, low(a), low(b)),
          {vmlal_high_lane_s16(vmlal_high_lane_s16(sum.hi.raw, a.raw, k, 0), b.raw, k, 1)}};
}

// Factors are named by value and turned into lane numbers at compile time. With factor_set<10, 20,
// 30>, mul<20> multiplies by lane 1. Sharing one register spares a kernel with many constants a
// load for each.
template <int... Factors>
class factor_set {
 public:
  // Hidden from the optimiser, like detail::factors.
  VZR_INLINE factor_set() { asm("" : "+w"(lanes_)); }

  template <int A>
  VZR_INLINE i32x4 mul(i16x4 a) const {
    return {vmull_laneq_s16(a.raw, lanes_, lane_of<A>)};
  }
  template <int A>
  VZR_INLINE i32x8 mul(i16x8 a) const {
    return {mul<A>(low(a)), {vmull_high_laneq_s16(a.raw, lanes_, lane_of<A>)}};
  }

  // Negative factors are not stored, so the code looks up the magnitude and subtracts the product.
  // A negative A is first swapped into second place, which relies on B being positive: at most one
  // of the two may be negative.
  template <int A, int B>
  VZR_INLINE i32x4 dot2(i16x4 a, i16x4 b) const {
    if constexpr (A < 0) {
      return dot2<B, A>(b, a);
    } else if constexpr (B < 0) {
      return {vmlsl_laneq_s16(mul<A>(a).raw, b.raw, lanes_, lane_of<-B>)};
    } else {
      return {vmlal_laneq_s16(mul<A>(a).raw, b.raw, lanes_, lane_of<B>)};
    }
  }
  template <int A, int B>
  VZR_INLINE i32x8 dot2(i16x8 a, i16x8 b) const {
    if constexpr (A < 0) {
      return dot2<B, A>(b, a);
    } else if constexpr (B < 0) {
      // The lower half comes from the four-lane overload, so only `hi` of the eight-lane product
      // is needed here.
      return {dot2<A, B>(low(a), low(b)), {vmlsl_high_laneq_s16(mul<A>(a).hi.raw, b.raw, lanes_, lane_of<-B>)}};
    } else {
      return {dot2<A, B>(low(a), low(b)), {vmlal_high_laneq_s16(mul<A>(a).hi.raw, b.raw, lanes_, lane_of<B>)}};
    }
  }

 private:
  // The search for a lane runs over this list, so a factor passed to mul or dot2 must be in it, by
  // magnitude. For one that is missing, the index found would be the length of the list.
  static constexpr int listed[] = {Factors...};
  template <int Factor>
  static constexpr int lane_of = std::find(listed, listed + sizeof...(Factors), Factor) - listed;

  // In the same order as `listed`, which makes the index found there the lane number here. Lanes
  // beyond the given factors are zero.
  int16x8_t lanes_ = {Factors...};
};

// ---- Narrowing ----

// `whole` narrows into a half register, `upper` into the upper half of a whole one.
#define VZR_NEON_NARROW(name, From, To, Lanes, whole, upper)                                        \
  VZR_INLINE vec<To, Lanes> name(vec<From, Lanes> v) { return vec<To, Lanes>::from(whole(v.raw)); } \
  VZR_INLINE vec<To, 2 * (Lanes)> name(vec<From, 2 * (Lanes)> v) {                                  \
    return vec<To, 2 * (Lanes)>::from(upper(whole(v.lo.raw), v.hi.raw));                            \
  }

// Shift is a template parameter because these instructions encode it as an immediate. The lower
// half is narrowed first, then `upper` keeps it and adds the other half above.
#define VZR_NEON_NARROW_SHIFT(name, From, To, Lanes, whole, upper)                     \
  template <int Shift>                                                                 \
  VZR_INLINE vec<To, Lanes> name(vec<From, Lanes> v) {                                 \
    return vec<To, Lanes>::from(whole(v.raw, Shift));                                  \
  }                                                                                    \
  template <int Shift>                                                                 \
  VZR_INLINE vec<To, 2 * (Lanes)> name(vec<From, 2 * (Lanes)> v) {                     \
    return vec<To, 2 * (Lanes)>::from(upper(whole(v.lo.raw, Shift), v.hi.raw, Shift)); \
  }

// The input is signed and the output unsigned, so -5 becomes 0 and 300 becomes 255. Of the
// operations below, only the two truncating ones drop high bits instead of clamping.
VZR_NEON_NARROW(pack_u8, i16, u8, 8, vqmovun_s16, vqmovun_high_s16)
VZR_NEON_NARROW(pack_i8, i16, i8, 8, vqmovn_s16, vqmovn_high_s16)
VZR_NEON_NARROW(pack_i16, i32, i16, 4, vqmovn_s32, vqmovn_high_s32)
VZR_NEON_NARROW_SHIFT(shift_pack_u8, i16, u8, 8, vqshrun_n_s16, vqshrun_high_n_s16)
VZR_NEON_NARROW_SHIFT(round_pack_u8, i16, u8, 8, vqrshrun_n_s16, vqrshrun_high_n_s16)
VZR_NEON_NARROW_SHIFT(shift_pack_i8, i16, i8, 8, vqshrn_n_s16, vqshrn_high_n_s16)
VZR_NEON_NARROW_SHIFT(round_pack_i8, i16, i8, 8, vqrshrn_n_s16, vqrshrn_high_n_s16)
VZR_NEON_NARROW_SHIFT(shift_pack_i16, i32, i16, 4, vqshrn_n_s32, vqshrn_high_n_s32)
VZR_NEON_NARROW_SHIFT(round_pack_i16, i32, i16, 4, vqrshrn_n_s32, vqrshrn_high_n_s32)
VZR_NEON_NARROW_SHIFT(shift_truncate_i16, i32, i16, 4, vshrn_n_s32, vshrn_high_n_s32)
VZR_NEON_NARROW_SHIFT(round_truncate_i16, i32, i16, 4, vrshrn_n_s32, vrshrn_high_n_s32)

#undef VZR_NEON_NARROW
#undef VZR_NEON_NARROW_SHIFT

// ---- Across lanes ----

template <class T, int N>
requires is_single<T, N> VZR_INLINE bool any(vec<T, N> v) {
  if constexpr (is_half<T, N>) {
    return vget_lane_u64(as<u64>(v).raw, 0) != 0;
  } else {
    // The pairwise maximum folds four 32-bit lanes into the lower 64 bits, which are zero only if
    // every lane was. One move to a general register then suffices.
    return vgetq_lane_u64(vreinterpretq_u64_u32(vpmaxq_u32(as<u32>(v).raw, as<u32>(v).raw)), 0) != 0;
  }
}

VZR_INLINE u32 lane_bits(u8x16 mask) {
  // Keeps a different bit in each byte of a half: 1 in lane 0, 2 in lane 1, up to 128 in lane 7.
  // The mask lanes must therefore be all ones or all zeros.
  const u8x16 bits = mask & as<u8>(u64x2::splat(0x8040201008040201));
  // Pairs byte i with byte i + 8, which becomes the high byte of a u16. No bit occurs twice, so
  // adding the lanes acts as an OR: lanes 1 and 8 give 0x0002 + 0x0100 = 0x0102.
  return vaddvq_u16(as<u16>(zip_lo(bits, extract<8>(bits, bits))).raw);
}

VZR_INLINE i32 sum_lanes(u8x8 v) { return vaddlv_u8(v.raw); }
VZR_INLINE i32 sum_lanes(u8x16 v) { return vaddlvq_u8(v.raw); }
VZR_INLINE i32 sum_lanes(i16x8 v) { return vaddlvq_s16(v.raw); }
// Unlike the overloads above, this one does not widen, so the total itself must fit i32.
VZR_INLINE i32 sum_lanes(i32x4 v) { return vaddvq_s32(v.raw); }

VZR_INLINE i16x8 add_neighbours(u8x16 v) { return i16x8::from(vpaddlq_u8(v.raw)); }
VZR_INLINE i32x4 add_neighbours(i16x8 v) { return {vpaddlq_s16(v.raw)}; }
VZR_INLINE i32x4 dot_neighbours(i16x8 a, i16x8 b) {
  const i32x8 products = mul_wide(a, b);
  // Adds adjacent products, those of `lo` into lanes 0 and 1 and those of `hi` into lanes 2 and 3,
  // so lane i holds a[2i] * b[2i] + a[2i + 1] * b[2i + 1].
  return {vpaddq_s32(products.lo.raw, products.hi.raw)};
}

class sad_accumulator {
 public:
  VZR_INLINE void add(u8x8 a, u8x8 b) { sums_ = vabal_u8(sums_, a.raw, b.raw); }
  // Each u16 lane takes two differences per row, at most 510. After 128 full rows it can reach
  // 65280; one more could pass 65535 and wrap.
  VZR_INLINE void add(u8x16 a, u8x16 b) { sums_ = vpadalq_u8(sums_, vabdq_u8(a.raw, b.raw)); }
  // The lanes are widened as they are added, so eight full ones still fit. The sums are not reset,
  // so a new block needs a new accumulator.
  VZR_INLINE i32 total() const { return static_cast<i32>(vaddlvq_u16(sums_)); }

 private:
  uint16x8_t sums_ = {};
};

}  // namespace vzr::simd
