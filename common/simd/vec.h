// The vector types, and the operations that the compiler's own vectors express well on both architectures.
#pragma once

#include <utility>

#include "common/base.h"

namespace vzr::simd {

#if defined(__aarch64__)
inline constexpr usize smallest_register = 8;
#else
inline constexpr usize smallest_register = 16;  // a half vector is a register whose upper half means nothing
#endif

template <class T, usize Bytes>
struct builtin_vector {
  typedef T type __attribute__((vector_size(Bytes)));  // NOLINT(modernize-use-using): GCC drops the attribute there

  // At any address. GCC makes a 128-bit integer of a memcpy, which has fewer addressing modes on arm64.
  typedef T in_memory __attribute__((vector_size(Bytes), aligned(1), may_alias));  // NOLINT(modernize-use-using)
};

template <class T, int N>
concept is_half = sizeof(T) * N == 8;
template <class T, int N>
concept is_full = sizeof(T) * N == 16;
template <class T, int N>
concept is_pair = sizeof(T) * N >= 32;
template <class T, int N>
concept is_single = !is_pair<T, N>;

// N lanes of T: half a register or a whole one. Loads and stores need no alignment and touch exactly N lanes.
template <class T, int N>
struct vec {
  static_assert(is_half<T, N> || is_full<T, N>);
  using lane_type = T;
  using native = typename builtin_vector<T, std::max(sizeof(T) * N, smallest_register)>::type;
  using unsigned_native = typename builtin_vector<std::make_unsigned_t<T>, sizeof(native)>::type;
  static constexpr int lanes = N;

  native raw;

  // From any of the compiler's vectors of the same size.
  template <class Other>
  static VZR_INLINE vec from(Other bits) {
    return {reinterpret_cast<native>(bits)};
  }
  VZR_INLINE unsigned_native bits() const { return reinterpret_cast<unsigned_native>(raw); }

  static VZR_INLINE vec zero() { return {native{}}; }
  static VZR_INLINE vec splat(T value) { return {native{} + value}; }

  static VZR_INLINE vec load(const T* from_lanes) {
    if constexpr (sizeof(native) == sizeof(T) * N) {
      return {*reinterpret_cast<const typename builtin_vector<T, sizeof(native)>::in_memory*>(from_lanes)};
    } else {
      return from(typename builtin_vector<u64, sizeof(native)>::type{load_unaligned<u64>(from_lanes)});
    }
  }
  VZR_INLINE void store(T* to) const {
    if constexpr (sizeof(native) == sizeof(T) * N) {
      *reinterpret_cast<typename builtin_vector<T, sizeof(native)>::in_memory*>(to) = raw;
    } else {
      store_unaligned<u64>(to, reinterpret_cast<typename builtin_vector<u64, sizeof(native)>::type>(raw)[0]);
    }
  }
};

// Two registers: what widening a whole register gives.
template <class T, int N>
requires is_pair<T, N>
struct vec<T, N> {
  using lane_type = T;
  using half = vec<T, N / 2>;
  static constexpr int lanes = N;

  half lo, hi;

