/*
 * Turns header bits into picture_header and slice_header values, or into an empty optional when a
 * field is out of range or asks for a coding tool that is not supported. An H.263 picture header
 * starts as a copy of the previous one, which the baseline or the extended reader then overwrites,
 * so what the bits leave out is inherited. The helpers share one reader and must run in bitstream
 * order. Picture and slice headers test for overrun once, after the last field.
 */
#include "h263/decoder/headers.h"

#include "vazurizor/h263.h"

namespace vzr::h263 {
namespace {

constexpr int extended_aspect_ratio = 15;
constexpr int max_sorenson_size = 4080;

// PTYPE from bit 9 on (5.1.3).
bool read_baseline_type(bit_reader& reader, source_format format, picture_header& header) {
  if (format < source_format::sub_qcif || format > source_format::cif4) return false;
  header.src_format = format;
  header.size = standard_sizes[to_int(format)];
  header.pic_type = reader.read(1);
  // Assigning a whole picture_options clears the annex flags that may have been inherited from an
  // extended header.
  header.options = {.vectors = reader.read_flag() ? vector_coding::long_range : vector_coding::wrapped};
  // The baseline type has no rounding bit, so an inherited one must not survive.
  header.rtype = 0;
  const bool arithmetic_coding = reader.read_flag();
  reader.skip(1);  // advanced prediction
  const bool pb_frame = reader.read_flag();
  return !arithmetic_coding && !pb_frame;
}

// 5.1.4.2.
bool read_opptype(bit_reader& reader, picture_header& header) {
  header.src_format = static_cast<source_format>(reader.read(3));
  if (header.src_format == source_format::none || header.src_format == source_format::extended) return false;
  header.custom_pcf = reader.read_flag();

  picture_options& options = header.options;
  options.vectors = reader.read_flag() ? vector_coding::reversible : vector_coding::wrapped;
  if (reader.read_flag()) return false;  // arithmetic coding
  reader.skip(1);                        // advanced prediction
  options.advanced_intra = reader.read_flag();
  options.deblocking = reader.read_flag();
  options.slices = reader.read_flag();
  if (reader.read(3) != 0) return false;  // reference picture selection, independent segments, alternative inter VLC
  options.modified_quant = reader.read_flag();
  // A one that keeps the header from imitating a start code, then three reserved zeros.
  return reader.read(4) == 0b1000;
}

// 5.1.4.3.
bool read_mpptype(bit_reader& reader, picture_header& header) {
  header.pic_type = reader.read(3);
  if (header.pic_type > K263_PICTURE_INTER) return false;
  if (reader.read(2) != 0) return false;  // reference picture resampling, reduced-resolution update
  header.rtype = reader.read(1);
  reader.skip(1);  // reserved
  return reader.read(2) == 0b01;
}

// CPFMT and EPAR (5.1.5, 5.1.6).
bool read_custom_format(bit_reader& reader, picture_size& size) {
  const int aspect_ratio = reader.read(4);
  // The width field holds one less than the width in units of 4, the height field the height
  // itself: 87 and 72 give 352 by 288. So only the height can come out as 0.
  size.width = 4 * (reader.read(9) + 1);
  if (!reader.read_flag()) return false;
  size.height = 4 * reader.read(9);
  if (size.height == 0) return false;
  return aspect_ratio != extended_aspect_ratio || (reader.read(8) != 0 && reader.read(8) != 0);
}

// From PLUSPTYPE up to PQUANT.
bool read_extended_type(bit_reader& reader, picture_header& header) {
  const u32 ufep = reader.read(3);
  if (ufep > 1 || (ufep && !read_opptype(reader, header)) || !read_mpptype(reader, header)) return false;
  if (reader.read_flag()) return false;  // CPM
  // Without OPPTYPE the size, format and options stay as inherited, and the fields further down
  // are absent. custom_pcf is then inherited too, and decides whether ETR is there to skip.
  if (!ufep) {
    if (header.custom_pcf) reader.skip(2);  // ETR
    return true;
  }

  if (header.src_format != source_format::custom) {
    header.size = standard_sizes[to_int(header.src_format)];
  } else if (!read_custom_format(reader, header.size)) {
    return false;
  }
  if (header.custom_pcf) reader.skip(8 + 2);                                                              // CPCFC, ETR
  if (header.options.vectors == vector_coding::reversible && reader.read_unary<1>(2) == 2) return false;  // UUI
  return !header.options.slices || reader.read(2) == 0;  // SSS: rectangular slices, arbitrary order
}

// PEI and PSUPP. Beyond the data PEI is 0.
void skip_extra_information(bit_reader& reader) {
  while (reader.read_flag()) reader.skip(8);
}

// From SEPB1 up to SQUANT, which the first slice of a picture lacks (K.2).
std::optional<int> read_slice_address(bit_reader& reader, const picture_header& picture, bool first) {
  const int mbs = picture.size.mbs();
  if (mbs > max_sliced_mbs || !reader.read_flag()) return {};
  const int bits = mba_bits(mbs);
  const int mba = reader.read(bits);
  // In a custom format the address is held only to the general limit here;
  // picture_state::decode_unit refuses one beyond the picture.
  if (mba >= (picture.src_format == source_format::custom ? max_sliced_mbs : mbs)) return {};
  if ((first || bits > 11) && !reader.read_flag()) return {};  // SEPB3 of the first slice, else SEPB2
  return mba;
}

picture_size read_sorenson_size(bit_reader& reader) {
  constexpr picture_size fixed_sizes[] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {}};
  const int code = reader.read(3);
  // Codes 0 and 1 carry the size in two fields of 8 or 16 bits, and 2 to 7 pick from the table.
  // Code 7 gives an empty size, which the caller refuses.
  if (code >= 2) return fixed_sizes[code - 2];
  const int bits = 8 << code;
  const int width = reader.read(bits);
  return {width, static_cast<int>(reader.read(bits))};
}

}  // namespace

