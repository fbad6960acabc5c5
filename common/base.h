// Integer types, statuses and the few scalar helpers that every file wants.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vazurizor/common.h"

#define VZR_INLINE inline __attribute__((always_inline))
#define VZR_INLINE_LAMBDA __attribute__((always_inline))  // after the parameter list
#define VZR_NOINLINE __attribute__((noinline))
#define VZR_COLD __attribute__((cold, noinline))
#define VZR_LIKELY(condition) __builtin_expect(static_cast<bool>(condition), true)
#define VZR_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), false)

// Before a loop of constant length: arrays of vectors stay in registers only when every index is a constant.
#define VZR_UNROLL _Pragma("GCC unroll 32")

// Passes a failure on to the caller.
#define VZR_TRY(call)                                                           \
  do {                                                                          \
    if (const ::vzr::status tried = (call); ::vzr::failed(tried)) return tried; \
  } while (false)

namespace vzr {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using usize = std::size_t;
using isize = std::ptrdiff_t;

static_assert(std::endian::native == std::endian::little && sizeof(void*) == 8);

// clang-format off
enum class [[nodiscard]] status : i32 {
    // clang-format on
    ok = KCMN_OK,
    new_sequence = KCMN_NEW_SEQUENCE,
    fail = KCMN_FAIL,
    nomem = KCMN_ERR_NOMEM,
    unsupported = KCMN_ERR_UNSUPPORTED,
    param = KCMN_ERR_PARAM,
    invalid = KCMN_ERR_INVALID,
    bitstream = KCMN_ERR_BITSTREAM,
    state = KCMN_ERR_STATE,
    internal = KCMN_ERR_INTERNAL,
};

constexpr bool failed(status s) { return VZR_UNLIKELY(static_cast<i32>(s) < 0); }

template <class Enum>
constexpr auto to_int(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

inline constexpr int mb_size = 16;

// Macroblocks that cover `samples` luma samples.
constexpr int mb_count(int samples) { return (samples + mb_size - 1) / mb_size; }

// Unlike std::clamp it takes values, and so mixed integer types.
constexpr int clip(int value, int low, int high) { return std::min(std::max(value, low), high); }
constexpr u8 clip_u8(int value) { return static_cast<u8>(clip(value, 0, 255)); }
constexpr int median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// The low `bits` bits (1 to 32) as a two's-complement number.
constexpr i32 sign_extend(u32 value, int bits) { return static_cast<i32>(value << (32 - bits)) >> (32 - bits); }

// For values that damaged data can push out of range.
constexpr i32 wrapping_add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
constexpr i32 wrapping_sub(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
constexpr i32 wrapping_mul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }

constexpr int floor_log2(u32 value) { return 31 - std::countl_zero(value); }
constexpr int ceil_log2(u32 value) { return value <= 1 ? 0 : floor_log2(value - 1) + 1; }

// Little-endian access at any address, whatever type lives there.
template <class T>
VZR_INLINE T load_unaligned(const void* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

template <class T>
VZR_INLINE void store_unaligned(void* to, T value) {
  std::memcpy(to, &value, sizeof value);
}

VZR_INLINE u32 load_be32(const u8* from) { return __builtin_bswap32(load_unaligned<u32>(from)); }
VZR_INLINE u64 load_be64(const u8* from) { return __builtin_bswap64(load_unaligned<u64>(from)); }

constexpr u32 fourcc(const char (&text)[5]) { return KCMN_FOURCC(text[0], text[1], text[2], text[3]); }

}  // namespace vzr