  static VZR_INLINE vec zero() { return {half::zero(), half::zero()}; }
  static VZR_INLINE vec splat(T value) { return {half::splat(value), half::splat(value)}; }
  static VZR_INLINE vec load(const T* from) { return {half::load(from), half::load(from + N / 2)}; }
  VZR_INLINE void store(T* to) const {
    lo.store(to);
    hi.store(to + N / 2);
  }
};

using u8x8 = vec<u8, 8>;
using i8x8 = vec<i8, 8>;
using u16x4 = vec<u16, 4>;
using i16x4 = vec<i16, 4>;
using u32x2 = vec<u32, 2>;

using u8x16 = vec<u8, 16>;
using i8x16 = vec<i8, 16>;
using u16x8 = vec<u16, 8>;
using i16x8 = vec<i16, 8>;
using u32x4 = vec<u32, 4>;
using i32x4 = vec<i32, 4>;
using u64x2 = vec<u64, 2>;

using u16x16 = vec<u16, 16>;
using i16x16 = vec<i16, 16>;
using i32x8 = vec<i32, 8>;

// The same bits as lanes of another type.
template <class To, class T, int N>
VZR_INLINE auto as(vec<T, N> v) {
  using result = vec<To, sizeof(T) * N / sizeof(To)>;
  if constexpr (is_pair<T, N>) {
    return result{as<To>(v.lo), as<To>(v.hi)};
  } else {
    return result::from(v.raw);
  }
}

// Defines a lane-wise operation on `a` and `b`, for single registers and pairs.
#define VZR_SIMD_BINARY(name, expression)               \
  template <class T, int N>                             \
  VZR_INLINE vec<T, N> name(vec<T, N> a, vec<T, N> b) { \
    if constexpr (is_pair<T, N>) {                      \
      return {name(a.lo, b.lo), name(a.hi, b.hi)};      \
    } else {                                            \
      return vec<T, N>::from(expression);               \
    }                                                   \
  }

// Arithmetic wraps.
VZR_SIMD_BINARY(operator+, a.bits() + b.bits())
VZR_SIMD_BINARY(operator-, a.bits() - b.bits())
VZR_SIMD_BINARY(operator*, a.bits() * b.bits())
VZR_SIMD_BINARY(operator&, a.raw& b.raw)
VZR_SIMD_BINARY(operator|, a.raw | b.raw)
VZR_SIMD_BINARY(operator^, a.raw ^ b.raw)
VZR_SIMD_BINARY(and_not, a.raw & ~b.raw)

// A comparison gives a mask of the operands' type: all ones where it holds, else zero.
VZR_SIMD_BINARY(eq, a.raw == b.raw)
VZR_SIMD_BINARY(gt, a.raw > b.raw)
VZR_SIMD_BINARY(ge, a.raw >= b.raw)
VZR_SIMD_BINARY(lt, a.raw < b.raw)
VZR_SIMD_BINARY(le, a.raw <= b.raw)

#undef VZR_SIMD_BINARY

// The right operand of an operator may be a number, which stands in every lane.
#define VZR_SIMD_OPERATOR_FORMS(op)                             \
  template <class T, int N>                                     \
  VZR_INLINE vec<T, N> operator op(vec<T, N> a, int b) {        \
    return a op vec<T, N>::splat(static_cast<T>(b));            \
  }                                                             \
  template <class T, int N, class Other>                        \
  VZR_INLINE vec<T, N>& operator op##=(vec<T, N>& a, Other b) { \
    return a = a op b;                                          \
  }

VZR_SIMD_OPERATOR_FORMS(+)
VZR_SIMD_OPERATOR_FORMS(-)
VZR_SIMD_OPERATOR_FORMS(*)
VZR_SIMD_OPERATOR_FORMS(&)
VZR_SIMD_OPERATOR_FORMS(|)
VZR_SIMD_OPERATOR_FORMS(^)

#undef VZR_SIMD_OPERATOR_FORMS

template <class T, int N>
VZR_INLINE vec<T, N> operator-(vec<T, N> v) {
  return vec<T, N>::zero() - v;
}

template <class T, int N>
VZR_INLINE vec<T, N> operator~(vec<T, N> v) {
  return v ^ -1;
}

// `count` is below the lane's width. A signed lane shifts right arithmetically.
template <class T, int N>
VZR_INLINE vec<T, N> operator<<(vec<T, N> v, int count) {
  if constexpr (is_pair<T, N>) {
    return {v.lo << count, v.hi << count};
  } else {
    return vec<T, N>::from(v.bits() << count);
  }
}

template <class T, int N>
VZR_INLINE vec<T, N> operator>>(vec<T, N> v, int count) {
  if constexpr (is_pair<T, N>) {
    return {v.lo >> count, v.hi >> count};
  } else {
    return {v.raw >> count};
  }
}

// ---- Lanes ----

