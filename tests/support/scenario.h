// A fuzzer's input: the whole life of one decoder, as bytes.
//
// It begins with a scenario_header. Each step is a marker, an action byte and the unit to decode, which runs to the
// next marker. Markers in place of lengths let a mutation insert or delete bytes without spoiling the rest.
#pragma once

#include <optional>

#include "host/container.h"
#include "support/streams.h"

namespace vzr::test {

struct [[gnu::packed]] scenario_header {
  uint8_t threads : 2;  // 0 and 1: one; 2: three; 3: four
  uint8_t conceal : 1;
  uint8_t no_loop_filter : 1;
  uint8_t other_framing : 1;
  uint8_t config : 1;
  uint8_t no_drain : 1;        // delete with pictures held or in flight
  uint8_t large_blocks : 1;    // most inputs get little memory, which keeps their pictures small and the fuzzer quick
  uint8_t failing_allocation;  // the first is 1; 0 is none
  uint16_t width, height;
  uint8_t failing_thread;  // likewise, of the thread starts
};

// A scenario that just decodes the units at the start of a stream, up to about `max_size` bytes.
std::vector<uint8_t> make_scenario(const host::coded_stream& stream, scenario_header header, size_t max_size);

// Plays a scenario and returns a digest of every status and every delivered sample.
uint64_t play_scenario(const host::decoder_kind& kind, host::bytes scenario);

// Whether the scenario does more than decode its units and drain: a drain before the end, a flush, a platform deinit,
// a bare call, an empty unit, or deleting the decoder undrained. The headers let the thread modes differ on those.
bool does_more_than_decode(host::bytes scenario);

// What a scenario delivers in `threads` threads (1, 3 or 4) when no allocation or thread start fails and memory has no
// limit: the failures of its units and drain, and every picture. It plays `steps` steps, or else as many as
// play_scenario does.
struct scenario_log {
  decode_result delivered;
  int steps = 0;
  int threads_started = 0;  // or tried
};
scenario_log log_scenario(const host::decoder_kind& kind, host::bytes scenario, int threads,
                          std::optional<int> steps = {});

}  // namespace vzr::test
