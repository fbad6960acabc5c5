// An encoder's output through the decoder of its format.
#pragma once

#include "host/encoder.h"
#include "support/streams.h"

namespace vzr::test {

struct encode_result {
  std::vector<std::vector<uint8_t>> frames;  // those that were not dropped
  checksums recon;                           // likewise
  std::vector<int32_t> failures;
  size_t bytes = 0;
  double mean_psnr = 0;
};

// Encodes the first `count` pictures of the made footage.
encode_result encode_footage(const host::encoder_kind& kind, const host::encoder_options& options, int count);

// Decodes and drains. `decoder_name` is that of the format, such as "h263".
decode_result decode_frames(std::string_view decoder_name, std::span<const std::vector<uint8_t>> frames);

}  // namespace vzr::test
