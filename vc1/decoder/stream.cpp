#include "vc1/decoder/stream.h"

#include "common/start_code.h"

namespace vzr::vc1 {
namespace {

constexpr usize frame_prefix_size = 8;
constexpr usize start_code_size = 4;

// SMPTE 421M E.5
enum start_code_suffix : int {
  no_start_code = -1,
  end_of_sequence = 0x0A,
  slice_unit = 0x0B,
  frame_unit = 0x0D,
  entry_point = 0x0E,
  sequence_unit = 0x0F,
  first_user_data = 0x1B,
  last_user_data = 0x1F,
};

int suffix_of(bytes unit) {
  return unit.size() >= start_code_size && load_be32(unit.data()) >> 8 == 1 ? unit[3] : int{no_start_code};
}

// The entry point that shares a unit with its sequence header; empty when there is none.
bytes attached_entry_point(bytes unit) {
  const usize searched = std::min(unit.size(), usize{200});
  for (usize at = 0; (at = find_start_code(unit.data(), searched, at + 1)) < searched;) {
    if (suffix_of(unit.subspan(at)) == entry_point) return unit.subspan(at);
  }
  return {};
}

// The position of the last 1 bit, which only zeros follow.
usize find_stop_bit(const bit_reader& reader) {
  usize size = reader.size_in_bytes();
  while (size > 0 && reader.data()[size - 1] == 0) --size;
  return size ? 8 * size - 1 - std::countr_zero(reader.data()[size - 1]) : 0;
}

// How much of a unit, with its start code and escapes, holds the first `payload_bytes`.
u32 escaped_size(bytes unit, usize payload_bytes) {
  usize end = start_code_size + payload_bytes;
  for (usize at = start_code_size; (at = find_zero_pair(unit.data(), unit.size(), at)) + 2 < std::min(end, unit.size());
       ++at) {
    end += unit[at + 2] == 3;
  }
  return static_cast<u32>(std::min(end, unit.size()));
}

}  // namespace

void stream_decoder::configure(const kvc1d_create_params& params, wave* workers) {
  has_frame_prefix_ = params.frame_prefix == 1;
  options_ = {.loop_filter = params.thread_mode != KVC1D_ONE_THREAD_NO_LOOP_FILTER, .conceal = params.conceal != 0};
  workers_ = workers;
}

status stream_decoder::decode(bytes unit, unit_result& result) {
  last_sequence_ = {};
  if (kind_ == stream_kind::advanced || (kind_ == stream_kind::unknown && suffix_of(unit) == sequence_unit)) {
    const status decoded = decode_advanced_unit(unit, result);
    return kind_ == stream_kind::unknown && decoded == status::bitstream ? status::invalid : decoded;
  }
  if (is_record(unit.data(), unit.size())) return decode_record(unit, result);
  return kind_ == stream_kind::simple_main ? decode_frame(unit, result) : status::invalid;
}

// A repeated header leaves the pictures alone. A new size first ends the picture that the wave still holds, as one
// thread has already done, so that every thread mode delivers the same pictures; the held anchor is lost either way.
// What that end delivers stays in the old memory until the next unit. A refused size leaves no pictures: what follows
// would not fit them.
status stream_decoder::set_sequence(const sequence_header& sequence, unit_result& result) {
  const sequence_header last = stream_.sequence;
  stream_.sequence = sequence;
  if (pictures_ && last.width == sequence.width && last.height == sequence.height) return status::ok;

  if (pictures_) {
    pictures_->abandon_picture();
    pictures_->drain();
    result.picture = pictures_->take_delivery();
    if (result.picture.shown.frame) {
      result.from_last_sequence = true;
      last_sequence_ = {std::move(pictures_), last.width, last.height};
    }
  }
  pictures_.reset();
  if (sequence.width == 0) return status::unsupported;
  owner<pipeline> fresh = make_owner<pipeline>(workers_);
  if (!fresh) return status::nomem;
  VZR_TRY(fresh->allocate(sequence, options_));
  if (last.width != 0) fresh->flush();
  pictures_ = std::move(fresh);
  return status::ok;
}

status stream_decoder::begin_picture(bit_reader& reader) {
  pictures_->abandon_picture();
  picture_header header = skipped_picture(stream_);
  const bool has_header = header.advanced || reader.size_in_bytes() > 1;
  if (has_header) VZR_TRY(vld_plh(reader, stream_, pictures_->planes(), header));
  stream_.rounding = header.rounding;
  pictures_->begin_picture(header);
  return status::ok;
}

// ---- Simple and main profile ----

status stream_decoder::decode_record(bytes unit, unit_result& result) {
  sequence_header sequence;
  coding_tools tools;
  VZR_TRY(parse_slm(unit.data(), sequence, tools));
  kind_ = stream_kind::simple_main;
  stream_.tools = tools;
  VZR_TRY(set_sequence(sequence, result));
  result.bytes_consumed = record_size;
  return status::ok;
}

status stream_decoder::decode_frame(bytes unit, unit_result& result) {
  if (!pictures_) return status::state;
  const usize prefix = has_frame_prefix_ ? frame_prefix_size : 0;
  if (unit.size() < prefix) return status::bitstream;
  bit_reader reader(unit.data() + prefix, unit.size() - prefix);
  VZR_TRY(begin_picture(reader));

  result.processed = true;
  if (pictures_->in_progress() && failed(pictures_->decode_slice(reader, 0))) {
    pictures_->abandon_picture();
    result.bytes_consumed = reader.bytes_consumed();
    return status::bitstream;
  }
  result.bytes_consumed = static_cast<u32>(reader.size_in_bytes());
  result.picture = pictures_->take_delivery();
  return status::ok;
}

// ---- Advanced profile ----

status stream_decoder::decode_advanced_unit(bytes unit, unit_result& result) {
  switch (const int suffix = suffix_of(unit)) {
    case no_start_code: return status::bitstream;
    case end_of_sequence: return status::ok;
    case slice_unit:
    case frame_unit: return decode_picture_unit(unit, suffix == slice_unit, result);
    case entry_point: VZR_TRY(decode_entry_point(unit)); break;
    case sequence_unit: VZR_TRY(decode_sequence_header(unit, result)); break;
    default: return suffix >= first_user_data && suffix <= last_user_data ? status::ok : status::state;
  }
  result.processed = true;
  result.bytes_consumed = static_cast<u32>(unit.size());
  return status::ok;
}

status stream_decoder::unescape(bytes unit, bit_reader& reader) {
  const bytes escaped = unit.subspan(start_code_size);
  VZR_TRY(payload_.reserve(unit.size()));
  reader = bit_reader(payload_.data(), remove_escapes(payload_.data(), escaped.data(), escaped.size()));
  return status::ok;
}

status stream_decoder::decode_sequence_header(bytes unit, unit_result& result) {
  bit_reader reader;
  VZR_TRY(unescape(unit, reader));
  sequence_header sequence;
  VZR_TRY(vld_slh(reader, sequence));
  if (sequence.width != 0) kind_ = stream_kind::advanced;
  if (const status set = set_sequence(sequence, result); failed(set))
    return set == status::nomem ? set : status::bitstream;
  const bytes entry = attached_entry_point(unit);
  return entry.empty() ? status::ok : decode_entry_point(entry);
}

status stream_decoder::decode_entry_point(bytes unit) {
  bit_reader reader;
  VZR_TRY(unescape(unit, reader));
  VZR_TRY(vld_elh(reader, stream_.sequence, stream_.tools));
  has_entry_point_ = true;
  return status::ok;
}

// Slices follow each other, so SLICE_ADDR is not needed; and a picture header among them only repeats the first.
status stream_decoder::begin_slice(bit_reader& reader) {
  if (!pictures_->in_progress()) return status::bitstream;
  reader.skip(9);
  picture_header repeated;
  if (reader.read_flag()) VZR_TRY(vld_plh(reader, stream_, pictures_->planes(), repeated));
  return reader.overrun() ? status::bitstream : status::ok;
}

status stream_decoder::decode_picture_unit(bytes unit, bool is_slice, unit_result& result) {
  if (!pictures_ || !has_entry_point_) return status::state;
  bit_reader reader;
  VZR_TRY(unescape(unit, reader));
  VZR_TRY(is_slice ? begin_slice(reader) : begin_picture(reader));
  const bool skipped = !pictures_->in_progress();
  if (!skipped) VZR_TRY(pictures_->decode_slice(reader, find_stop_bit(reader)));

  // One thread counts a slice and a skipped picture only as far as it read them.
  const bool whole_unit = workers_ || (!is_slice && !skipped);
  result.processed = true;
  result.bytes_consumed = whole_unit ? static_cast<u32>(unit.size()) : escaped_size(unit, reader.bytes_consumed());
  if (!pictures_->in_progress()) result.picture = pictures_->take_delivery();
  return status::ok;
}

}  // namespace vzr::vc1
