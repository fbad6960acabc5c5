/*
 * Serialises the headers that open a picture, a GOB or a slice. Each starts through
 * put_start_code, and the picture header then takes the baseline type or, for Annex J and custom
 * sizes, the extended one. Nothing is remembered between calls, so the caller decides where GOBs
 * and slices begin and passes the same format and picture throughout a frame.
 */
#include "h263/encoder/headers.h"

namespace vzr::h263::encoder {
namespace {

source_format format_of(picture_size size) {
  static_assert(std::size(standard_sizes) == to_int(source_format::custom));
  // A size that is not in the table makes find return its end, whose index the assertion ties to
  // custom.
  return static_cast<source_format>(std::ranges::find(standard_sizes, size) - standard_sizes);
}

void put_start_code(bit_writer& out) {
  out.align_with_zeros();
  out.put(1, start_code_bits);
}

// GFID must change whenever PTYPE does.
u32 frame_id(const picture_header& picture) { return picture.intra ? 1 : 2; }

void put_baseline_type(bit_writer& out, const stream_format& format, const picture_header& picture) {
  out.put(to_int(format_of(format.size)), 3);
  out.put_flag(!picture.intra);
  out.put(0, 4);  // UMV, SAC, AP, PB-frames
  out.put(picture.quant, 5);
  out.put_flag(false);  // CPM
}

void put_opptype(bit_writer& out, const stream_format& format) {
  out.put(to_int(format_of(format.size)), 3);
  out.put(0, 5);  // custom PCF, UMV, SAC, AP, AIC
  out.put_flag(format.annex_j);
  out.put_flag(format.slice_bits != 0);
  out.put(0, 4);  // RPS, ISD, AIV, MQ
  out.put("1000");
}

void put_custom_format(bit_writer& out, const stream_format& format) {
  out.put("0010");  // samples of 12:11
  // Sizes go out in units of four samples: 640x480 becomes 159 and 120, and the largest width,
  // 2048, becomes 511, which just fits nine bits.
  out.put(format.size.width / 4 - 1, 9);
  out.put_flag(true);
  out.put(format.size.height / 4, 9);
}

// Only intra pictures repeat the options.
void put_plus_type(bit_writer& out, const stream_format& format, const picture_header& picture) {
  out.put(to_int(source_format::extended), 3);
  out.put(picture.intra, 3);  // UFEP
  if (picture.intra) put_opptype(out, format);
  out.put(!picture.intra, 3);
  out.put(0, 3);  // RPR, RRU, RTYPE
  out.put("001");
  out.put_flag(false);  // CPM
  if (picture.intra && format_of(format.size) == source_format::custom) put_custom_format(out, format);
  if (picture.intra && format.slice_bits != 0) out.put(0, 2);  // SSS: slices are in scan order
  out.put(picture.quant, 5);
}

}  // namespace

void put_picture_header(bit_writer& out, const stream_format& format, const picture_header& picture) {
  put_start_code(out);
  out.put(group_number::picture, group_number_bits);
  out.put(picture.temporal_reference, 8);
  out.put("10");
  out.put(0, 3);  // split screen, document camera, freeze release
  if (format.annex_j || format_of(format.size) == source_format::custom) {
    put_plus_type(out, format, picture);
  } else {
    put_baseline_type(out, format, picture);
  }
  out.put_flag(false);  // PEI

  if (format.slice_bits == 0) return;
  out.put_flag(true);  // SEPB1
  out.put(0, mba_bits(format.size.mbs()));
  out.put_flag(true);  // SEPB3
}

void put_gob_header(bit_writer& out, const stream_format& format, const picture_header& picture, int mb_y) {
  put_start_code(out);
  // Expects the first row of a GOB after the first, as number 0 belongs to the picture's start
  // code. At a height of 576, row 6 opens GOB 3.
  out.put(mb_y / format.rows_per_gob(), group_number_bits);
  out.put(frame_id(picture), 2);
  out.put(picture.quant, 5);
}

void put_slice_header(bit_writer& out, const stream_format& format, const picture_header& picture, int first_mb) {
  put_start_code(out);
  out.put_flag(true);  // SEPB1
  out.put(first_mb, mba_bits(format.size.mbs()));
  // A start code begins with 16 zeros. Eleven address bits and the four leading zeros of a
  // quantiser of 1 make at most 15; a wider address needs a one in between.
  if (mba_bits(format.size.mbs()) > 11) out.put_flag(true);  // SEPB2
  out.put(picture.quant, 5);
  out.put_flag(true);  // SEPB3
  out.put(frame_id(picture), 2);
}

}  // namespace vzr::h263::encoder
