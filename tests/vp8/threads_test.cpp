// The row threads give the same pictures whatever their number. The processors decide that number, so a failed thread
// start stands in for a smaller machine: with the k-th start failing, k threads decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/faults.h"
#include "support/streams.h"

namespace vzr::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> streams_with_partitions() {
  const host::decoder_kind& kind = *host::find_decoder("vp8");
  std::vector<fs::path> paths = small_streams(kind);
  for (const fs::path& path : corpus_streams(kind)) {
    if (path.parent_path().filename() != "unsupported") paths.push_back(path);
  }
  return paths;
}

using vp8_threads = testing::TestWithParam<fs::path>;

TEST_P(vp8_threads, give_the_same_pictures_in_any_number) {
  const test_stream stream(GetParam());
  int started = 0;
  {
    const faults counted;
    ASSERT_EQ(stream.decode().pictures, stream.expected);
    started = counted.threads();
  }
  for (int threads = 1; threads <= started; ++threads) {
    const faults fewer({.failing_thread = threads});
    const decode_result result = stream.decode();
    EXPECT_EQ(result.failures, std::vector<int32_t>{}) << threads << " threads";
    EXPECT_EQ(result.pictures, stream.expected) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(, vp8_threads, testing::ValuesIn(streams_with_partitions()), [](const auto& test) {
  std::string name = test.param.stem().string();
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

}  // namespace
}  // namespace vzr::test
