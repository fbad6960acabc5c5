/*
 * Turns a byte string into calls on one decoder. The header sets the limits and options, then the
 * remaining bytes are cut at the markers and each piece goes to a player, which performs its
 * action and feeds its unit. The player folds what comes back into a digest and, for log_scenario,
 * also records it in a decode_result. make_scenario writes the layout that play and
 * does_more_than_decode read, so the three must change together.
 */
#include "support/scenario.h"

#include <algorithm>
#include <array>
#include <climits>

#include "common/base.h"
#include "host/md5.h"
#include "host/picture.h"
#include "support/faults.h"
#include "support/thread_modes.h"

namespace vzr::test {
namespace {

constexpr std::array<u8, 4> marker = {0xF5, 'V', 'Z', 'R'};

// What happens before a step's unit is fed. Any other value does nothing.
enum class action : u8 {
  // These values are the action bytes of stored inputs, so reordering them changes what an
  // existing input does. does_more_than_decode also relies on read_configuration being the last.
  none,
  drain,
  flush,
  flush_and_forget,
  configure,
  restart_platform,
  platform_deinit,
  platform_init,
  null_picture,
  null_stat,
  null_data,
  null_input,
  zero_size,
  negative_size,
  read_configuration,
};

class player {
 public:
  explicit player(host::decoder& decoder, decode_result* log = nullptr) : decoder_(decoder), log_(log) {}

  void step(action first, host::bytes unit) {
    // A block of exactly the unit's size, so that a sanitizer sees any read beyond it.
    const std::vector<u8> block(unit.begin(), unit.end());
    act(first, block);
    report(decoder_.feed(block, sink_));
  }

  void drain() { report(decoder_.drain(sink_)); }

  // A short input may declare any number of large pictures, and they take time without showing anything new.
  bool has_seen_enough() const { return samples_ > 8'000'000; }
  u64 digest() const { return digest_; }

 private:
  // Cases that return are complete in themselves. Those that break have spoilt one field of the
  // input, which then goes to the bare decode call at the end. Statuses of bare calls enter only
  // the digest; those of feeds and drains go through report and reach the log as well.
  void act(action what, host::bytes unit) {
    kcmn_dec_input input = host::input_of(unit);
    kcmn_picture picture = {};
    kcmn_dec_stat stat = {};
    switch (what) {
      case action::drain: return drain();
      case action::flush: return decoder_.flush(false);
      case action::flush_and_forget: return decoder_.flush(true);
      // The unit's last byte, taken as signed, is the value: 0xFF sets -1. The same unit is still
      // fed afterwards.
      case action::configure: return mix(decoder_.configure(unit.empty() ? 0 : static_cast<i8>(unit.back())));
      case action::read_configuration: {
        u32 value = 0;
        mix(decoder_.configuration(value));
        return mix(value);
      }
      case action::restart_platform: decoder_.platform_deinit(); return decoder_.platform_init();
      case action::platform_deinit: return decoder_.platform_deinit();
      case action::platform_init: return decoder_.platform_init();
      case action::null_picture: return mix(decoder_.decode(&input, nullptr, &stat));
      case action::null_stat: return mix(decoder_.decode(&input, &picture, nullptr));
      case action::null_input: return mix(decoder_.decode(nullptr, &picture, &stat));
      case action::null_data: input.data = nullptr; break;
      case action::zero_size: input.size = 0; break;
      // The unit's length picks the value: 3 bytes give -1, 4 bytes give INT_MIN.
      case action::negative_size: input.size = unit.size() % 2 ? -1 : INT_MIN; break;
      default: return;
    }
    mix(host::decode_once(decoder_, input, stat, sink_));
  }

  // The rotation makes the order of values count. For a given value each step is reversible, so
  // two digests that differ stay different as long as the same values follow.
  void mix(u64 value) { digest_ = (std::rotl(digest_, 5) ^ value) * 0x9E3779B97F4A7C15; }

  void report(i32 status) {
    mix(status);
    if (!log_ || status >= 0) return;
    if (log_->failures.empty()) log_->pictures_before_failure = log_->pictures.size();
    log_->failures.push_back(status);
  }

  void read_every_sample(const kcmn_picture& picture) {
    if (log_) log_->pictures.push_back(host::checksum_line(picture));
    mix(u64{picture.width[0]} << 32 | picture.height[0]);
    host::for_each_row(picture, [&](host::bytes row) {
      samples_ += row.size();
      // Whole groups of eight first, then the tail: a row of 20 samples mixes two words and four
      // single bytes.
      for (; row.size() >= 8; row = row.subspan(8)) mix(load_unaligned<u64>(row.data()));
      for (const u8 sample : row) mix(sample);
    });
  }

