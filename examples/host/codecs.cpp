// The list of adapters.
#include <algorithm>

#include "host/encoder.h"

namespace host {

// extern const decoder_kind NAME_decoder;
extern const decoder_kind h264_decoder;
extern const decoder_kind h263_decoder;
extern const decoder_kind mpeg4_decoder;
extern const decoder_kind vc1_decoder;
extern const decoder_kind vp8_decoder;
extern const decoder_kind mpeg4v3_decoder;
extern const decoder_kind wmv7_decoder;
extern const decoder_kind wmv8_decoder;

// extern const encoder_kind NAME_encoder;
extern const encoder_kind h264_encoder;
extern const encoder_kind h263_encoder;
extern const encoder_kind mpeg4_encoder;

// The vector is built on the first call, once even if threads race for it. It holds only
// addresses, so it does not matter whether the adapters' own objects have been initialised by
// then. The span stays valid after the return because the vector is static and nothing changes it
// later.
std::span<const decoder_kind* const> decoder_kinds() {
  static const std::vector<const decoder_kind*> kinds = {
      // &NAME_decoder,
      &h264_decoder, &h263_decoder,    &mpeg4_decoder, &vc1_decoder,
      &vp8_decoder,  &mpeg4v3_decoder, &wmv7_decoder,  &wmv8_decoder,
  };
  return kinds;
}

std::span<const encoder_kind* const> encoder_kinds() {
  static const std::vector<const encoder_kind*> kinds = {
      // &NAME_encoder,
      &h264_encoder,
      &h263_encoder,
      &mpeg4_encoder,
  };
  return kinds;
}

// The list order decides: if two kinds named the same media type, the earlier one would be
// returned.
const decoder_kind* find_decoder(int32_t media_type) {
  for (const decoder_kind* kind : decoder_kinds()) {
    if (std::ranges::count(kind->media_types, media_type) != 0) return kind;
  }
  return nullptr;
}

// Names have to match exactly, case included. The result points to the adapter's own object, so
// the caller does not free it.
const decoder_kind* find_decoder(std::string_view name) {
  for (const decoder_kind* kind : decoder_kinds()) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

const encoder_kind* find_encoder(std::string_view name) {
  for (const encoder_kind* kind : encoder_kinds()) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

}  // namespace host
