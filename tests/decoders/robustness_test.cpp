// What every decoder promises when memory, threads or the data fail it. Leaks and stray accesses show in the
// sanitizer presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <thread>

#include "support/faults.h"
#include "support/random.h"
#include "support/round_trip.h"
#include "support/scenario.h"
#include "support/streams.h"
#include "support/thread_modes.h"

namespace vzr::test {
namespace {

class decoder : public testing::TestWithParam<const host::decoder_kind*> {
 protected:
  // Runs `check(stream, threads)` on each small stream in each thread mode.
  template <class Check>
  static void for_each_stream(Check check) {
    for (const std::filesystem::path& path : small_streams(*GetParam())) {
      const test_stream stream(path);
      for (const int threads : thread_counts(*GetParam())) {
        SCOPED_TRACE(path.filename().string() + ", " + std::to_string(threads) + " threads");
        check(stream, threads);
      }
    }
  }

  // Fails the first, second, ... allocation or thread start of `decode`. The decoder either says so or does without.
  template <class Decode>
  static void fail_each_in_turn(int fault_plan::*nth, Decode decode, const checksums& expected) {
    for (fault_plan plan;;) {
      ++(plan.*nth);
      const faults injected(plan);
      const decode_result result = decode();
      if (!injected.struck()) break;
      if (result.failures.empty()) {
        EXPECT_EQ(result.pictures, expected) << "fault " << plan.*nth;
      } else {
        // Once it is created, the VP8 decoder has one status for every frame that it refuses.
        const bool refuses = GetParam()->name == "vp8" && plan.*nth > 1;
        EXPECT_EQ(result.failures.front(), refuses ? KCMN_ERR_BITSTREAM : KCMN_ERR_NOMEM) << "fault " << plan.*nth;
      }
    }
  }

  static void fail_each_in_turn(int fault_plan::*nth) {
    for_each_stream([nth](const test_stream& stream, int threads) {
      fail_each_in_turn(
          nth, [&] { return stream.decode({.threads = threads}); }, stream.expected);
    });
    fail_each_across_a_size_change(nth);
  }

