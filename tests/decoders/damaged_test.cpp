// Damaged streams of tests/data/damaged that once showed a fault, in every thread mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/streams.h"
#include "support/thread_modes.h"

namespace vzr::test {
namespace {

// Nearly every partition of its one P picture refers to a picture that the buffer lacks. The message that says so
// comes at most once a picture, whichever thread reconstructs it.
TEST(damaged, h264_says_once_a_picture_that_a_reference_is_missing) {
  const test_stream stream("damaged/h264_missing_references_4096x2304.264");
  for (const int threads : thread_counts(*stream.kind)) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    testing::internal::CaptureStdout();
    stream.decode({.threads = threads});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::ranges::count(printed, '\n'), 1);
    EXPECT_TRUE(printed.starts_with("unexpected reference picture\n"));
  }
}

// On these threads once showed pictures that one thread does not. The H.264 decoder may drop more pictures with
// threads, but shows nothing else.
TEST(damaged, h264_shows_with_threads_some_of_the_pictures_of_one_thread) {
  for (const char* const path :
       {"damaged/h264_threads_accept_808.264", "damaged/h264_threads_accept_3416.264",
        "damaged/h264_threads_repeated_reference.264", "damaged/h264_threads_damaged_reference.264"}) {
    const test_stream stream(path);
    const checksums alone = stream.decode().pictures;
    for (const int threads : {3, 4}) {
      const checksums shown = stream.decode({.threads = threads}).pictures;
      EXPECT_TRUE(is_subsequence(shown, alone))
          << path << ", " << threads << " threads: " << testing::PrintToString(shown) << " against one thread's "
          << testing::PrintToString(alone);
    }
  }
}

// After a picture that the decoder refused, these once gave other pictures with threads than on one.
TEST(damaged, wmv7_gives_the_same_pictures_in_every_thread_mode) {
  for (const char* path : {"damaged/wmv7_damaged_then_p_64x48.ivf", "damaged/wmv7_damaged_qcif.ivf",
                           "damaged/wmv7_damaged_spliced.ivf", "damaged/wmv7_damaged_swapped.ivf"}) {
    const test_stream stream(path);
    const decode_result one_thread = stream.decode({.threads = 1});
    EXPECT_FALSE(one_thread.failures.empty()) << path;
    for (const int threads : thread_counts(*stream.kind)) {
      SCOPED_TRACE(std::string(path) + ", " + std::to_string(threads) + " threads");
      const decode_result result = stream.decode({.threads = threads});
      EXPECT_EQ(result.failures, one_thread.failures);
      EXPECT_EQ(result.pictures, one_thread.pictures);
    }
  }
}

}  // namespace
}  // namespace vzr::test
