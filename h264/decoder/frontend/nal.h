// NAL units: where one lies in the input, its header, its payload without escapes, and the Exp-Golomb codes.
#pragma once

#include <span>

#include "common/bit_reader.h"
#include "common/memory.h"

namespace vzr::h264 {

enum class nal_type : u8 {
  slice = 1,
  idr_slice = 5,
  sei = 6,
  sps = 7,
  pps = 8,
  delimiter = 9,
  end_of_sequence = 10,
  end_of_stream = 11,
  filler = 12,
  prefix = 14,
};

struct nal_hdr {
  nal_type type;
  u8 ref_idc;

  bool is_acceptable() const;
};

struct nal_unit {
  nal_hdr header;
  std::span<const u8> payload;  // still escaped
  u32 bytes_consumed;           // up to the next unit, or all of the input when none follows
};

// The first unit of the input. One that is not there has type 0.
nal_unit find_nal_unit(std::span<const u8> input, bool annex_b);

// A payload without its escapes and trailing zeros.
class rbsp {
 public:
  // Zero bytes behind the data, for the arithmetic decoder.
  static constexpr usize padding = 32;

  status assign(std::span<const u8> payload);
  bit_reader reader() const { return {bytes_.data(), size_}; }

 private:
  buffer<u8> bytes_;
  usize size_ = 0;
};

// The position of rbsp_stop_one_bit in a reader that an rbsp made.
inline usize stop_bit_position(const bit_reader& bits) {
  const usize size = bits.size_in_bytes();
  return size ? 8 * size - 1 - std::countr_zero(bits.data()[size - 1]) : 0;
}

inline bool more_rbsp_data(const bit_reader& bits) { return bits.position() < stop_bit_position(bits); }

// Leaves the reader overrun, so that the one test at the end of a header or macroblock also finds a refused value.
VZR_INLINE void spoil(bit_reader& bits) { bits.seek(8 * bits.size_in_bytes() + 1); }

// ue(v). More than 31 leading zeros spoil the reader.
VZR_INLINE u32 read_ue(bit_reader& bits) {
  const u64 window = bits.window();
  const int zeros = std::countl_zero(window);
  if (VZR_LIKELY(2 * zeros < bit_reader::window_bits)) {
    bits.skip(2 * zeros + 1);
    return static_cast<u32>(window >> (63 - 2 * zeros)) - 1;
  }
  if (zeros > 31) {
    spoil(bits);
    return 0;
  }
  bits.skip(zeros);
  return bits.read(zeros + 1) - 1;
}

// se(v).
VZR_INLINE i32 read_se(bit_reader& bits) {
  const u32 code = read_ue(bits) + 1;
  const i32 magnitude = static_cast<i32>(code >> 1);
  return code & 1 ? -magnitude : magnitude;
}

// The same as calls, for headers.
u32 header_ue(bit_reader& bits);
i32 header_se(bit_reader& bits);

// Reads the messages of an SEI unit. Only a frame packing arrangement has an effect: it sets `frame_packing` to 3 (side
// by side), 4 (top and bottom) or 0.
void parse_sei(bit_reader bits, u8& frame_packing);

}  // namespace vzr::h264