  // The same where the coded size changes midway: the first small stream, then one of another size, in one decoder
  // made for the first. Where the format fixes the size at create, the second stream's data arrives at the wrong size.
  static void fail_each_across_a_size_change(int fault_plan::*nth) {
    const std::vector<std::filesystem::path> paths = small_streams(*GetParam());
    const test_stream first(paths.front());
    for (const std::filesystem::path& path : std::span(paths).subspan(1)) {
      const test_stream second(path);
      if (second.coded.width == first.coded.width && second.coded.height == first.coded.height) continue;
      host::coded_stream joined = first.coded;
      joined.units.insert(joined.units.end(), second.coded.units.begin(), second.coded.units.end());
      for (const int threads : thread_counts(*GetParam())) {
        SCOPED_TRACE(paths.front().filename().string() + " then " + path.filename().string() + ", " +
                     std::to_string(threads) + " threads");
        const auto decode = [&] {
          decode_result result;
          if (const auto decoder = first.create_decoder({.threads = threads}, result)) {
            feed(*decoder, joined.units, result);
            drain(*decoder, result);
          }
          return result;
        };
        const decode_result unhurt = decode();
        if (!unhurt.failures.empty()) return;  // the format refuses the second size, and each fault shows as that
        fail_each_in_turn(nth, decode, unhurt.pictures);
      }
      return;
    }
  }
};

TEST_P(decoder, reports_each_failed_allocation) { fail_each_in_turn(&fault_plan::failing_allocation); }
TEST_P(decoder, reports_each_failed_thread_start) { fail_each_in_turn(&fault_plan::failing_thread); }

TEST_P(decoder, survives_damaged_data) {
  random_source random;
  for_each_stream([&](const test_stream& stream, int threads) {
    for (int round = 0; round < 8; ++round) {
      scenario_header header = {};
      header.threads = threads - 1;
      header.conceal = round % 2;
      header.no_drain = round % 3 == 0;
      std::vector<u8> scenario = make_scenario(stream.coded, header, SIZE_MAX);
      for (int hits = 1 << round / 2; hits > 0; --hits) {
        scenario[random.between(sizeof header, static_cast<int>(scenario.size()) - 1)] = random.edgy(0, 255);
      }
      // Twice, for a result that depends on the heap's content or on timing.
      EXPECT_EQ(play_scenario(*stream.kind, scenario), play_scenario(*stream.kind, scenario)) << "round " << round;
    }
  });
}

// A stream played three times through one handle needs no more memory than twice through it: nothing is allocated
// per picture (the second round lets a decoder settle buffers that it swaps with the sets that a stream repeats).
// Streams that change the picture size reallocate by right. The count is that of the calling thread.
TEST_P(decoder, allocates_nothing_per_picture) {
  for_each_stream([](const test_stream& stream, int threads) {
    const auto size_of = [](const std::string& line) { return line.substr(0, line.find(' ')); };
    const bool resizes = std::ranges::any_of(
        stream.expected, [&](const std::string& line) { return size_of(line) != size_of(stream.expected.front()); });
    if (resizes) return;
    const auto allocations_for = [&](int rounds) {
      const faults counter;
      decode_result result;
      if (const auto handle = stream.create_decoder({.threads = threads}, result)) {
        for (int round = 0; round < rounds; ++round) feed(*handle, stream.coded.units, result);
        drain(*handle, result);
      }
      return counter.allocations();
    };
    EXPECT_EQ(allocations_for(3), allocations_for(2));
  });
}

INSTANTIATE_TEST_SUITE_P(, decoder, testing::ValuesIn(host::decoder_kinds().begin(), host::decoder_kinds().end()),
                         [](const auto& test) { return std::string(test.param->name); });

// Damaged copies of a decoder's streams keep what its header promises of the thread modes: four copies with each kind
// of damage, two of them with a second kind too, of every stream of tests/data; and one copy of the first units of each
// stream of the corpus, with a kind in turn, which bounds the cost. A splice takes units of a stream of tests/data: for
// one of tests/data, units of its own, which come twice then.
using threaded_decoder = testing::TestWithParam<const host::decoder_kind*>;

TEST_P(threaded_decoder, keeps_the_thread_promise_on_damaged_data) {
  const std::vector<std::filesystem::path> small = small_streams(*GetParam());
  std::vector<test_stream> donors;
  donors.reserve(small.size());
  for (const std::filesystem::path& path : small) donors.emplace_back(path);
  u64 seed = 0;
  const auto check = [&](const std::filesystem::path& path, std::span<const damage> kinds, int copies, usize units) {
    test_stream stream(path);
    stream.coded.units.resize(std::min(units, stream.coded.units.size()));
    const host::coded_stream& donor = donors[seed % donors.size()].coded;
    random_source random(++seed);
    for (const damage kind : kinds) {
      for (int copy = 0; copy < copies; ++copy) {
        const damaged_stream damaged(stream.coded, kind, copy % 2, random, donor);
        EXPECT_EQ(thread_rule_breach(stream, damaged.coded()), "")
            << path.filename().string() << ", " << name_of(kind) << ", copy " << copy;
      }
    }
  };
  for (const std::filesystem::path& path : small) check(path, damages, 4, SIZE_MAX);
  for (const std::filesystem::path& path : corpus_streams(*GetParam())) {
    check(path, std::span(damages).subspan(seed % damages.size(), 1), 1, 24);
  }
}

std::vector<const host::decoder_kind*> threaded_kinds() {
  std::vector<const host::decoder_kind*> kinds;
  std::ranges::copy_if(host::decoder_kinds(), std::back_inserter(kinds),
                       [](const host::decoder_kind* kind) { return has_thread_modes(*kind); });
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(, threaded_decoder, testing::ValuesIn(threaded_kinds()),
                         [](const auto& test) { return std::string(test.param->name); });

// Every codec at once, each on threads of its own: handles share nothing that one of them could spoil.
TEST(codecs, work_side_by_side) {
  host::encoder_options options;
  options.width = 176;
  options.height = 144;
  options.bitrate_kbit = 200;
  options.period = 2;
  std::vector<std::pair<const host::encoder_kind*, encode_result>> encoded_alone;
  for (const host::encoder_kind* kind : host::encoder_kinds()) {
    encoded_alone.emplace_back(kind, encode_footage(*kind, options, 4));
    ASSERT_EQ(encoded_alone.back().second.frames.size(), 4u) << kind->name;
  }

  std::vector<std::jthread> players;
  for (const host::decoder_kind* kind : host::decoder_kinds()) {
    for (const int threads : {1, 4}) {
      players.emplace_back([kind, threads] {
        for (const std::filesystem::path& path : small_streams(*kind)) {
          const test_stream stream(path);
          EXPECT_EQ(stream.decode({.threads = threads}).pictures, stream.expected) << path;
        }
      });
    }
  }
  for (const auto& alone : encoded_alone) {
    players.emplace_back([&options, &alone] {
      const encode_result again = encode_footage(*alone.first, options, 4);
      EXPECT_EQ(again.frames, alone.second.frames) << alone.first->name;
      EXPECT_EQ(again.recon, alone.second.recon) << alone.first->name;
    });
  }
}

}  // namespace
}  // namespace vzr::test
