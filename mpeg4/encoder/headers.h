// The headers of a stream, a VOP and a video packet (ISO/IEC 14496-2 6.2.2 to 6.2.5).
#pragma once

#include "common/bit_writer.h"
#include "mpeg4/syntax.h"

namespace vzr::mpeg4::encoder {

// The layer header has 13 bits for each.
inline constexpr int max_dimension = 8191;

// What create fixes for the whole stream.
struct stream_format {
  int width = 0, height = 0;
  u32 frame_rate = 0;
  bool video_packets = false;
  bool header_extension = false;
  bool data_partitioned = false;
};

struct vop_header {
  bool intra;
  bool coded;
  bool new_second;
  u32 frame_in_second;
  int rounding;
  int quant;
};

// Visual object sequence, visual object, video object and video object layer.
void put_stream_headers(bit_writer& out, const stream_format& format);

void put_vop_header(bit_writer& out, const stream_format& format, const vop_header& vop);
void put_packet_header(bit_writer& out, const stream_format& format, const vop_header& vop, int first_mb);

// A zero and then ones, 1 to 8 bits up to a byte boundary. All bytes are in the buffer after it.
void put_stuffing(bit_writer& out);

}  // namespace vzr::mpeg4::encoder
