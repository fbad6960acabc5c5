// Writes small MPEG-4 units by hand. Their pictures are flat, so that one sample tells which picture a macroblock is
// of.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mpeg4/codes.h"
#include "mpeg4/syntax.h"

namespace vzr::mpeg4 {

struct layer_options {
  int mb_cols = 2;
  int mb_rows = 2;
  bool low_delay = true;
  bool partitioned = false;
  std::string_view quant_method = "0";  // quant_type and the matrices
  bool reduced_resolution = false;
};

struct vop_options {
  int quant = 4;
  int dc_vlc_thr = 0;
  int fcode = 1;
};

// The time resolution is 16, and video packets have fcode 1.
class unit_writer {
 public:
  // Blanks are for the reader.
  unit_writer& bits(std::string_view digits) {
    std::ranges::copy_if(digits, std::back_inserter(digits_), [](char digit) { return digit != ' '; });
    return *this;
  }
  unit_writer& field(u32 value, int length) {
    while (length-- > 0) digits_ += value >> length & 1 ? '1' : '0';
    return *this;
  }
  unit_writer& code(codeword word) { return field(word.bits, word.length); }
  unit_writer& repeat(int times, std::string_view digits) {
    for (int i = 0; i < times; ++i) bits(digits);
    return *this;
  }
  unit_writer& stuffing() {
    bits("0");
    return repeat(-digits_.size() % 8, "1");
  }

  unit_writer& vol(const layer_options& layer) {
    field(0x120, 32).bits("0 00000001 1 0010 001 0001");  // Simple, version 2, square samples
    bits("1 01").field(layer.low_delay, 1).bits("0 00 1").field(16, 16).bits("1 0 1");
    field(16 * layer.mb_cols, 13).bits("1").field(16 * layer.mb_rows, 13).bits("1 0 1 00 0");
    bits(layer.quant_method).bits("0 1 0").bits(layer.partitioned ? "1 0" : "0");
    return bits("0").field(layer.reduced_resolution, 1).bits("0");
  }

  unit_writer& vop_start(vop_type type, int ticks, bool coded) {
    return field(0x1B6, 32).field(to_int(type), 2).bits("0 1").field(ticks, 4).bits("1").field(coded, 1);
  }
  unit_writer& vop(vop_type type, int ticks, vop_options options = {}) {
    vop_start(type, ticks, true).bits(type == vop_type::predicted ? "0" : "");
    field(options.dc_vlc_thr, 3).field(options.quant, 5);
    for (int i = 0; i < to_int(type); ++i) field(options.fcode, 3);
    return *this;
  }

  // Up to the header extension code.
  unit_writer& packet(vop_type type, int address, int macroblocks, int quant = 4) {
    return field(1, type == vop_type::bidirectional ? 18 : 17).field(address, field_bits(macroblocks)).field(quant, 5);
  }

  // The six DCs of a macroblock whose luma lies `step` above its prediction, at a quantiser of up to 4.
  unit_writer& dcs(int step) {
    const int size = std::bit_width(static_cast<u32>(std::abs(step)));
    return code(dc_size_luma_codes[size].code).field(step < 0 ? step - 1 : step, size).bits("011 011 011 11 11");
  }

  // Whole rows, or part of one, of an I-VOP's packet.
  unit_writer& flat(int macroblocks, int luma) {
    for (int i = 0; i < macroblocks; ++i) bits("1 0 0011").dcs(i == 0 ? luma - 128 : 0);
    return *this;
  }

  unit_writer& flat_short_header_picture(int source_format, int macroblocks, int luma) {
    field(0x20, 22).field(0, 8).bits("10 000").field(source_format, 3).bits("0 0000 00100 0 0");
    for (int i = 0; i < 6 * macroblocks; ++i) bits(i % 6 == 0 ? "1 0011" : "").field(luma, 8);
    return *this;
  }

  // Closed with stuffing.
  std::vector<u8> bytes() const {
    const std::string digits = unit_writer(*this).stuffing().digits_;
    std::vector<u8> packed(digits.size() / 8);
    for (usize i = 0; i < digits.size(); ++i) packed[i / 8] |= (digits[i] == '1') << (7 - i % 8);
    return packed;
  }

 private:
  std::string digits_;
};

}  // namespace vzr::mpeg4
