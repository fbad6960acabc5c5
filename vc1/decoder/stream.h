// The decoder as a whole: it tells the two kinds of stream apart and dispatches their units.
#pragma once

#include <span>

#include "vc1/decoder/pipeline.h"

namespace vzr::vc1 {

using bytes = std::span<const u8>;

// What a call has to report besides its status.
struct unit_result {
  bool processed = false;
  u32 bytes_consumed = 0;
  delivery picture;
  bool from_last_sequence = false;  // the picture is one of the memory that a new size replaced
};

class stream_decoder {
 public:
  // `workers` is null for one thread, and outlives the decoder.
  void configure(const kvc1d_create_params& params, wave* workers);

  status decode(bytes unit, unit_result& result);

  // Null until a sequence has been set up, and after one that could not be.
  pipeline* pictures() { return pictures_.get(); }
  const sequence_header& sequence() const { return stream_.sequence; }

  // Where a delivered picture lies, and its size.
  const pipeline& source(const unit_result& result) const {
    return result.from_last_sequence ? *last_sequence_.pictures : *pictures_;
  }
  int width(const unit_result& result) const {
    return result.from_last_sequence ? last_sequence_.width : stream_.sequence.width;
  }
  int height(const unit_result& result) const {
    return result.from_last_sequence ? last_sequence_.height : stream_.sequence.height;
  }

 private:
  enum class stream_kind { unknown, simple_main, advanced };

  status set_sequence(const sequence_header& sequence, unit_result& result);
  status decode_record(bytes unit, unit_result& result);
  status decode_frame(bytes unit, unit_result& result);

  status decode_advanced_unit(bytes unit, unit_result& result);
  status unescape(bytes unit, bit_reader& reader);
  status decode_sequence_header(bytes unit, unit_result& result);
  status decode_entry_point(bytes unit);
  status decode_picture_unit(bytes unit, bool is_slice, unit_result& result);

  status begin_picture(bit_reader& reader);
  status begin_slice(bit_reader& reader);

  bool has_frame_prefix_ = false;
  reconstruction::options options_;
  wave* workers_ = nullptr;

  stream_kind kind_ = stream_kind::unknown;
  stream_state stream_;
  bool has_entry_point_ = false;
  buffer<u8> payload_;  // of the current unit, without its escapes
  owner<pipeline> pictures_;

  // The memory of the size before, while the picture that ended at the change is out.
  struct replaced {
    owner<pipeline> pictures;
    int width = 0, height = 0;
  };
  replaced last_sequence_;
};

}  // namespace vzr::vc1
