/*
 * Splits a coded file that is already in memory into its units, and writes files of the same two
 * kinds. Reading copies no payload: the units are views into the caller's content, which has to
 * outlive them. For IVF the writer puts a header down first, counts the frames as they pass, and
 * goes back in finish() to fill in the count, so finish() comes after the last write().
 */
#include "host/container.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

constexpr uint32_t ivf_signature = KCMN_FOURCC('D', 'K', 'I', 'F');

// Little-endian, as are both supported architectures.
struct ivf_header {
  // Copied raw to and from the file, so order and widths matter; the fields fill 32 bytes without
  // padding.
  uint32_t signature;
  uint16_t version;
  uint16_t header_size;
  int32_t fourcc;
  uint16_t width, height;
  uint32_t rate_numerator, rate_denominator;
  uint32_t frames;
  uint32_t unused;
};

struct ivf_frame_header {
  // The time is in halves because a uint64_t, aligned to 8, would grow the record from 12 bytes to
  // 16.
  uint32_t size;
  uint32_t time_low, time_high;
};

// Takes a record off the front of `rest`.
template <class Record>
bool take(bytes& rest, Record& record) {
  if (rest.size() < sizeof record) return false;
  std::memcpy(&record, rest.data(), sizeof record);
  rest = rest.subspan(sizeof record);
  return true;
}

template <class Record>
bytes bytes_of(const Record& record) {
  return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

std::optional<coded_stream> parse_ivf(bytes rest) {
  ivf_header header;
  if (!take(rest, header) || header.signature != ivf_signature) return {};
  coded_stream stream;
  stream.fourcc = header.fourcc;
  stream.width = header.width;
  stream.height = header.height;
  if (header.rate_numerator != 0 && header.rate_denominator != 0) {
    stream.rate_numerator = header.rate_numerator;
    stream.rate_denominator = header.rate_denominator;
  }
  for (ivf_frame_header frame; take(rest, frame);) {
    // If a header announces 100 bytes and 40 are left, the unit gets those 40, `rest` becomes
    // empty and the loop ends with the flag set.
    stream.truncated = frame.size > rest.size();
    stream.units.push_back(rest.first(std::min<size_t>(frame.size, rest.size())));
    rest = rest.subspan(stream.units.back().size());
  }
  stream.truncated |= !rest.empty();
  return stream;
}

// The offset of the first 00 00 01 at or after `from`, or the size.
size_t next_start_code(bytes content, size_t from) {
  // `at` is where the 01 may be, hence the 2. For 00 00 00 01 the result is 1, not 0.
  for (size_t at = from + 2; at < content.size(); ++at) {
    const void* const one = std::memchr(&content[at], 1, content.size() - at);
    if (!one) break;
    at = static_cast<const uint8_t*>(one) - content.data();
    if (content[at - 1] == 0 && content[at - 2] == 0) return at - 2;
  }
  return content.size();
}

std::optional<coded_stream> parse_annex_b(bytes content) {
  size_t start = next_start_code(content, 0);
  const bool only_zeros_before = std::ranges::all_of(content.first(start), [](uint8_t byte) { return byte == 0; });
  if (start == content.size() || !only_zeros_before) return {};
  coded_stream stream;
  stream.fourcc = KCMN_FOURCC('H', '2', '6', '4');
  while (start < content.size()) {
    // Searching from `start` itself would find the same start code again and never advance.
    const size_t end = next_start_code(content, start + 3);
    stream.units.push_back(content.subspan(start, end - start));
    start = end;
  }
  return stream;
}

}  // namespace

std::optional<coded_stream> parse_container(bytes content) {
  std::optional<coded_stream> stream = parse_ivf(content);
  return stream ? stream : parse_annex_b(content);
}

container_writer::container_writer(const std::string& path, int32_t fourcc, int width, int height, int frame_rate)
    : output_(path, file::mode::write),
      fourcc_(fourcc),
      width_(width),
      height_(height),
      frame_rate_(frame_rate),
      ivf_(kcmn_fcc2mt(fourcc) != KCMN_MT_H264) {
  if (ivf_) write_ivf_header();
}

void container_writer::write(bytes frame) {
  // Counted before the empty check: a dropped second frame leaves times 0 and 2, but two frames.
  const uint64_t time = time_++;
  if (frame.empty()) return;
  if (ivf_) {
    output_.write(bytes_of(ivf_frame_header{static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(time),
                                            static_cast<uint32_t>(time >> 32)}));
  }
  output_.write(frame);
  ++frames_;
}

void container_writer::finish() {
  if (ivf_ && output_.rewind()) write_ivf_header();
  output_.flush();
}

void container_writer::write_ivf_header() {
  output_.write(
      bytes_of(ivf_header{ivf_signature, 0, sizeof(ivf_header), fourcc_, static_cast<uint16_t>(width_),
                          static_cast<uint16_t>(height_), static_cast<uint32_t>(frame_rate_), 1, frames_, 0}));
}

}  // namespace host
