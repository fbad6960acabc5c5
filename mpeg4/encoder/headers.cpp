/*
 * Writes the headers of a stream, a VOP and a video packet bit by bit. put_stream_headers nests
 * the sequence, visual object and layer; the VOP and packet headers then rely on what the layer
 * declared, such as the time resolution, the picture size and the use of packets. A decoder finds
 * fields by position alone, so their order and widths must not change.
 */
#include "mpeg4/encoder/headers.h"

namespace vzr::mpeg4::encoder {
namespace {

// Ticks per second, and at the same time the range that sets the width of the time field in
// put_time.
constexpr u32 time_resolution = 30000;

// Vectors of -16 to 15.5 samples.
constexpr u32 fcode = 1;

// Table G-1.
constexpr u32 simple_level_0 = 8;
constexpr u32 simple_level_3 = 3;

// Gives 23 zero bits, a one and the 8-bit code.
void put_start_code(bit_writer& out, u32 code) { out.put(0x100 | code, 32); }
// Marker bits break up runs of zeros, so that field values cannot imitate a start code.
void put_marker(bit_writer& out) { out.put_flag(true); }

void put_visual_object(bit_writer& out) {
  put_start_code(out, start_code::visual_object);
  out.put_flag(false);  // is_visual_object_identifier
  out.put(1, 4);        // visual_object_type: video
  out.put_flag(false);  // video_signal_type
  put_stuffing(out);
}

void put_layer(bit_writer& out, const stream_format& format) {
  put_start_code(out, start_code::video_object_layer);
  out.put_flag(false);  // random_accessible_vol
  out.put(1, 8);        // video_object_type_indication: simple
  out.put_flag(false);  // is_object_layer_identifier
  out.put(1, 4);        // aspect_ratio_info: square
  out.put_flag(false);  // vol_control_parameters
  out.put(0, 2);        // video_object_layer_shape: rectangular
  put_marker(out);
  out.put(time_resolution, 16);
  put_marker(out);
  out.put_flag(false);  // fixed_vop_rate
  put_marker(out);
  out.put(format.width, 13);
  put_marker(out);
  out.put(format.height, 13);
  put_marker(out);
  out.put_flag(false);                  // interlaced
  out.put_flag(true);                   // obmc_disable
  out.put(0, 3);                        // sprite_enable, not_8_bit, quant_type
  out.put_flag(true);                   // complexity_estimation_disable
  // The syntax asks whether markers are disabled, hence the negation.
  out.put_flag(!format.video_packets);  // resync_marker_disable
  out.put_flag(format.data_partitioned);
  // This bit exists only in a partitioned layer; writing it otherwise would shift everything
  // behind it.
  if (format.data_partitioned) out.put_flag(false);  // reversible_vlc
  out.put_flag(false);                               // scalability
  put_stuffing(out);
}

void put_type(bit_writer& out, const vop_header& vop) {
  out.put(to_int(vop.intra ? vop_type::intra : vop_type::predicted), 2);
}

void put_time(bit_writer& out, const stream_format& format, const vop_header& vop) {
  // At 30 frames per second a frame lasts 1000 ticks, so frame 7 is at 7000. The division
  // truncates, and an unknown rate of 0 gives every frame time 0 instead of dividing by it.
  const u32 ticks_per_frame = format.frame_rate == 0 ? 0 : time_resolution / format.frame_rate;
  // The 1 says that a second has passed; the 0 ends the count.
  out.put(vop.new_second ? "10" : "0");  // modulo_time_base
  put_marker(out);
  out.put(vop.frame_in_second * ticks_per_frame, field_bits(time_resolution));
  put_marker(out);
}

}  // namespace

void put_stream_headers(bit_writer& out, const stream_format& format) {
  put_start_code(out, start_code::sequence);
  // The lower level holds pictures up to 176x144, and both dimensions must fit.
  out.put(format.width <= 176 && format.height <= 144 ? simple_level_0 : simple_level_3, 8);
  put_visual_object(out);
  put_start_code(out, start_code::video_object);
  put_layer(out, format);
}

void put_vop_header(bit_writer& out, const stream_format& format, const vop_header& vop) {
  put_start_code(out, start_code::vop);
  put_type(out, vop);
  put_time(out, format, vop);
  out.put_flag(vop.coded);
  // For a VOP that is not coded the header ends here.
  if (!vop.coded) return;
  if (!vop.intra) out.put(vop.rounding, 1);
  out.put(0, 3);  // intra_dc_vlc_thr
  out.put(vop.quant, 5);
  if (!vop.intra) out.put(fcode, 3);
}

void put_packet_header(bit_writer& out, const stream_format& format, const vop_header& vop, int first_mb) {
  out.put(1, 16 + fcode);  // resync_marker, which has this length in an I-VOP too
  // The width follows from the picture size: 176x144 has 11 * 9 = 99 macroblocks, which takes 7
  // bits.
  out.put(first_mb, field_bits(mb_count(format.width) * mb_count(format.height)));
  out.put(vop.quant, 5);
  out.put_flag(format.header_extension);
  if (!format.header_extension) return;
  // Repeats the time and type from the VOP header, so that a packet can be decoded when that
  // header is lost.
  put_time(out, format, vop);
  put_type(out, vop);
  out.put(0, 3);  // intra_dc_vlc_thr
  if (!vop.intra) out.put(fcode, 3);
}

// A zero, then ones up to the byte boundary. With 3 bits in the last byte that is 0 and 1111; on a
// boundary it is a whole byte, 01111111, so there is always something to strip.
void put_stuffing(bit_writer& out) {
  out.put_flag(false);
  const int ones = out.bits_to_boundary();
  out.put((1u << ones) - 1, ones);
  out.flush();
}

}  // namespace vzr::mpeg4::encoder