std::optional<picture_header> vld_head_pic(bit_reader& reader, const picture_header& previous) {
  reader.skip(start_code_bits + group_number_bits + 8);  // PSC, TR
  if (reader.read(2) != 0b10) return {};
  reader.skip(3);  // split screen, document camera, freeze release

  picture_header header = previous.is_h263() ? previous : picture_header{};
  const auto format = static_cast<source_format>(reader.read(3));
  const bool extended = format == source_format::extended;
  if (!(extended ? read_extended_type(reader, header) : read_baseline_type(reader, format, header))) return {};
  // Once an H.263 header has been accepted, one for a different macroblock grid is refused: going
  // from 352x288 to 176x144 fails here.
  if (previous.is_h263() && !header.size.same_macroblocks(previous.size)) return {};

  header.pquant = reader.read(5);
  if (header.pquant == 0) return {};
  // The extended type has CPM before PQUANT, and has already tested it.
  if (!extended && reader.read_flag()) return {};  // CPM
  skip_extra_information(reader);
  // The address is only checked, not kept: open starts the picture at macroblock 0 with PQUANT.
  if (header.options.slices && !read_slice_address(reader, header, true)) return {};
  if (reader.overrun()) return {};
  return header;
}

std::optional<picture_header> vld_head_pic_sorrenson(bit_reader& reader) {
  reader.skip(start_code_bits + group_number_bits + 8);  // start code, version, TR
  picture_header header;
  header.sorenson = true;
  header.size = read_sorenson_size(reader);
  for (const int samples : {header.size.width, header.size.height}) {
    if (samples < 1 || samples > max_sorenson_size) return {};
  }
  header.pic_type = reader.read(2);
  reader.skip(1);  // the deblocking flag is advice for display
  header.pquant = reader.read(5);
  skip_extra_information(reader);
  if (header.pquant == 0 || reader.overrun()) return {};
  return header;
}

std::optional<int> vld_head_gob(bit_reader& reader) {
  // A start code reads as the number 1. If there is none behind the stuffing either, the reader
  // has not moved and the macroblock loop carries on from the same bit.
  if (reader.peek(start_code_bits) != 1) {
    if (!at_aligned_start_code(reader)) return {};
    reader.align();
  }
  reader.skip(start_code_bits);
  const int number = reader.read(group_number_bits);
  reader.skip(2);  // GFID
  const int gquant = reader.read(5);
  if (number < 1 || number > group_number::last_gob) return {};
  return gquant;
}

std::optional<slice_header> vld_head_slice(bit_reader& reader, const picture_header& picture) {
  // A slice header has no group number: the five bits that find_unit takes for one are SEPB1 and
  // the top of the address, so they must not be skipped here.
  reader.skip(start_code_bits);
  const std::optional<int> mba = read_slice_address(reader, picture, false);
  const int squant = reader.read(5);
  const bool sepb3 = reader.read_flag();
  reader.skip(2);  // GFID
  if (!mba || !sepb3 || reader.overrun()) return {};
  return slice_header{*mba, squant};
}

}  // namespace vzr::h263
