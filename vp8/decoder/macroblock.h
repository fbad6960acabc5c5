// The macroblock headers of the first partition: segment, modes and motion vectors (RFC 6386 sections 11, 16, 17).
#pragma once

#include "common/motion_vector.h"
#include "vp8/decoder/headers.h"

namespace vzr::vp8 {

// The first four are those of block_mode.
enum class mb_mode : u8 {
  dc,
  vertical,
  horizontal,
  true_motion,
  subblocks,
  nearest_mv,
  near_mv,
  zero_mv,
  new_mv,
  split_mv
};
inline constexpr int mb_modes = 10;

enum class split_type : u8 { top_bottom, left_right, quarters, sixteen };

// Motion vectors count eighths of a sample, so those of luma are even.
inline constexpr int mv_per_sample = 8;
inline constexpr int mv_per_mb = mb_size * mv_per_sample;

// All zero, it stands for a neighbour outside the picture.
struct mode_info {
  motion_vector mv;  // zero when intra; of a split macroblock, that of its last block
  mb_mode y_mode;
  reference ref_frame;
  u8 segment_id;
  bool skip;       // no block has tokens; reconstruction sets it too when it finds that
  bool still;      // inter, with a zero `mv`
  bool sign_bias;  // that of `ref_frame`
  block_mode uv_mode;
  split_type split;
  union {
    subblock_mode bmode[16];  // with mb_mode::subblocks, and throughout a key frame
    motion_vector bmv[16];    // with mb_mode::split_mv
  };

  bool has_y2() const { return y_mode != mb_mode::subblocks && y_mode != mb_mode::split_mv; }
};

struct mode_row {
  mode_info* records;      // with a zero record before the first
  const mode_info* above;  // likewise
  u8* segment_map;
  int mb_cols;
  int rows_above;
  int rows_below;
};

void read_mode_row(bool_reader& reader, const frame_header& header, const mode_row& row);

}  // namespace vzr::vp8
