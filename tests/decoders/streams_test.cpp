// Every decoder on every stream, in every thread mode.
#include "support/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vzr::test {
namespace {

namespace fs = std::filesystem;

// The first failure of each valid stream that the library refuses, where it is not KCMN_ERR_BITSTREAM.
int32_t refusal_of(const test_stream& stream, const std::string& name, int threads) {
  // Keyed by the file's stem. A stream that is not listed here has to fail with
  // KCMN_ERR_BITSTREAM, so a new refused stream needs an entry only if its status differs.
  static const std::map<std::string, int32_t> statuses = {
      {"interlaced", KCMN_ERR_UNSUPPORTED},
      {"global_motion", KCMN_ERR_UNSUPPORTED},
      {"overlapped_compensation", KCMN_ERR_UNSUPPORTED},
      {"not_8_bit", KCMN_ERR_UNSUPPORTED},
      {"main_rtm_flag_0", KCMN_ERR_UNSUPPORTED},
      {"adv_interlace_flag", KCMN_ERR_INVALID},
      {"complex_profile", KCMN_ERR_INVALID},
  };
  // The H.264 streams are settled before the table is read, so an entry there has no effect on
  // them. Here alone the thread count matters: redundant_slices gives KCMN_ERR_BITSTREAM on one
  // thread and KCMN_ERR_INVALID on more.
  if (stream.kind->name == "h264") {
    return name == "redundant_slices" && threads == 1 ? KCMN_ERR_BITSTREAM : KCMN_ERR_INVALID;
  }
  return statuses.contains(name) ? statuses.at(name) : KCMN_ERR_BITSTREAM;
}

void expect_refusal(const test_stream& stream, const std::string& name, int threads) {
  // Pictures that still come out of a refused stream. For a name that is not listed, even one
  // picture fails the test.
  static const std::map<std::string, size_t> pictures = {{"redundant_slices", 4}, {"base_size_change", 2}};
  const decode_result result = stream.decode({.threads = threads});
  // The return stands after the decode, so that this stream still runs in every thread mode.
  if (name == "vol_size_change") return;  // accepted; its pictures are undefined, and only have to be safe
  ASSERT_FALSE(result.failures.empty());
  EXPECT_EQ(result.failures.front(), refusal_of(stream, name, threads));
  EXPECT_EQ(result.pictures.size(), pictures.contains(name) ? pictures.at(name) : 0);
}

// The first `unordered` pictures may come in any order.
void expect_exact(const test_stream& stream, int threads, size_t unordered) {
  decode_result result = stream.decode({.threads = threads});
  EXPECT_EQ(result.failures, std::vector<int32_t>{});
  checksums expected = stream.expected;
  ASSERT_FALSE(expected.empty());
  for (checksums* lines : {&result.pictures, &expected}) {
    // Sorting the same stretch of both lists drops its order but still compares its content. With
    // `unordered` 0 the stretch is empty and the order counts from the first picture; with 20 and
    // only 12 pictures, the minimum keeps the span within the list.
    std::ranges::sort(std::span(*lines).first(std::min(unordered, lines->size())));
  }
  // This check does not end the function, so after a wrong count the loop still names the first
  // picture that differs, within the length of the shorter list.
  EXPECT_EQ(result.pictures.size(), expected.size());
  for (size_t i = 0; i < std::min(result.pictures.size(), expected.size()); ++i) {
    ASSERT_EQ(result.pictures[i], expected[i]) << "picture " << i;
  }
}

using stream = testing::TestWithParam<fs::path>;

TEST_P(stream, decodes_as_documented) {
  const test_stream subject(GetParam());
  const fs::path folder = GetParam().parent_path().filename();
  for (const int threads : thread_counts(*subject.kind)) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    if (folder == "unsupported") {
      expect_refusal(subject, GetParam().stem(), threads);
    } else {
      expect_exact(subject, threads, folder == "undeclared_reorder" ? 20 : 0);
    }
  }
}

void add_streams(std::vector<fs::path>& paths, const std::vector<fs::path>& more) {
  paths.insert(paths.end(), more.begin(), more.end());
}

std::vector<fs::path> all_streams() {
  std::vector<fs::path> paths;
  for (const host::decoder_kind* kind : host::decoder_kinds()) {
    add_streams(paths, small_streams(*kind));
    add_streams(paths, corpus_streams(*kind));
  }
  return paths;
}

// "h264_limits_high_size_change", so that --gtest_filter='*/h264_*' picks a decoder.
std::string name_of(const testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem();
  // Puts folder names in front, innermost first, up to and including the one that names a decoder.
  // Every path needs such a folder above it, since nothing else ends the loop.
  for (fs::path folder = info.param.parent_path();; folder = folder.parent_path()) {
    name.insert(0, folder.filename().string() + '_');
    if (host::find_decoder(folder.filename().string())) break;
  }
  // GoogleTest takes only letters, digits and underscores in a parameter's name. Names must also
  // stay distinct after this, so two files may not differ in punctuation alone.
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(, stream, testing::ValuesIn(all_streams()), name_of);

}  // namespace
}  // namespace vzr::test