  host::decoder& decoder_;
  decode_result* log_;
  // Captures this, so a player must stay where it was constructed; the sink of a copy would still
  // report to the first one.
  const host::picture_sink sink_ = [this](const kcmn_picture& picture) { read_every_sample(picture); };
  u64 digest_ = 1;
  u64 samples_ = 0;
};

// The bytes before the next marker. `rest` goes on behind the marker.
host::bytes take_until_marker(host::bytes& rest) {
  // Without a marker the search ends at the end of `rest`, so everything is taken and the clamp
  // below leaves `rest` empty. With 10 bytes and a marker at offset 4, 4 bytes are taken and 2
  // remain.
  const usize size = std::search(rest.begin(), rest.end(), marker.begin(), marker.end()) - rest.begin();
  const host::bytes taken = rest.first(size);
  rest = rest.subspan(std::min(size + marker.size(), rest.size()));
  return taken;
}

host::decoder_options options_of(scenario_header header) {
  return {.width = header.width,
          .height = header.height,
          .threads = header.threads < 2 ? 1 : header.threads + 1,
          .loop_filter = !header.no_loop_filter,
          .conceal = header.conceal != 0,
          .other_framing = header.other_framing != 0};
}

// What log_scenario asks in place of the header's threads, faults and limit on memory.
struct forced_mode {
  int threads;
  std::optional<int> steps;
  scenario_log& log;
};

u64 play(const host::decoder_kind& kind, host::bytes scenario, const forced_mode* forced = nullptr) {
  if (scenario.size() < sizeof(scenario_header)) return 0;
  const auto header = load_unaligned<scenario_header>(scenario.data());
  host::bytes rest = scenario.subspan(sizeof header);

  // Declared before the decoder, so that the limits cover its creation and, since locals die in
  // reverse order, its destruction too. A forced mode has no limit on block size; otherwise it is
  // 1 or 32 MiB.
  const faults limits(forced ? thread_plan(kind, forced->threads)
                             : fault_plan{.failing_allocation = header.failing_allocation,
                                          .failing_thread = header.failing_thread,
                                          .largest_block = usize{header.large_blocks ? 32u : 1u} << 20});
  host::decoder_options options = options_of(header);
  if (forced) options.threads = forced->threads;
  i32 status = KCMN_OK;
  const auto decoder = kind.create(options, status);
  if (!decoder) {
    if (forced) forced->log.delivered = {.pictures = {}, .failures = {status}, .pictures_before_failure = 0};
    return status;
  }
  if (header.config) decoder->configure(1);

  player run(*decoder, forced ? &forced->log.delivered : nullptr);
  int played = 0;
  // Thread modes may deliver the same pictures at different steps, so the limit on samples could
  // stop them at different places. A forced step count replaces that limit and lets another mode
  // play exactly the same steps.
  while (!rest.empty() && (forced && forced->steps ? played < *forced->steps : !run.has_seen_enough())) {
    const host::bytes step = take_until_marker(rest);
    // Two markers in a row, or one right behind the header, make an empty step. It calls nothing
    // but still counts as played.
    if (!step.empty()) run.step(static_cast<action>(step.front()), step.subspan(1));
    ++played;
  }
  if (!header.no_drain) run.drain();
  if (forced) {
    forced->log.steps = played;
    forced->log.threads_started = limits.threads();
  }
  return run.digest();
}

}  // namespace

std::vector<u8> make_scenario(const host::coded_stream& stream, scenario_header header, usize max_size) {
  header.width = stream.width;
  header.height = stream.height;
  std::vector<u8> scenario(sizeof header);
  store_unaligned(scenario.data(), header);
  for (const host::bytes unit : stream.units) {
    if (scenario.size() >= max_size) break;
    // The marker and action byte come on top of this cut. With a limit of 100 and 90 bytes
    // written, 10 bytes of the unit are kept and the scenario ends at 105.
    const host::bytes kept = unit.first(std::min(unit.size(), max_size - scenario.size()));
    scenario.insert(scenario.end(), marker.begin(), marker.end());
    scenario.push_back(to_int(action::none));
    scenario.insert(scenario.end(), kept.begin(), kept.end());
  }
  return scenario;
}

u64 play_scenario(const host::decoder_kind& kind, host::bytes scenario) { return play(kind, scenario); }

bool does_more_than_decode(host::bytes scenario) {
  if (scenario.size() < sizeof(scenario_header)) return false;
  if (load_unaligned<scenario_header>(scenario.data()).no_drain) return true;
  for (host::bytes rest = scenario.subspan(sizeof(scenario_header)); !rest.empty();) {
    const host::bytes step = take_until_marker(rest);
    if (step.empty()) continue;
    // Setting or reading the configuration only decodes on, and so does a value past the last action.
    const auto what = static_cast<action>(step.front());
    const bool decodes = what == action::none || what == action::configure || what >= action::read_configuration;
    // Only the action byte is there.
    const bool empty_unit = step.size() == 1;
    if (!decodes || empty_unit) return true;
  }
  return false;
}

scenario_log log_scenario(const host::decoder_kind& kind, host::bytes scenario, int threads, std::optional<int> steps) {
  scenario_log log;
  const forced_mode forced = {threads, steps, log};
  play(kind, scenario, &forced);
  return log;
}

}  // namespace vzr::test
