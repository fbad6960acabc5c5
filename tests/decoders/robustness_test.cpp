// What every decoder promises when memory, threads or the data fail it. Leaks and stray accesses show in the
// sanitizer presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/faults.h"
#include "support/random.h"
#include "support/scenario.h"
#include "support/streams.h"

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

  // Fails the first, second, ... allocation or thread start. The decoder either says so or does without.
  static void fail_each_in_turn(int fault_plan::*nth) {
    for_each_stream([nth](const test_stream& stream, int threads) {
      for (fault_plan plan;;) {
        ++(plan.*nth);
        const faults injected(plan);
        const decode_result result = stream.decode({.threads = threads});
        if (!injected.struck()) break;
        if (result.failures.empty()) {
          EXPECT_EQ(result.pictures, stream.expected) << "fault " << plan.*nth;
        } else {
          // Once it is created, the VP8 decoder has one status for every frame that it refuses.
          const bool refuses = stream.kind->name == "vp8" && plan.*nth > 1;
          EXPECT_EQ(result.failures.front(), refuses ? KCMN_ERR_BITSTREAM : KCMN_ERR_NOMEM) << "fault " << plan.*nth;
        }
      }
    });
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

TEST(decoders, work_side_by_side) {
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
}

}  // namespace
}  // namespace vzr::test
