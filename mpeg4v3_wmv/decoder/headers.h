// Sequence and picture headers. The three formats fill one record, whose defaults turn off the tools that a format
// lacks. A parser takes the previous picture's header, for what carries over, and replaces it only on success.
#pragma once

#include "common/bit_reader.h"

namespace vzr::wmv {

enum class format : u8 { mpeg4v3, wmv7, wmv8 };

// MPEG-4 v3 has two more codes, which it decodes as P.
enum class picture_type : u8 { intra = 0, predicted = 1 };

// Width x height of the transforms that cover an inter block.
enum class transform_type : u8 { whole_8x8, halves_8x4, halves_4x8, per_macroblock, per_block };

struct picture_size {
  int width = 0;
  int height = 0;
  int mb_cols = 0;
  int mb_rows = 0;

  int macroblocks() const { return mb_cols * mb_rows; }
};

struct picture_header {
  picture_type type = picture_type::intra;
  u8 quantiser = 0;
  u8 rounding = 0;     // of half-sample prediction; 1 rounds ties down
  u16 slice_rows = 0;  // from the last I picture; 0 is one slice
  bool skips = false;  // macroblocks have a skip bit, or in WMV8 an entry in the skip map

  // Table choices.
  u8 luma_set = 0;  // run/level set of intra luma blocks
  u8 other_set = 0;
  bool set_per_macroblock = false;
  u8 dc_table = 0;
  u8 mv_table = 0;

  // WMV7: what the bit rate of the last I picture allows.
  bool may_set_per_macroblock = false;
  bool averaged_prediction = false;

  // WMV8.
  u8 mb_type_table = 0;
  transform_type transform = transform_type::whole_8x8;
  bool mpel = false;
  bool mv_predictor_bit = false;
  bool loop_filter = false;
  bool x8 = false;

  bool is_intra() const { return type == picture_type::intra; }
};

// The tools of a WMV8 sequence.
struct sequence_header {
  static constexpr int bytes = 4;

  bool mpel = false;
  bool loop_filter = false;
  bool transform_switching = false;
  bool x8 = false;
  bool mv_predictor_bit = false;
  bool set_per_macroblock = false;
  u8 slices = 0;
};

// The code 0, 10 or 11 for 0, 1 or 2.
VZR_INLINE u8 read_choice_of_three(bit_reader& reader) { return static_cast<u8>(reader.read_unary<false>(2)); }

// MPEG-4 v3 refuses nothing. The fields after the last macroblock of an I picture say whether the rounding alternates.
void parse_mpeg4v3_header(bit_reader& reader, const picture_size& size, bool rounding_toggle, picture_header& header);
bool parse_mpeg4v3_rounding_toggle(bit_reader& reader);

status parse_wmv7_header(bit_reader& reader, const picture_size& size, picture_header& header);

status parse_wmv8_sequence_header(bit_reader& reader, sequence_header& sequence);

// `skip_map` receives a byte per macroblock when the header has a map.
status parse_wmv8_header(bit_reader& reader, const picture_size& size, const sequence_header& sequence,
                         picture_header& header, u8* skip_map);

}  // namespace vzr::wmv
