// Tells key frames by their first bits, without a decoder.
#include <optional>

#include "common/bit_reader.h"
#include "common/start_code.h"

using namespace vzr;

namespace {

// Whether the frame is a key frame; nothing when this start code does not tell.
using verdict = std::optional<bool>;

// The six bits that follow two zero bytes.
constexpr u32 h263_picture_start = 0x20;
constexpr u32 sorenson_picture_start = 0x21;  // version 1

constexpr u32 extended_ptype = 7;  // as source format

// Asks `judge` about every 00 00 that begins at least `min_bytes` bytes. It gets a reader on what follows the zeros.
bool scan(const u8* data, usize size, usize min_bytes, verdict (*judge)(bit_reader&)) {
  for (usize at = find_zero_pair(data, size); at + min_bytes <= size; at = find_zero_pair(data, size, at + 1)) {
    bit_reader reader(data + at + 2, size - at - 2);
    if (const verdict key = judge(reader)) return *key && !reader.overrun();
  }
  return false;
}

// From the temporal reference to the coding type (H.263 5.1.2, 5.1.3). An extended PTYPE leaves it open.
verdict baseline_ptype(bit_reader& reader) {
  reader.skip(8);
  if (reader.read(2) != 0b10) return false;
  reader.skip(3);
  if (reader.read(3) == extended_ptype) return {};
  return !reader.read_flag();
}

// H.263 5.1.4.
bool plus_ptype(bit_reader& reader) {
  constexpr int opptype_bits = 18;
  if (reader.read(3) == 1) reader.skip(opptype_bits);
  return reader.read(3) == 0;
}

bool sorenson_header(bit_reader& reader) {
  reader.skip(8);
  const u32 size_code = reader.read(3);
  if (size_code < 2) reader.skip(16 << size_code);  // width and height of 8 or 16 bits
  return reader.read(2) == 0;
}

verdict judge_h263(bit_reader& reader) {
  const u32 start = reader.read(6);
  if (start == sorenson_picture_start) return sorenson_header(reader);
  if (start != h263_picture_start) return {};
  const verdict key = baseline_ptype(reader);
  return key ? *key : plus_ptype(reader);
}

verdict judge_mpeg4(bit_reader& reader) {
  constexpr u32 vop_start = 0x01B6;
  if (reader.peek(16) == vop_start) {
    reader.skip(16);
    return reader.read(2) == 0;
  }
  return reader.read(6) == h263_picture_start ? baseline_ptype(reader) : verdict{};
}

verdict judge_h264(bit_reader& reader) {
  constexpr u32 slice = 1, idr_slice = 5;
  if (reader.read(8) != 1) return {};
  const u32 type = reader.read(8) & 0x1F;
  return type == slice || type == idr_slice ? verdict{type == idr_slice} : verdict{};
}

verdict judge_hevc(bit_reader& reader) {
  constexpr u32 last_inter = 9, first_random_access = 16, last_random_access = 21;
  if (reader.read(8) != 1) return {};
  const u32 type = reader.read(7) & 0x3F;
  if (type >= first_random_access && type <= last_random_access) return true;
  return type <= last_inter ? verdict{false} : verdict{};
}

// Only key frames carry the start code (RFC 6386 9.1).
bool is_vp8_key(const u8* data, usize size) {
  return size >= 6 && data[3] == 0x9D && data[4] == 0x01 && data[5] == 0x2A;
}

bool is_vp9_key(const u8* data, usize size) {
  return data[0] & 0x08 ? size >= 2 && !(data[1] & 0x80) : !(data[0] & 0x04);
}

}  // namespace

i32 kcmn_is_vkeyfrm(i32 media_type, const u8* data, i32 size) {
  if (!data || size < 1) return 0;
  switch (media_type) {
    case KCMN_MT_MPEG4: return scan(data, size, 5, judge_mpeg4);
    case KCMN_MT_H263:
    case KCMN_MT_FLV1: return scan(data, size, 7, judge_h263);
    case KCMN_MT_H264: return scan(data, size, 4, judge_h264);
    case KCMN_MT_HEVC: return scan(data, size, 4, judge_hevc);
    case KCMN_MT_WMV1:
    case KCMN_MT_DIV3: return data[0] >> 6 == 0;
    case KCMN_MT_WMV2: return data[0] >> 7 == 0;
    case KCMN_MT_VP8: return is_vp8_key(data, size);
    case KCMN_MT_VP9: return is_vp9_key(data, size);
    default: return 0;
  }
}
