// The two simplest ways to keep coded video in a file: an H.264 Annex B byte stream, and IVF.
#pragma once

#include <optional>

#include "host/file.h"

namespace host {

struct coded_stream {
  int32_t fourcc = 0;
  int width = 0;  // 0 where the container does not tell
  int height = 0;
  uint32_t rate_numerator = 30;  // pictures a second
  uint32_t rate_denominator = 1;
  std::vector<bytes> units;  // IVF frames, or NAL units with their start codes; they point into the file's content
  bool truncated = false;    // the file ends inside its last unit
};

// Nothing when the content is of neither kind.
std::optional<coded_stream> parse_container(bytes content);

// Writes Annex B for H.264 and IVF for the rest.
class container_writer {
 public:
  container_writer(const std::string& path, int32_t fourcc, int width, int height, int frame_rate);

  // An empty frame only advances the time.
  void write(bytes frame);
  void finish();

 private:
  void write_ivf_header();

  file output_;
  int32_t fourcc_;
  int width_, height_, frame_rate_;
  bool ivf_;
  uint32_t frames_ = 0;
  uint64_t time_ = 0;
};

}  // namespace host
