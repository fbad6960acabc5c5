// One small interface over all decoders, shared by vzr, the stream tests and the fuzz targets. Each family's adapter
// (NAME_decoder.cpp) is its calling loop, written against the public headers only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "vazurizor/common.h"

namespace host {

using bytes = std::span<const uint8_t>;

// Receives each picture at its visible size. The samples are lent for the duration of the call.
using picture_sink = std::function<void(const kcmn_picture&)>;

// A decoder ignores what it has no parameter for.
struct decoder_options {
  int width = 0;  // as the container has it
  int height = 0;
  int threads = 1;             // 1, 3 or 4
  bool loop_filter = true;     // false: one thread and no loop filter
  bool conceal = false;        // error concealment
  bool other_framing = false;  // H.264: units lack start codes; VC-1: frames have an 8-byte prefix
};

class decoder {
 public:
  virtual ~decoder() = default;

  // Decodes one unit of the container, in as many calls as the format takes. Returns KCMN_OK or the first failure;
  // a status that valid streams bring about is no failure.
  virtual int32_t feed(bytes unit, const picture_sink& sink) = 0;

  // Delivers the pictures that are held back.
  virtual int32_t drain(const picture_sink& /*sink*/) { return KCMN_OK; }

  // Drops them, as a player does when it seeks. A family with two kinds of flush does the deeper one on
  // `forget_stream`.
  virtual void flush(bool /*forget_stream*/) {}

  // Sets the decoder's one setting, configuration id 100, and reads it back.
  virtual int32_t configure(int32_t /*value*/) { return KCMN_ERR_UNSUPPORTED; }
  virtual int32_t configuration(uint32_t& /*value*/) { return KCMN_ERR_UNSUPPORTED; }

  // The bare calls, for tests that misuse them.
  virtual int32_t decode(const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) = 0;
  virtual void platform_init() = 0;
  virtual void platform_deinit() = 0;
};

struct decoder_kind {
  std::string_view name;  // also the folder of its test streams
  int32_t media_types[2];
  bool threaded;  // decoder_options::threads means something

  // Null, and the reason in `status`, when the library refuses.
  std::unique_ptr<decoder> (*create)(const decoder_options& options, int32_t& status);
};

std::span<const decoder_kind* const> decoder_kinds();

// Null when there is no such decoder.
const decoder_kind* find_decoder(int32_t media_type);
const decoder_kind* find_decoder(std::string_view name);

// ---- For the adapters ----

// Owns a handle of the library: unique_handle<k263d_ctx, k263d_delete>.
template <class Handle, void (*Delete)(Handle*)>
struct handle_deleter {
  void operator()(Handle* handle) const { Delete(handle); }
};
template <class Handle, void (*Delete)(Handle*)>
using unique_handle = std::unique_ptr<Handle, handle_deleter<Handle, Delete>>;

inline kcmn_dec_input input_of(bytes unit) { return {unit.data(), 0, static_cast<int32_t>(unit.size()), 0}; }

// One decode call, whose picture goes to the sink if there is one.
inline int32_t decode_once(decoder& codec, const kcmn_dec_input& input, kcmn_dec_stat& stat, const picture_sink& sink) {
  kcmn_picture picture;
  stat = {};
  const int32_t status = codec.decode(&input, &picture, &stat);
  if (stat.picture_out) sink(picture);
  return status;
}

}  // namespace host
