// The test streams: tests/data, and the folder that VAZURIZOR_CORPUS names, if it does.
#pragma once

#include <filesystem>

#include "host/container.h"

namespace vzr::test {

using checksums = std::vector<std::string>;  // a line "WxH md5" for each picture

// What a decoder made of some units.
struct decode_result {
  checksums pictures;
  std::vector<int32_t> failures;
  size_t pictures_before_failure = SIZE_MAX;  // delivered before the first failure
};

class test_stream {
 public:
  // A relative path starts at tests/data: "h263/02_inter.ivf".
  explicit test_stream(const std::filesystem::path& path);
  test_stream(test_stream&&) = default;

  const host::decoder_kind* kind = nullptr;
  host::coded_stream coded;
  checksums expected;         // empty without an .md5 file
  bool needs_config = false;  // decode with configuration id 100 set to 1

  // The options' size, where it is 0, is the stream's. Null, with the status added to the failures, when the library
  // refuses.
  std::unique_ptr<host::decoder> create_decoder(host::decoder_options options, decode_result& result) const;

  // The whole stream through a new decoder, drained.
  decode_result decode(host::decoder_options options = {}) const;

 private:
  std::vector<uint8_t> content_;
};

// Feeds each unit from a heap block of exactly its size, so that a sanitizer sees any read beyond it.
void feed(host::decoder& decoder, std::span<const host::bytes> units, decode_result& result);
void drain(host::decoder& decoder, decode_result& result);

// 1, and 3 and 4 where the decoder has them.
std::vector<int> thread_counts(const host::decoder_kind& kind);

std::filesystem::path data_folder();

// Absolute paths in order: a decoder's streams in tests/data, and in the corpus (without those of its small/).
std::vector<std::filesystem::path> small_streams(const host::decoder_kind& kind);
std::vector<std::filesystem::path> corpus_streams(const host::decoder_kind& kind);

}  // namespace vzr::test
