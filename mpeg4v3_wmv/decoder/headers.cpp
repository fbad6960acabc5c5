/*
 * Turns the bits ahead of a picture's macroblocks into a picture_header, with a parser for each of
 * the three formats and shared helpers for slices, table choices and the WMV8 skip map. MPEG-4 v3
 * updates the caller's header in place. WMV7 fills a copy of the previous header and WMV8 a fresh
 * one, and both hand it over at the end, once the reader has not overrun. Rounding runs on from
 * one picture to the next, so headers must be parsed in coding order.
 */
#include "mpeg4v3_wmv/decoder/headers.h"

namespace vzr::wmv {
namespace {

constexpr int frame_rate_bits = 5;
constexpr int bit_rate_bits = 11;

// The code is the number of slices + 22. No encoder writes less; a negative quotient counts modulo 256.
u16 read_slice_rows(bit_reader& reader, int mb_rows) {
  // With 18 macroblock rows, code 24 means 2 slices of 9 rows, and code 20 gives 18 / -2 = -9,
  // stored as 247. More slices than rows divide to 0, which means one slice.
  const int slices = static_cast<int>(reader.read(5)) - 22;
  if (slices == 0) return 0;
  return slices > 0 ? mb_rows / slices : static_cast<u8>(mb_rows / slices);
}

// The choices that end the headers of all three formats, after the bit that may leave the sets to the macroblocks.
void read_table_choices(bit_reader& reader, bool may_set_per_macroblock, picture_header& header) {
  header.set_per_macroblock = may_set_per_macroblock && reader.read_flag();
  if (!header.set_per_macroblock) {
    // The code for the other blocks comes before the one for intra luma. In a P picture one code
    // serves both.
    header.other_set = read_choice_of_three(reader);
    header.luma_set = header.is_intra() ? read_choice_of_three(reader) : header.other_set;
  }
  header.dc_table = reader.read(1);
  if (!header.is_intra()) header.mv_table = reader.read(1);
}

// Rows or columns, each of which may be skipped as a whole.
void read_skip_lines(bit_reader& reader, u8* map, int lines, int line_step, int length, int step) {
  for (int line = 0; line < lines; ++line, map += line_step) {
    const bool whole_line = reader.read_flag();
    // A whole line costs one bit, since the short circuit then reads nothing for its macroblocks.
    for (int i = 0; i < length; ++i) map[i * step] = whole_line || reader.read_flag();
  }
}

// False when the picture has none.
bool read_skip_map(bit_reader& reader, const picture_size& size, u8* map) {
  enum layout : u32 { none, by_macroblock, by_row, by_column };
  switch (reader.read(2)) {
    case none: return false;
    case by_macroblock: std::generate_n(map, size.macroblocks(), [&] { return reader.read_flag(); }); break;
    case by_row: read_skip_lines(reader, map, size.mb_rows, size.mb_cols, size.mb_cols, 1); break;
    default: read_skip_lines(reader, map, size.mb_cols, 1, size.mb_rows, size.mb_cols); break;
  }
  return true;
}

// The shortest code names the table that suits the quantiser.
u8 read_mb_type_table(bit_reader& reader, int quantiser) {
  // At quantiser 15 the codes 0, 10 and 11 give tables 1, 0 and 2; at quantiser 5 they give 0, 2
  // and 1. The + 3 keeps the dividend positive.
  const int likeliest = quantiser <= 10 ? 0 : quantiser <= 20 ? 1 : 2;
  return (likeliest + 3 - read_choice_of_three(reader)) % 3;
}

transform_type read_picture_transform(bit_reader& reader) {
  return reader.read_flag() ? transform_type{read_choice_of_three(reader)} : transform_type::per_macroblock;
}

}  // namespace

void parse_mpeg4v3_header(bit_reader& reader, const picture_size& size, bool rounding_toggle, picture_header& header) {
  header.type = static_cast<picture_type>(reader.read(2));
  header.quantiser = reader.read(5);
  if (header.is_intra()) {
    header.slice_rows = read_slice_rows(reader, size.mb_rows);
    header.skips = false;
    header.rounding = 1;
  } else {
    // The flag is read first, so its bit is consumed for type codes 2 and 3 as well, though those
    // pictures get no skip bits.
    header.skips = reader.read_flag() && header.type == picture_type::predicted;
    header.rounding = rounding_toggle && !header.rounding;
  }
  read_table_choices(reader, false, header);
}

// Early encoders end the picture before the toggle, or before the rates.
bool parse_mpeg4v3_rounding_toggle(bit_reader& reader) {
  reader.skip(frame_rate_bits + bit_rate_bits);
  return reader.read_flag();
}

status parse_wmv7_header(bit_reader& reader, const picture_size& size, picture_header& header) {
  picture_header next = header;
  next.type = static_cast<picture_type>(reader.peek(2));
  if (next.type > picture_type::predicted) return status::invalid;
  reader.skip(2);
  next.quantiser = reader.read(5);
  if (next.is_intra()) {
    next.slice_rows = read_slice_rows(reader, size.mb_rows);
    reader.skip(frame_rate_bits);
    const u32 bit_rate = reader.read(bit_rate_bits);
    reader.skip(1);  // the rounding alternates whatever this bit says
    next.may_set_per_macroblock = bit_rate > 50;
    // At 176x144 and a rate of 100 both tools are allowed; at 320x240 averaging is off whatever
    // the rate. P pictures inherit both values through the copied header.
    next.averaged_prediction = bit_rate <= 128 && size.width * size.height < 320 * 240;
    next.skips = false;
    next.rounding = 1;
  } else {
    next.skips = reader.read_flag();
    next.rounding ^= 1;
  }
  read_table_choices(reader, next.may_set_per_macroblock, next);

  if (reader.overrun()) return status::invalid;
  header = next;
  return status::ok;
}

status parse_wmv8_sequence_header(bit_reader& reader, sequence_header& sequence) {
  if (reader.size_in_bytes() < sequence_header::bytes) return status::invalid;
  reader.skip(frame_rate_bits + bit_rate_bits);
  sequence.mpel = reader.read_flag();
  sequence.loop_filter = reader.read_flag();
  sequence.transform_switching = reader.read_flag();
  sequence.x8 = reader.read_flag();
  sequence.mv_predictor_bit = reader.read_flag();
  sequence.set_per_macroblock = reader.read_flag();
  sequence.slices = reader.read(3);
  return status::ok;
}

status parse_wmv8_header(bit_reader& reader, const picture_size& size, const sequence_header& sequence,
                         picture_header& header, u8* skip_map) {
  // Starts from the defaults: a P picture takes just slice_rows and the flipped rounding from the
  // previous header.
  picture_header next;
  next.type = static_cast<picture_type>(reader.read(1));
  if (next.is_intra()) reader.skip(7);
  next.quantiser = reader.read(5);
  if (next.quantiser == 0) return status::invalid;
  next.loop_filter = sequence.loop_filter;
  if (next.is_intra()) {
    if (sequence.slices == 0) return status::invalid;
    next.slice_rows = size.mb_rows / sequence.slices;
    next.rounding = 1;
    next.x8 = sequence.x8 && reader.read_flag();
  } else {
    next.slice_rows = header.slice_rows;
    next.rounding = header.rounding ^ 1;
    // This writes to the caller's map at once, so the map may have changed even when the header is
    // then refused.
    next.skips = read_skip_map(reader, size, skip_map);
    next.mb_type_table = read_mb_type_table(reader, next.quantiser);
    next.mpel = sequence.mpel && reader.read_flag();
    next.mv_predictor_bit = sequence.mv_predictor_bit && !next.mpel;
    if (sequence.transform_switching) next.transform = read_picture_transform(reader);
  }
  if (!next.x8) read_table_choices(reader, sequence.set_per_macroblock, next);

  if (reader.overrun()) return status::invalid;
  header = next;
  return status::ok;
}

}  // namespace vzr::wmv
