/*
 * Cuts NAL units out of the input and prepares their payloads for bit reading. find_nal_unit()
 * returns a view into the input that is still escaped; rbsp::assign() copies such a payload
 * without its escapes, and readers then work on that copy. parse_sei() walks the messages of one
 * payload.
 */
#include "h264/decoder/frontend/nal.h"

#include "common/start_code.h"

namespace vzr::h264 {
namespace {

constexpr usize start_code_size = 3;

// The next 00 00 00 or 00 00 01 (B.2).
usize find_unit_end(std::span<const u8> input, usize from) {
  // A third byte above 1, as in 00 00 03, is no boundary, so the search goes on one byte later.
  usize at = find_zero_pair(input.data(), input.size(), from);
  while (at < input.size() && input[at + 2] > 1) at = find_zero_pair(input.data(), input.size(), at + 1);
  return at;
}

// payloadType or payloadSize.
usize read_sei_number(bit_reader& bits) {
  usize sum = 0;
  // The bytes FF FF 05 add up to 515; the first byte below FF ends the number.
  for (u32 byte = 0xFF; byte == 0xFF; sum += byte) byte = bits.read(8);
  return sum;
}

// D.1.25.
u8 parse_frame_packing(bit_reader bits) {
  constexpr u32 side_by_side = 3, top_and_bottom = 4;
  header_ue(bits);  // frame_packing_arrangement_id
  const bool cancelled = bits.read_flag();
  const u32 type = bits.read(7);
  return !cancelled && !bits.overrun() && (type == side_by_side || type == top_and_bottom) ? type : 0;
}

}  // namespace

bool nal_hdr::is_acceptable() const {
  switch (type) {
    case nal_type::idr_slice: return ref_idc != 0;
    case nal_type::sei:
    case nal_type::delimiter:
    case nal_type::end_of_sequence:
    case nal_type::end_of_stream:
    case nal_type::filler: return ref_idc == 0;
    default: return type >= nal_type::slice && type <= nal_type::prefix;
  }
}

nal_unit find_nal_unit(std::span<const u8> input, bool annex_b) {
  const usize begin = annex_b ? find_start_code(input.data(), input.size()) + start_code_size : 0;
  if (begin >= input.size()) return {};
  const usize end = find_unit_end(input, begin + 1);
  const bool unit_follows = find_start_code(input.data(), input.size(), end) + start_code_size < input.size();
  // A first byte of 0x67 splits into type 7 and ref_idc 3.
  return {{static_cast<nal_type>(input[begin] & 31), static_cast<u8>(input[begin] >> 5 & 3)},
          input.subspan(begin + 1, end - begin - 1),
          static_cast<u32>(unit_follows ? end : input.size())};
}

status rbsp::assign(std::span<const u8> payload) {
  // Should the reservation fail, the size stays 0 instead of claiming old data.
  size_ = 0;
  VZR_TRY(bytes_.reserve(payload.size() + padding));
  size_ = remove_escapes(bytes_.data(), payload.data(), payload.size());
  // Trimming after this leaves a last byte that is not zero, which stop_bit_position() needs to
  // find the stop bit.
  std::memset(bytes_.data() + size_, 0, padding);
  while (size_ && bytes_[size_ - 1] == 0) --size_;
  return status::ok;
}

u32 header_ue(bit_reader& bits) { return read_ue(bits); }
i32 header_se(bit_reader& bits) { return read_se(bits); }

void parse_sei(bit_reader bits, u8& frame_packing) {
  constexpr usize frame_packing_arrangement = 45;
  while (more_rbsp_data(bits)) {
    const usize type = read_sei_number(bits);
    const usize size = read_sei_number(bits);
    if (type == frame_packing_arrangement) frame_packing = parse_frame_packing(bits);
    // parse_frame_packing() got a copy of the reader, so this skip starts at the payload whatever
    // was read there.
    bits.skip(8 * size);
  }
}

}  // namespace vzr::h264