template <int I, class T, int N>
VZR_INLINE T lane(vec<T, N> v) {
  static_assert(I >= 0 && I < N);
  return v.raw[I];
}

template <int I, class T, int N>
VZR_INLINE vec<T, N> with_lane(vec<T, N> v, std::type_identity_t<T> value) {
  static_assert(I >= 0 && I < N);
  v.raw[I] = value;
  return v;
}

namespace detail {

// Lane i of the result is lane Source(i) of a's lanes followed by b's.
template <auto Source, class T, int N, int... I>
VZR_INLINE vec<T, N> permute(vec<T, N> a, vec<T, N> b, std::integer_sequence<int, I...>) {
  constexpr int held = sizeof...(I);
  return {__builtin_shufflevector(a.raw, b.raw, (I >= N ? -1 : Source(I) < N ? Source(I) : Source(I) - N + held)...)};
}

template <auto Source, class T, int N>
VZR_INLINE vec<T, N> permute(vec<T, N> a, vec<T, N> b) {
  return permute<Source>(a, b, std::make_integer_sequence<int, sizeof(a.raw) / sizeof(T)>{});
}

template <int N, int First>
constexpr int zip_source(int i) {
  return First + i / 2 + i % 2 * N;
}
template <int First, int Step>
constexpr int stepped_source(int i) {
  return First + i * Step;
}

}  // namespace detail

// a0 b0 a1 b1 ... from the lower or the upper halves.
template <class T, int N>
VZR_INLINE vec<T, N> zip_lo(vec<T, N> a, vec<T, N> b) {
  constexpr int held = sizeof(a.raw) / sizeof(T);
  using whole = vec<T, held>;
  return {detail::permute<detail::zip_source<held, 0>>(whole{a.raw}, whole{b.raw}).raw};
}
template <class T, int N>
VZR_INLINE vec<T, N> zip_hi(vec<T, N> a, vec<T, N> b) {
  return detail::permute<detail::zip_source<N, N / 2>>(a, b);
}

// a0 a2 ... b0 b2 ..., and a1 a3 ... b1 b3 ...
template <class T, int N>
VZR_INLINE vec<T, N> unzip_even(vec<T, N> a, vec<T, N> b) {
  return detail::permute<detail::stepped_source<0, 2>>(a, b);
}
template <class T, int N>
VZR_INLINE vec<T, N> unzip_odd(vec<T, N> a, vec<T, N> b) {
  return detail::permute<detail::stepped_source<1, 2>>(a, b);
}

// N lanes from lane `First` of a's lanes followed by b's.
template <int First, class T, int N>
VZR_INLINE vec<T, N> extract(vec<T, N> a, vec<T, N> b) {
  static_assert(First >= 0 && First <= N);
  return detail::permute<detail::stepped_source<First, 1>>(a, b);
}

template <int I, class T, int N>
VZR_INLINE vec<T, N> broadcast(vec<T, N> v) {
  return detail::permute<detail::stepped_source<I, 0>>(v, v);
}

// Any fixed order of a whole register's lanes; an index of N or more names a lane of b.
template <int... I, class T, int N>
VZR_INLINE vec<T, N> shuffle(vec<T, N> a, vec<T, N> b) {
  static_assert(is_full<T, N> && sizeof...(I) == N);
  return {__builtin_shufflevector(a.raw, b.raw, I...)};
}
template <int... I, class T, int N>
VZR_INLINE vec<T, N> shuffle(vec<T, N> v) {
  return shuffle<I...>(v, v);
}

// Two byte weights, prepared outside a loop for dot2 and dot2_add. Their signs (+1 or -1) are fixed; the constructor
// takes the magnitudes, 0 to 127.
template <int SignA = 1, int SignB = 1>
struct weight_pair;

template <int A, int B>
VZR_INLINE auto constant_weights() {
  return weight_pair<(A < 0 ? -1 : 1), (B < 0 ? -1 : 1)>(A < 0 ? -A : A, B < 0 ? -B : B);
}

}  // namespace vzr::simd
