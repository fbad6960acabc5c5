// Damaged streams of tests/data/damaged that once showed a fault, in every thread mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/streams.h"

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

}  // namespace
}  // namespace vzr::test
