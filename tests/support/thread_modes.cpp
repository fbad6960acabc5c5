/*
 * Checks that a decoder gives the same results in 1, 3 and 4 threads, on damaged streams as well.
 * One overload of thread_rule_breach decodes a stream once per mode and passes the three results
 * to the other, which applies the rule and returns an empty string when it holds. damaged_stream
 * makes the input for this from a sound stream, drawing each choice from the random_source, so the
 * same seed and arguments give the same damage.
 */
#include "support/thread_modes.h"

#include <algorithm>
#include <sstream>

namespace vzr::test {
namespace {

bool is_vp8(const host::decoder_kind& kind) { return kind.name == "vp8"; }

void flip_a_bit(std::vector<u8>& unit, random_source& random) {
  // Flipping the same bit a second time restores it, so several flips may change less than their
  // number.
  if (!unit.empty()) unit[random.between(0, static_cast<int>(unit.size()) - 1)] ^= 1 << random.between(0, 7);
}

// The failures, and how many pictures came before the first.
std::string failures_of(const decode_result& result) {
  std::ostringstream text;
  text << '[';
  for (usize i = 0; i < result.failures.size(); ++i) text << (i ? " " : "") << result.failures[i];
  text << ']';
  if (!result.failures.empty()) text << " after " << result.pictures_before_failure << " pictures";
  return text.str();
}

// The first picture in which `b` leaves `a`, and the failures of both.
std::string difference(const decode_result& a, const decode_result& b) {
  // Stops at the end of the shorter list: if 5 pictures equal the first 5 of 7, the index reported
  // is 5.
  const auto [first, ignored] = std::ranges::mismatch(a.pictures, b.pictures);
  std::ostringstream text;
  text << a.pictures.size() << " and " << b.pictures.size() << " pictures, the first to differ is "
       << first - a.pictures.begin() << "; failures " << failures_of(a) << " and " << failures_of(b);
  return text.str();
}

}  // namespace

bool is_subsequence(const checksums& part, const checksums& whole) {
  auto next = whole.begin();
  for (const std::string& line : part) {
    // The earliest match is the best one, as it leaves the most lines for the rest. Stepping past
    // it means a repeated line needs as many copies in `whole`: A A is not found in A B.
    next = std::find(next, whole.end(), line);
    if (next == whole.end()) return false;
    ++next;
  }
  return true;
}

bool has_thread_modes(const host::decoder_kind& kind) { return kind.threaded || is_vp8(kind); }

fault_plan thread_plan(const host::decoder_kind& kind, int threads) {
  // VP8 is steered by a failing start instead of the threads option. With 3, two starts succeed
  // and the third fails, which makes three threads with the caller; with 1, the first already
  // fails. Other decoders get 0, which fails none.
  return {.failing_thread = is_vp8(kind) ? threads : 0};
}

std::string thread_rule_breach(const host::decoder_kind& kind, std::span<const decode_result, 3> results,
                               bool more_than_decoding) {
  const auto same = [](const decode_result& a, const decode_result& b) {
    return a.pictures == b.pictures && a.failures == b.failures;
  };
  // Here 1 thread may deliver more than the others, so its failures are not compared and its
  // pictures need only contain those of 3 threads in the same order. 3 and 4 threads must still
  // agree fully.
  if (kind.name == "h264" || more_than_decoding) {
    if (!same(results[1], results[2])) return "3 and 4 threads differ: " + difference(results[1], results[2]);
    if (!is_subsequence(results[1].pictures, results[0].pictures)) {
      return "3 threads deliver pictures that 1 thread does not: " + difference(results[0], results[1]);
    }
    return {};
  }
  for (const int i : {1, 2}) {
    if (!same(results[0], results[i])) {
      return "1 and " + std::to_string(compared_threads[i]) + " threads differ: " + difference(results[0], results[i]) +
             (same(results[1], results[2]) ? "; 3 and 4 agree" : "; 3 and 4 differ too");
    }
  }
  return {};
}

std::string thread_rule_breach(const test_stream& stream, const host::coded_stream& damaged, int* threads_started) {
  std::array<decode_result, 3> results;
  std::array<std::vector<int32_t>, 3> statuses;  // of each unit, for the account of a breach
  for (usize i = 0; i < results.size(); ++i) {
    // Must exist before the decoder, whose thread starts it counts and may fail, and outlive it.
    const faults plan(thread_plan(*stream.kind, compared_threads[i]));
    const auto decoder = stream.create_decoder(
        {.width = damaged.width, .height = damaged.height, .threads = compared_threads[i]}, results[i]);
    // The refusal is already among the failures, so the modes are still compared on it.
    if (!decoder) continue;
    for (const host::bytes unit : damaged.units) {
      const usize before = results[i].failures.size();
      // One unit at a time, so that a new failure can be put down to the unit that caused it.
      feed(*decoder, std::span(&unit, 1), results[i]);
      statuses[i].push_back(results[i].failures.size() > before ? results[i].failures.back() : KCMN_OK);
    }
    drain(*decoder, results[i]);
    // Overwritten in each pass, so the caller gets the count of the last mode whose decoder was
    // created.
    if (threads_started) *threads_started = plan.threads();
  }
  std::string breach = thread_rule_breach(*stream.kind, results);
  // The lengths differ when just one of the two modes was refused a decoder; there is then nothing
  // to pair up.
  if (breach.empty() || statuses[0].size() != statuses[1].size()) return breach;
  std::ostringstream text;
  for (usize unit = 0; unit < statuses[0].size(); ++unit) {
    if (statuses[0][unit] != statuses[1][unit])
      text << ' ' << unit << ':' << statuses[0][unit] << '/' << statuses[1][unit];
  }
  return breach + "; units whose status differs in 1 and 3 threads:" + (text.str().empty() ? " none" : text.str());
}

const char* name_of(damage kind) {
  switch (kind) {
    case damage::truncated: return "truncated";
    case damage::units_cut: return "units cut";
    case damage::units_dropped: return "units dropped";
    case damage::units_swapped: return "units swapped";
    case damage::bits_flipped: return "bits flipped";
    case damage::units_spliced: return "units spliced";
    case damage::size_changed: return "size changed";
  }
  return "";
}

damaged_stream::damaged_stream(const host::coded_stream& stream, damage kind, bool then_another, random_source& random,
                               const host::coded_stream& donor)
    : coded_(stream) {
  // Damage is done to copies, which leaves the source stream's bytes untouched.
  for (const host::bytes unit : stream.units) units_.emplace_back(unit.begin(), unit.end());
  apply(kind, random, donor);
  if (then_another) apply(damages[random.between(0, damages.size() - 1)], random, donor);
  // Set only after all damage, because resizing, erasing and inserting would leave earlier views
  // dangling.
  coded_.units.assign(units_.begin(), units_.end());
}

void damaged_stream::apply(damage kind, random_source& random, const host::coded_stream& donor) {
  const auto any_unit = [&] { return random.between(0, static_cast<int>(units_.size()) - 1); };
  switch (kind) {
    case damage::truncated:
      if (units_.empty()) break;
      units_.resize(random.between(1, static_cast<int>(units_.size())));
      // An empty unit is no damage: to threads it means the end of the stream.
      units_.back().resize(random.between(1, std::max(1, static_cast<int>(units_.back().size()))));
      break;
    case damage::units_cut: {
      // A burst: bits flipped in a unit, and the one or two after it cut short.
      if (units_.empty()) break;
      const int first = any_unit();
      // Clamped at the end of the stream: in 10 units, a burst of 3 from unit 8 covers only 8 and
      // 9.
      const int end = std::min(first + random.between(2, 3), static_cast<int>(units_.size()));
      for (int i = first; i < end; ++i) {
        std::vector<u8>& unit = units_[i];
        if (i > first) {
          // The lower bound of 1 turns a unit that was empty into a single zero byte.
          unit.resize(random.between(1, std::max(1, static_cast<int>(unit.size()))));
        } else {
          flip_a_bit(unit, random);
        }
      }
      break;
    }
    case damage::units_dropped:
      // The last remaining unit is never dropped.
      for (int count = random.between(1, 3); count > 0 && units_.size() > 1; --count) {
        units_.erase(units_.begin() + any_unit());
      }
      break;
    case damage::units_swapped: {
      if (units_.empty()) break;
      const int first = any_unit();
      // The partner is one to three places on, but at most the last unit. If `first` is the last
      // one, it is swapped with itself and nothing changes.
      std::swap(units_[first], units_[std::min(first + random.between(1, 3), static_cast<int>(units_.size()) - 1)]);
      break;
    }
    case damage::bits_flipped:
      for (int count = random.between(1, 8); count > 0 && !units_.empty(); --count)
        flip_a_bit(units_[any_unit()], random);
      break;
    case damage::units_spliced:
      // A few units of the donor, anywhere.
      for (int count = random.between(1, 3); count > 0 && !donor.units.empty(); --count) {
        const host::bytes unit = donor.units[random.between(0, static_cast<int>(donor.units.size()) - 1)];
        // The upper bound is the size itself, so a unit may also go behind the last.
        const int at = units_.empty() ? 0 : random.between(0, static_cast<int>(units_.size()));
        units_.emplace(units_.begin() + at, unit.begin(), unit.end());
      }
      break;
    case damage::size_changed:
      // Only the declared size changes, not the units. A width of 176 becomes something from 1 to
      // 352, and edgy favours those two ends.
      coded_.width = random.edgy(1, 2 * std::max(coded_.width, 1));
      coded_.height = random.edgy(1, 2 * std::max(coded_.height, 1));
      break;
  }
}

}  // namespace vzr::test
