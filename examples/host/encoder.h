// One small interface over all encoders, shared by vzr and the tests. Each family's adapter (NAME_encoder.cpp) is its
// calling loop, written against the public headers only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/decoder.h"

namespace host {

// A setting that only one codec has: `--NAME N` on vzr's command line.
struct codec_option {
  std::string_view name;
  int default_value;
  std::string_view help;
};

struct encoder_options {
  int width = 0;
  int height = 0;
  int frame_rate = 30;
  int qp = 0;            // the fixed quantiser; with a bit rate, the first one, or 0 to leave that to the adapter
  int bitrate_kbit = 0;  // 0: fixed quantiser
  int period = 0;        // pictures from one intra picture to the next; 0: only the first is intra
  std::map<std::string, int, std::less<>> codec_values;  // by codec_option::name

  int operator[](const codec_option& option) const {
    const auto found = codec_values.find(option.name);
    return found == codec_values.end() ? option.default_value : found->second;
  }
};

struct coded_frame {
  bytes data;          // stream headers, if this is the first frame, and the picture; empty for a dropped frame
  kcmn_picture recon;  // at the input's size
};

class encoder {
 public:
  virtual ~encoder() = default;

  // What `frame` points to is lent until the next call.
  virtual int32_t encode(const kcmn_picture& input, coded_frame& frame) = 0;
};

struct encoder_kind {
  std::string_view name;
  int32_t fourcc;
  std::span<const codec_option> options;

  // Null, and the reason in `status`, when the library refuses.
  std::unique_ptr<encoder> (*create)(const encoder_options& options, int32_t& status);
};

std::span<const encoder_kind* const> encoder_kinds();

// Null when there is no such encoder.
const encoder_kind* find_encoder(std::string_view name);

}  // namespace host
