// The frame header (RFC 6386 sections 9 and 19.2).
#pragma once

#include "vp8/decoder/bool_reader.h"
#include "vp8/decoder/tables.h"

namespace vzr::vp8 {

inline constexpr int max_mb_count = 255;  // in either direction
inline constexpr int max_partitions = 8;
inline constexpr int segments = 4;

enum class reference : u8 { intra, last, golden, altref };
inline constexpr int references = 4;

struct frame_size {
  int width = 0;
  int height = 0;

  bool operator==(const frame_size&) const = default;
};

// The uncompressed bytes that open a frame.
struct frame_tag {
  bool key_frame;
  bool show_frame;
  int version;
  usize first_partition_size;
  frame_size size;  // of a key frame
  bytes payload;    // all that follows

  bool bilinear() const { return version >= 1 && version <= 3; }
  bool full_pixel() const { return version == 3; }
};

// The header values that stay in force until a frame replaces them. A key frame resets all of them.
struct lasting_values {
  bool segment_values_absolute = false;
  i8 segment_q[segments] = {};
  i8 segment_lf[segments] = {};
  i8 ref_lf_deltas[references] = {};
  i8 mode_lf_deltas[4] = {};
  entropy_ctx probs = default_probs;
};

struct segmentation_header {
  bool enabled;
  bool update_map;
  u8 tree_probs[segments - 1];
};

struct filter_header {
  bool simple;
  int level;
  int sharpness;
  bool deltas_enabled;
};

struct quantiser_header {
  int base_q;
  int y1dc_delta, y2dc_delta, y2ac_delta, uvdc_delta, uvac_delta;
};

// The other one is the altref frame for the golden frame, and the reverse.
enum class copy_source : u8 { none, last, other, first_buffer };

struct reference_header {
  bool refresh_last, refresh_golden, refresh_alt;
  copy_source copy_to_gf, copy_to_arf;
  bool sign_bias[references];
};

struct mode_header {
  bool has_skip_flags;
  u8 prob_skip_false, prob_intra, prob_last, prob_gf;
};

struct frame_header {
  frame_tag tag;
  segmentation_header segmentation;
  filter_header filter;
  quantiser_header quantiser;
  reference_header refs;
  mode_header modes;
  lasting_values lasting;  // as the next frame inherits them
  entropy_ctx probs;       // of this frame

  // The quantiser index or filter level of a segment, before clamping.
  int segment_value(int frame_value, int coded) const {
    return !segmentation.enabled ? frame_value : lasting.segment_values_absolute ? coded : frame_value + coded;
  }
};

struct partitions {
  bool_reader modes;
  bool_reader tokens[max_partitions];  // row r reads number r mod count
  int count;
};

// Refuses a frame too short for the tag, and a key frame with a wrong start code or a size that the decoder lacks.
status parse_frame_tag(bytes frame, frame_tag& tag);

// The first partition must lie within the tag's payload. Refuses a frame whose token partitions do not.
status parse_frame_header(const frame_tag& tag, const lasting_values& inherited, frame_header& header,
                          partitions& data);

}  // namespace vzr::vp8
