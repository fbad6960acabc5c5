// What the headers promise of the thread modes, on any input: WMV7, WMV8, VC-1 and VP8 deliver the same pictures, and
// the same failures in the same order (threads may report one a call later), in 1, 3 and 4 threads; threaded H.264
// delivers a subsequence, in order, of the one-thread pictures, and its two thread modes agree. VP8 chooses its threads
// itself: it gets a given number when the thread start after them fails.
#pragma once

#include <array>

#include "support/faults.h"
#include "support/random.h"
#include "support/streams.h"

namespace vzr::test {

inline constexpr std::array<int, 3> compared_threads = {1, 3, 4};

// Whether `part` is `whole` with some lines left out, the rest in order.
bool is_subsequence(const checksums& part, const checksums& whole);

// Whether the decoder has thread modes to compare.
bool has_thread_modes(const host::decoder_kind& kind);

// The faults that give `threads` to the decoder, which fail nothing else.
fault_plan thread_plan(const host::decoder_kind& kind, int threads);

// Empty when the results of compared_threads keep the promise; otherwise what breaks it. After calls on which the
// headers let thread modes differ (a flush, a bare call...), only the subsequence is asked of every decoder.
std::string thread_rule_breach(const host::decoder_kind& kind, std::span<const decode_result, 3> results,
                               bool more_than_decoding = false);

// The same for a damaged copy of a stream through the adapter, drained. Also counts the thread starts in the last mode.
std::string thread_rule_breach(const test_stream& stream, const host::coded_stream& damaged,
                               int* threads_started = nullptr);

// Frames of another stream, and another size from the container, are damage too: WMV7 and WMV8 take the size from it.
enum class damage { truncated, units_cut, units_dropped, units_swapped, bits_flipped, units_spliced, size_changed };
inline constexpr std::array<damage, 7> damages = {damage::truncated,     damage::units_cut,    damage::units_dropped,
                                                  damage::units_swapped, damage::bits_flipped, damage::units_spliced,
                                                  damage::size_changed};
const char* name_of(damage kind);

// A copy of a stream with a kind of damage, and then perhaps with a random second, which owns the bytes of its units.
// A splice takes units of `donor`.
class damaged_stream {
 public:
  damaged_stream(const host::coded_stream& stream, damage kind, bool then_another, random_source& random,
                 const host::coded_stream& donor);
  damaged_stream(const damaged_stream&) = delete;
  damaged_stream& operator=(const damaged_stream&) = delete;

  const host::coded_stream& coded() const { return coded_; }

 private:
  void apply(damage kind, random_source& random, const host::coded_stream& donor);

  std::vector<std::vector<u8>> units_;
  host::coded_stream coded_;
};

}  // namespace vzr::test
