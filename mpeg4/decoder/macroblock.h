// The macroblock layer: what its three syntaxes (combined, data-partitioned and B-VOP) share.
#pragma once

#include "mpeg4/decoder/frame_memory.h"
#include "mpeg4/decoder/predict.h"

namespace vzr::mpeg4 {

// A macroblock, and where its data lie in the frame memory.
struct mb_cursor {
  int address, x, y;
  mb_vectors* vectors;
  mb_samples samples;

  mb_cursor(frame_memory& memory, int mb_address)
      : address(mb_address),
        x(address % memory.mb_cols),
        y(address / memory.mb_cols),
        vectors(memory.vectors.at(x, y)),
        samples(memory.current, x, y) {}

  // No further than to the start of the next row. Behind the last row only the address has a meaning.
  VZR_INLINE void advance(frame_memory& memory, int mbs = 1) {
    address += mbs;
    x += mbs;
    vectors += mbs;
    samples.advance(mbs);
    if (VZR_UNLIKELY(x == memory.mb_cols) && y + 1 < memory.mb_rows) *this = {memory, address};
  }
};

// The state of one call's macroblocks. What must outlast the call is in the frame memory.
struct vop_context {
  vop_context(const bit_reader& data, const stream_headers& stream, frame_memory& frames)
      : reader(data), headers(stream), memory(frames), residual(stream), mb(frames, 0) {}

  bit_reader reader;
  const stream_headers& headers;
  frame_memory& memory;
  residual_decoder residual;

  mb_cursor mb;           // the next to be reconstructed
  int packet_start = 0;   // address of the first macroblock of the video packet or GOB
  int marker_length = 0;  // of a resync marker; 0 when the layer has none
  int quant = 0;
  bool any_coded = false;  // the packet has had a coded macroblock

  void start_packet(int address, int packet_quant) {
    mb = {memory, address};
    packet_start = address;
    marker_length = headers.layer.tools.resync_markers ? resync_marker_length(headers.vop) : 0;
    quant = packet_quant;
    any_coded = false;
    memory.acdc.start_packet();
  }

  // True before stuffing that a resync marker follows, or that ends the input. `window` is the reader's.
  VZR_INLINE bool at_packet_end(u64 window) const {
    const int stuffing = stuffing_length(reader);
    if (VZR_LIKELY(window << stuffing >> 48 != 0) || marker_length == 0) return false;
    return window >> (64 - stuffing) == stuffing_pattern(stuffing) &&
           (window << stuffing >> (64 - marker_length) == 1 || reader.bits_left() == stuffing);
  }

