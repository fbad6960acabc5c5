/*
 * Finds test streams on disk, loads them with their expected checksums and runs them through
 * decoders. Whatever a decoder returns ends up in a decode_result: pictures through the sink,
 * statuses through note. Units are fed in order and drain comes last, which is what
 * test_stream::decode does in one call.
 */
#include "support/streams.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "host/md5.h"

namespace vzr::test {

namespace fs = std::filesystem;

namespace {

host::picture_sink checksum_sink(decode_result& result) {
  return [&result](const kcmn_picture& picture) { result.pictures.push_back(host::checksum_line(picture)); };
}

// Must run after the call has delivered its pictures, since the first failure records how many
// there are by then.
void note(int32_t status, decode_result& result) {
  if (status >= 0) return;
  if (result.failures.empty()) result.pictures_before_failure = result.pictures.size();
  result.failures.push_back(status);
}

std::vector<fs::path> streams_below(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const fs::path& path : fs::recursive_directory_iterator(folder)) {
    const bool is_stream = path.extension() == ".ivf" || path.extension() == ".264";
    if (is_stream && path.parent_path().filename() != "small") paths.push_back(fs::absolute(path));
  }
  // Directory iteration has no specified order.
  std::ranges::sort(paths);
  return paths;
}

}  // namespace

// Joining an absolute path replaces the data folder, so the paths from small_streams and
// corpus_streams work here too. The units in `coded` are views into content_, which must therefore
// live as long as they do.
test_stream::test_stream(const fs::path& path)
    : needs_config(path.stem().string().ends_with("config1")), content_(host::read_file(data_folder() / path)) {
  coded = host::parse_container(content_).value();
  kind = host::find_decoder(kcmn_fcc2mt(coded.fourcc));
  std::ifstream lines((data_folder() / path).replace_extension(".md5"));
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
}

std::unique_ptr<host::decoder> test_stream::create_decoder(host::decoder_options options, decode_result& result) const {
  if (!options.width) options.width = coded.width;
  if (!options.height) options.height = coded.height;
  int32_t status = KCMN_OK;
  std::unique_ptr<host::decoder> decoder = kind->create(options, status);
  note(status, result);
  // Configured before the caller can feed the first unit.
  if (decoder && needs_config) note(decoder->configure(1), result);
  return decoder;
}

decode_result test_stream::decode(host::decoder_options options) const {
  decode_result result;
  if (const auto decoder = create_decoder(options, result)) {
    feed(*decoder, coded.units, result);
    drain(*decoder, result);
  }
  return result;
}

void feed(host::decoder& decoder, std::span<const host::bytes> units, decode_result& result) {
  for (const host::bytes unit : units) {
    // The block is freed once the call returns, so a sanitizer also sees a decoder reading a unit
    // later than that.
    note(decoder.feed(std::vector(unit.begin(), unit.end()), checksum_sink(result)), result);
  }
}

void drain(host::decoder& decoder, decode_result& result) { note(decoder.drain(checksum_sink(result)), result); }

std::vector<int> thread_counts(const host::decoder_kind& kind) {
  return kind.threaded ? std::vector{1, 3, 4} : std::vector{1};
}

fs::path data_folder() { return TEST_DATA_DIR; }

std::vector<fs::path> small_streams(const host::decoder_kind& kind) { return streams_below(data_folder() / kind.name); }

std::vector<fs::path> corpus_streams(const host::decoder_kind& kind) {
  const char* const corpus = std::getenv("VAZURIZOR_CORPUS");
  // A variable that is set but empty counts as unset.
  return corpus && *corpus ? streams_below(fs::path(corpus) / kind.name) : std::vector<fs::path>{};
}

}  // namespace vzr::test
