#include "h263/encoder/headers.h"

namespace vzr::h263::encoder {
namespace {

constexpr codeword start_code = "00000000000000001";

constexpr int custom_format = 6;
constexpr int extended_ptype = 7;

int source_format(const stream_format& format) {
  constexpr std::pair<int, int> standard_sizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  const auto* const found = std::find(standard_sizes, std::end(standard_sizes), std::pair(format.width, format.height));
  return 1 + static_cast<int>(found - standard_sizes);  // custom_format follows them
}

// Table K.2.
int mba_bits(const stream_format& format) {
  const int mbs = format.width / mb_size * (format.height / mb_size);
  return mbs <= 48 ? 6 : mbs <= 99 ? 7 : mbs <= 396 ? 9 : mbs <= 1584 ? 11 : mbs <= 6336 ? 13 : 14;
}

// GFID must change whenever PTYPE does.
u32 frame_id(const picture_header& picture) { return picture.intra ? 1 : 2; }

void put_baseline_type(bit_writer& out, const stream_format& format, const picture_header& picture) {
  out.put(source_format(format), 3);
  out.put_flag(!picture.intra);
  out.put(0, 4);  // UMV, SAC, AP, PB-frames
  out.put(picture.quant, 5);
  out.put_flag(false);  // CPM
}

void put_opptype(bit_writer& out, const stream_format& format) {
  out.put(source_format(format), 3);
  out.put(0, 5);  // custom PCF, UMV, SAC, AP, AIC
  out.put_flag(format.annex_j);
  out.put_flag(format.slice_bits != 0);
  out.put(0, 4);  // RPS, ISD, AIV, MQ
  out.put("1000");
}

void put_custom_format(bit_writer& out, const stream_format& format) {
  out.put("0010");  // samples of 12:11
  out.put(format.width / 4 - 1, 9);
  out.put_flag(true);
  out.put(format.height / 4, 9);
}

// Only intra pictures repeat the options.
void put_plus_type(bit_writer& out, const stream_format& format, const picture_header& picture) {
  out.put(extended_ptype, 3);
  out.put(picture.intra, 3);  // UFEP
  if (picture.intra) put_opptype(out, format);
  out.put(!picture.intra, 3);
  out.put(0, 3);  // RPR, RRU, RTYPE
  out.put("001");
  out.put_flag(false);  // CPM
  if (picture.intra && source_format(format) == custom_format) put_custom_format(out, format);
  if (picture.intra && format.slice_bits != 0) out.put(0, 2);  // SSS: slices are in scan order
  out.put(picture.quant, 5);
}

}  // namespace

void put_picture_header(bit_writer& out, const stream_format& format, const picture_header& picture) {
  out.put(start_code);
  out.put(0, 5);  // GN
  out.put(picture.temporal_reference, 8);
  out.put("10");
  out.put(0, 3);  // split screen, document camera, freeze release
  if (format.annex_j || source_format(format) == custom_format) {
    put_plus_type(out, format, picture);
  } else {
    put_baseline_type(out, format, picture);
  }
  out.put_flag(false);  // PEI

  if (format.slice_bits == 0) return;
  out.put_flag(true);  // SEPB1
  out.put(0, mba_bits(format));
  out.put_flag(true);  // SEPB3
}

void put_gob_header(bit_writer& out, const stream_format& format, const picture_header& picture, int mb_y) {
  out.align_with_zeros();
  out.put(start_code);
  out.put(mb_y / format.rows_per_gob(), 5);
  out.put(frame_id(picture), 2);
  out.put(picture.quant, 5);
}

void put_slice_header(bit_writer& out, const stream_format& format, const picture_header& picture, int first_mb) {
  out.align_with_zeros();
  out.put(start_code);
  out.put_flag(true);  // SEPB1
  out.put(first_mb, mba_bits(format));
  if (mba_bits(format) > 11) out.put_flag(true);  // SEPB2
  out.put(picture.quant, 5);
  out.put_flag(true);  // SEPB3
  out.put(frame_id(picture), 2);
}

}  // namespace vzr::h263::encoder
