// Asking for cache lines ahead of the threaded decoders' stores and loads.
//
// A picture that goes to the wave is parsed on one core and reconstructed on others, so most lines that either side
// touches were last touched on another core. Each store that has to win its line back stalls, and on one thread none
// of this is needed: the lines are in cache.
#pragma once

#include "common/base.h"
#include "common/simd/simd.h"

namespace vzr {

// The line size of every processor that the library is built for.
inline constexpr std::uintptr_t cache_line = 64;

enum class intent { read, write };

// Asks for every line of [begin, end).
template <intent Intent>
VZR_INLINE void prefetch_range(const void* begin, const void* end) {
  const u8* const last = static_cast<const u8*>(end);
  const u8* at = static_cast<const u8*>(begin);
  for (at -= reinterpret_cast<std::uintptr_t>(at) & (cache_line - 1); at < last; at += cache_line) {
    if constexpr (Intent == intent::write) {
      simd::prefetch_for_write(at);
    } else {
      __builtin_prefetch(at);
    }
  }
}

// Follows a store that is filled from front to back, and keeps the lines up to a fixed distance ahead of the position
// asked for, each line once.
class write_ahead_cursor {
 public:
  write_ahead_cursor(const void* next, const void* end)
      : next_(reinterpret_cast<const u8*>(next)), end_(reinterpret_cast<const u8*>(end)) {}

  // `position` lies in the store, at or before its end.
  VZR_INLINE void ask_ahead_of(const void* position, usize distance) {
    const u8* const from = reinterpret_cast<const u8*>(position);
    const u8* const until = from + std::min(distance, static_cast<usize>(end_ - from));
    for (; next_ < until; next_ += cache_line) simd::prefetch_for_write(next_);
  }

 private:
  const u8* next_;
  const u8* end_;
};

}  // namespace vzr
