#include "mpeg4/decoder/decoder.h"

#include "mpeg4/decoder/picture.h"

namespace vzr::mpeg4 {
namespace {

constexpr bool is_vol(u32 unit) {
  return unit >= start_code::video_object_layer && unit <= start_code::last_video_object_layer;
}

// Nothing after a VOP is looked at.
void consume_rest(bit_reader& reader) { reader.seek(8 * reader.size_in_bytes()); }

}  // namespace

// ---- Units ----

status decoder::decode(const u8* data, usize size, call_output out) {
  retired_.frame.release();
  bit_reader reader(data, size);
  const status result = decode_unit(reader, out);
  VZR_TRY(result);

  bytes_consumed_ = reader.bytes_consumed();
  if (!out.stat.picture_out) make_stat(false, out.stat);
  out.stat.bytes_consumed = bytes_consumed_;
  return result;
}

void decoder::drain(call_output out) {
  retired_.frame.release();
  const bool held = holds_reference_ && !memory_.low_delay;
  unit_ = held ? KMP4VD_UNIT_VOP : KMP4VD_UNIT_NONE;
  bytes_consumed_ = 0;
  held ? deliver(memory_.latest, out) : make_stat(false, out.stat);
}

status decoder::decode_unit(bit_reader& reader, call_output out) {
  unit_ = KMP4VD_UNIT_NONE;
  if (reader.size_in_bytes() < 4) return status::bitstream;
  const u32 prefix = reader.peek(32);

  // A video packet with a small macroblock number can look like a short header.
  const bool in_mpeg4_picture = !headers_.vop.short_header;
  if ((prefix & ~0x3FCu) == 0x8002 && !(vop_open_ && in_mpeg4_picture)) {
    if (start_code_seen_ && !mixed_short_headers) return status::bitstream;
    unit_ = KMP4VD_UNIT_SHORT_HEADER;
    return decode_short_header_picture(reader, out);
  }
  if (prefix >= 1 << 9 && prefix < 1 << 16 && in_mpeg4_picture) {  // 16 to 22 zeros and a one
    unit_ = KMP4VD_UNIT_VIDEO_PACKET;
    return decode_video_packet(reader, out);
  }
  if (prefix >> 8 != 1) return status::bitstream;

  start_code_seen_ = true;
  unit_ = prefix & 0xFF;
  if (is_vol(unit_)) return decode_vol(reader, out);
  switch (unit_) {
    case start_code::vop: return decode_vop(reader, out);
    case start_code::visual_object: return parse_visual_object(reader, headers_);
    case start_code::sequence: skip_sequence_header(reader); break;
    case start_code::user_data: parse_user_data(reader, headers_); break;
    case start_code::group_of_vops: parse_group_of_vops(reader, headers_); break;
    default:
      // The start of a video object and the end of the sequence say nothing more.
      if (unit_ >= start_code::video_object_layer && unit_ != start_code::sequence_end) return status::bitstream;
      reader.skip(32);
  }
  return status::ok;
}

status decoder::decode_vol(bit_reader& reader, call_output out) {
  VZR_TRY(parse_vol(reader, !memory_.empty(), headers_));
  const status adapted = adapt_memory(layer().width, layer().height);
  VZR_TRY(adapted);
  deliver_retired(out);
  return adapted;
}

status decoder::decode_vop(bit_reader& reader, call_output out) {
  if (vop_open_) close_vop();
  if (memory_.empty()) return status::bitstream;
  VZR_TRY(parse_vop(reader, headers_));
  if (headers_.vop.coded) {
    open_vop();
    return continue_vop(reader, 0, out);
  }

  // In place of a VOP that is not coded, the picture before it in time is shown again.
  const bool before_latest = headers_.vop.type == vop_type::bidirectional && !memory_.low_delay && !headers_.packed;
  consume_rest(reader);
  pic_type_ = KMP4VD_PICTURE_NOT_CODED;
  deliver(before_latest ? memory_.older : memory_.latest, out);
  ++vops_ended_;
  return status::ok;
}

status decoder::decode_video_packet(bit_reader& reader, call_output out) {
  int address;
  VZR_TRY(parse_video_packet(reader, memory_.macroblocks(), vop_open_, headers_, address));
  if (!vop_open_) {
    // A B-VOP ends with its last macroblock that has bits, so packets without any may still follow.
    if (headers_.vop.type == vop_type::bidirectional && skipped_in_b_vop(memory_, address, memory_.macroblocks())) {
      consume_rest(reader);
      return status::ok;
    }
    open_vop();  // its first packet is lost
  }
  return continue_vop(reader, address, out);
}

status decoder::decode_short_header_picture(bit_reader& reader, call_output out) {
  const int old_width = layer().width, old_height = layer().height;
  VZR_TRY(parse_short_header(reader, headers_));
  const status adapted = adapt_memory(old_width, old_height);
  VZR_TRY(adapted);
  open_vop();
  VZR_TRY(continue_vop(reader, 0, out));
  return adapted;
}

// ---- Frame memory and the life of a VOP ----

// Answers new_sequence when it rebuilds the memory, whose pictures had the given size.
status decoder::adapt_memory(int old_width, int old_height) {
  const bool suits = memory_.suits(layer());
  if (!suits && holds_reference_ && !memory_.low_delay && !headers_.packed) {
    retired_ = {std::move(memory_.latest), old_width, old_height};
  }
  const status result = suits ? memory_.provide_for(layer().tools) : memory_.allocate(layer());
  if (suits && !failed(result)) return status::ok;

  vop_open_ = holds_reference_ = false;
  return failed(result) ? result : status::new_sequence;
}

void decoder::open_vop() {
  start_vop(memory_, headers_.vop.type);
  pic_type_ = to_int(headers_.vop.type);
  vop_open_ = true;
}

status decoder::continue_vop(bit_reader& reader, int address, call_output out) {
  const bool is_reference = headers_.vop.type != vop_type::bidirectional;
  if (!is_reference && memory_.low_delay) return status::internal;  // there is no older reference
  VZR_TRY(decode_macroblocks(reader, headers_, memory_, address));
  consume_rest(reader);

  // A reference waits for the B-VOPs that follow it in the stream, unless there are none or the host reorders them.
  if (!is_reference || memory_.low_delay || headers_.packed) {
    deliver(memory_.current, out);
  } else if (holds_reference_) {
    deliver(memory_.latest, out);
  } else {
    deliver_retired(out);
  }
  close_vop();
  return status::ok;
}

// Also for a VOP that is left unfinished: it is not delivered then, but serves as a reference.
void decoder::close_vop() {
  if (conceal) conceal_vop(memory_);
  if (headers_.vop.type != vop_type::bidirectional) {
    memory_.rotate();
    holds_reference_ = true;
  }
  vop_open_ = false;
  ++vops_ended_;
}

// ---- Output ----

void decoder::deliver(const frmbuf& frame, call_output out) const {
  frame.deliver(out.picture, layer().width, layer().height);
  make_stat(true, out.stat);
}

void decoder::deliver_retired(call_output out) const {
  if (retired_.frame.empty()) return;
  retired_.frame.deliver(out.picture, retired_.width, retired_.height);
  make_stat(true, out.stat);
  out.stat.width = retired_.width;
  out.stat.height = retired_.height;
}

void decoder::make_stat(bool delivered, kcmn_dec_stat& stat) const {
  const bool sized = delivered || is_vol(unit_);
  stat = {.picture_out = delivered,
          .width = sized ? static_cast<u32>(layer().width) : 0,
          .height = sized ? static_cast<u32>(layer().height) : 0,
          .bytes_consumed = bytes_consumed_,
          .counter = delivered ? vops_ended_ : 0,
          .unit = unit_,
          .pic_type = delivered ? pic_type_ : u32{KMP4VD_PICTURE_NONE},
          .aux0 = layer().low_delay,
          .aux1 = 0};
}

}  // namespace vzr::mpeg4
