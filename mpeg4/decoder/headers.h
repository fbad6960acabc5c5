// The headers of ISO/IEC 14496-2 6.2. Each parser begins at the header's start code or marker, and changes its
// results only when the whole header is valid.
#pragma once

#include "common/bit_reader.h"
#include "mpeg4/syntax.h"

namespace vzr::mpeg4 {

using weight_matrix = std::array<u8, 64>;  // in zigzag order, as it is sent

// The tools that a video object layer has switched on. Short-header pictures have none of them.
struct layer_tools {
  bool mpeg_quant = false;
  bool quarter_sample = false;
  bool resync_markers = false;
  bool data_partitioned = false;
  bool reversible_vlc = false;
  u8 complexity_bits[3] = {};  // of the complexity estimates in the header of an I-, P- and B-VOP
};

struct vol_params {
  int width = 0;
  int height = 0;
  bool low_delay = false;
  u32 time_resolution = 0;
  layer_tools tools;
  weight_matrix intra_matrix{};
  weight_matrix inter_matrix{};
};

// Times are in ticks of the layer's resolution. The seconds wrap, which keeps a time below 2^49.
struct vop_clock {
  u32 seconds = 0;           // what the next reference's modulo_time_base counts from
  u32 previous_seconds = 0;  // what a B-VOP's counts from
  i64 reference_time = 0;
  i64 trd = 0;  // from the older reference to the latest
  i64 trb = 0;  // from the older reference to the B-VOP
};

struct vop_header {
  vop_type type = vop_type::intra;
  bool short_header = false;
  bool coded = true;
  int rounding = 0;
  int dc_vlc_limit = max_quant + 1;  // the intra DC has its own code below this quantiser
  int quant = 1;
  int fcode_forward = 1;
  int fcode_backward = 1;
};

// All that the headers have said so far.
struct stream_headers {
  int object_verid = 1;
  bool packed = false;  // the stream's VOPs are shown in decoding order
  vol_params layer;
  vop_clock clock;
  vop_header vop;
};

void skip_sequence_header(bit_reader& reader);
status parse_visual_object(bit_reader& reader, stream_headers& headers);
void parse_user_data(bit_reader& reader, stream_headers& headers);
void parse_group_of_vops(bit_reader& reader, stream_headers& headers);
status parse_vop(bit_reader& reader, stream_headers& headers);

// With `keep_size` the layer's size is read over.
status parse_vol(bit_reader& reader, bool keep_size, stream_headers& headers);

// A short header stands for a layer header too.
status parse_short_header(bit_reader& reader, stream_headers& headers);

// Gives the packet's first macroblock, and puts its quantiser and what a header extension repeats into `headers.vop`.
// Inside a VOP the extension must not change the type.
status parse_video_packet(bit_reader& reader, int macroblocks, bool inside_vop, stream_headers& headers, int& address);

// Bits of the resync marker in this VOP.
constexpr int resync_marker_length(const vop_header& vop) {
  if (vop.type == vop_type::intra) return 17;
  return 16 +
         (vop.type == vop_type::predicted ? vop.fcode_forward : std::max({vop.fcode_forward, vop.fcode_backward, 2}));
}

// Stuffing is a 0 and then ones up to the next byte boundary: a whole byte when the reader stands on one.
inline int stuffing_length(const bit_reader& reader) { return 8 - static_cast<int>(reader.position() % 8); }
constexpr u32 stuffing_pattern(int length) { return (1u << (length - 1)) - 1; }

}  // namespace vzr::mpeg4
