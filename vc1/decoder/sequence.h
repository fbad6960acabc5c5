// The headers above the picture: the sequence-layer record of simple and main profile (SMPTE 421M Annexes J and L), and
// the sequence header and entry point of advanced profile (6.1 and 6.2).
#pragma once

#include "common/bit_reader.h"
#include "vc1/kernels/sample_map.h"

namespace vzr::vc1 {

inline constexpr int max_mb_side = 255;
inline constexpr usize record_size = 36;

enum class quantizer_mode : u8 { implicit, explicit_per_picture, non_uniform, uniform };

// From the record, or from the entry point.
struct coding_tools {
  bool loop_filter = false;
  bool fast_uvmc = false;
  bool extended_mv = false;
  bool variable_transform = false;
  bool overlap = false;
  bool pan_scan = false;
  u8 dquant = 0;
  quantizer_mode quantizer = quantizer_mode::implicit;
  frame_map range_map;
};

struct sequence_header {
  bool advanced = false;
  int width = 0;
  int height = 0;
  int leaky_buckets = 0;

  // Which fields a picture header has.
  bool has_interpfrm = false;
  bool has_respic = false;
  bool has_rangeredfrm = false;
  bool has_b_pictures = false;
  bool has_postproc = false;
  bool has_rptfrm = false;
  bool has_tfcntr = false;

  int mb_cols() const { return mb_count(width); }
  int mb_rows() const { return mb_count(height); }
};

bool is_record(const u8* data, usize size);

// A size that the decoder cannot take is given as 0 x 0. `unsupported` for a refused record, `invalid` for the complex
// profile.
status parse_slm(const u8* record, sequence_header& sequence, coding_tools& tools);

// Likewise, and interlace counts as such a size.
status vld_slh(bit_reader& reader, sequence_header& sequence);

// `tools` changes only when all of the entry point is valid.
status vld_elh(bit_reader& reader, const sequence_header& sequence, coding_tools& tools);

}  // namespace vzr::vc1