  // Steps over a macroblock that is in the picture, unless its bits lay beyond the input.
  VZR_INLINE status finish_macroblock() {
    if (reader.overrun()) return status::bitstream;
    mb.advance(memory);
    return status::ok;
  }
};

// Each decodes macroblocks until it reaches the end of the packet or of the VOP. After a failure `mb` is the first
// macroblock that is not in the picture. A short-header picture's GOBs are its rows, so it has an earlier `end`.
status decode_combined(vop_context& vop, int end);
status decode_partitioned(vop_context& vop);
status decode_bidirectional(vop_context& vop);

// ---- Syntax elements. One bit_window holds a macroblock up to the end of its first vector ----

// Stuffing may stand wherever a macroblock may, also after the last one of a packet or partition.
inline void skip_mcbpc_stuffing(bit_reader& reader, vop_type type) {
  const int length = type == vop_type::intra ? 9 : 10;
  while (reader.peek(length) == 1) reader.skip(length);
}

// False for stuffing, for no code, and for the type that only H.263 has.
constexpr bool is_macroblock(h263::mb_type type) { return type <= h263::mb_type::intra_q; }

VZR_INLINE h263::mcbpc read_mcbpc(bit_window& bits, vop_type type) {
  return type == vop_type::intra ? bits.read(h263::mcbpc_intra_vlc) : bits.read(h263::mcbpc_inter_vlc);
}

// Completes a pattern that holds the chroma bits.
VZR_INLINE status parse_cbpy(bit_window& bits, bool intra, mb_texture& texture) {
  const int cbpy = bits.read(h263::cbpy_vlc);
  if (VZR_UNLIKELY(cbpy < 0)) return status::bitstream;
  texture.cbp |= (intra ? cbpy : cbpy ^ 15) << 2;
  return status::ok;
}

// Reads dquant if the type has it. The quantiser that chooses the DC code is that of the packet's previous coded
// macroblock, if there is one (6.3.5).
VZR_INLINE void parse_quant(vop_context& vop, bit_window& bits, h263::mb_type type, mb_texture& texture) {
  const int previous = vop.quant;
  if (VZR_UNLIKELY(h263::has_dquant(type))) vop.quant = clip(previous + h263::tbl_dquant[bits.read(2)], 1, max_quant);
  texture.quant = static_cast<u8>(vop.quant);
  texture.dc_vlc = (vop.any_coded ? previous : vop.quant) < vop.headers.vop.dc_vlc_limit;
  vop.any_coded = true;
}

inline constexpr auto mvd_vlc = make_vlc<h263::mvd_codes, 8>(-1);

// Reads a difference and adds it to the prediction in `component`, within the range of `fcode` (7.6.3).
VZR_INLINE status parse_vector_component(bit_window& bits, int fcode, int& component) {
  const int code = bits.read(mvd_vlc);
  if (code != 0) {
    if (VZR_UNLIKELY(code < 0)) return status::bitstream;
    const bool negative = bits.peek() >> 63;
    const int residual_bits = fcode - 1;
    const int residual = static_cast<int>(bits.read(1 + residual_bits)) & ((1 << residual_bits) - 1);  // after the sign
    const int magnitude = ((code - 1) << residual_bits) + residual + 1;
    component += negative ? -magnitude : magnitude;
  }
  component = sign_extend(component, 5 + fcode);
  return status::ok;
}

VZR_INLINE status parse_vector(bit_window& bits, int fcode, motion_vector& mv) {
  int x = mv.x, y = mv.y;
  VZR_TRY(parse_vector_component(bits, fcode, x));
  VZR_TRY(parse_vector_component(bits, fcode, y));
  mv = {x, y};
  return status::ok;
}

// Reads the one or four vectors of a P-VOP's macroblock into the frame memory.
VZR_INLINE status parse_mb_vectors(const vop_context& vop, bit_window& bits, const mb_cursor& mb, h263::mb_type type) {
  const isize stride = vop.memory.vectors.stride();
  const mb_neighbours place{mb.x, vop.memory.mb_cols, mb.address - vop.packet_start};
  const int fcode = vop.headers.vop.fcode_forward;

  if (type != h263::mb_type::inter4v) {
    motion_vector mv = predict_vector(mb.vectors, stride, 0, place);
    VZR_TRY(parse_vector(bits, fcode, mv));
    mb.vectors->fill(mv);
    return status::ok;
  }
  for (int b = 0; b < 4; ++b, bits.refill()) {
    motion_vector mv = predict_vector(mb.vectors, stride, b, place);
    VZR_TRY(parse_vector(bits, fcode, mv));
    mb.vectors->block[b] = mv;
  }
  return status::ok;
}

// ---- Reconstruction of the macroblock at `vop.mb` of an I- or P-VOP ----

status decode_intra_texture(vop_context& vop, mb_texture texture, const dc_differentials* dc);

// Its vectors are in the frame memory.
VZR_INLINE status decode_inter_texture(vop_context& vop, const predictor& forward, h263::mb_type type,
                                       mb_texture texture) {
  const mb_cursor& mb = vop.mb;
  if (type == h263::mb_type::inter4v) {
    forward.macroblock(mb.samples, mb.x, mb.y, *mb.vectors);
  } else {
    forward.macroblock(mb.samples, mb.x, mb.y, mb.vectors->block[0]);
  }
  return texture.cbp ? vop.residual.add_inter(vop.reader, mb.samples, texture.cbp, texture.quant) : status::ok;
}

// Copies that macroblock and the next `mbs` - 1 of its row, which are not coded, and steps over them.
void copy_not_coded(vop_context& vop, int mbs);

inline predictor forward_predictor(const vop_context& vop) {
  return predictor::putting(vop.memory.latest, vop.headers.layer.tools.quarter_sample, vop.headers.vop.rounding);
}

}  // namespace vzr::mpeg4
