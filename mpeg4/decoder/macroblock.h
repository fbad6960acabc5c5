// The macroblock layer: what its three syntaxes (combined, data-partitioned and B-VOP) share.
#pragma once

#include "mpeg4/decoder/frame_memory.h"
#include "mpeg4/decoder/predict.h"

namespace vzr::mpeg4 {

struct mb_position {
  int address = 0;
  int x = 0;
  int y = 0;

  static mb_position at(int address, int mb_cols) { return {address, address % mb_cols, address / mb_cols}; }

  // No further than to the start of the next row.
  VZR_INLINE void advance(int mb_cols, int mbs = 1) {
    address += mbs;
    x += mbs;
    if (x == mb_cols) x = 0, ++y;
  }
};

// The state of one call's macroblocks. What must outlast the call is in the frame memory.
struct vop_context {
  vop_context(const bit_reader& data, const stream_headers& stream, frame_memory& frames)
      : reader(data), headers(stream), memory(frames), residual(stream) {}

  bit_reader reader;
  const stream_headers& headers;
  frame_memory& memory;
  residual_decoder residual;

  mb_position mb;         // the next to be reconstructed
  int packet_start = 0;   // address of the first macroblock of the video packet or GOB
  int marker_length = 0;  // of a resync marker; 0 when the layer has none
  int quant = 0;
  bool any_coded = false;  // the packet has had a coded macroblock

  void start_packet(int address, int packet_quant) {
    mb = mb_position::at(address, memory.mb_cols);
    packet_start = address;
    marker_length = headers.layer.tools.resync_markers ? resync_marker_length(headers.vop) : 0;
    quant = packet_quant;
    any_coded = false;
    memory.acdc.start_packet();
  }

  // True before stuffing that a resync marker follows, or that ends the input.
  VZR_INLINE bool at_packet_end() const {
    const u64 window = reader.window();
    const int stuffing = stuffing_length(reader);
    if (VZR_LIKELY(window << stuffing >> 48 != 0) || marker_length == 0) return false;
    return window >> (64 - stuffing) == stuffing_pattern(stuffing) &&
           (window << stuffing >> (64 - marker_length) == 1 || reader.bits_left() == stuffing);
  }

  VZR_INLINE mb_samples samples() const { return {memory.current, mb.x, mb.y}; }

  // Steps over a macroblock that is in the picture, unless its bits lay beyond the input.
  VZR_INLINE status finish_macroblock() {
    if (reader.overrun()) return status::bitstream;
    mb.advance(memory.mb_cols);
    return status::ok;
  }
};

// Each decodes macroblocks until it reaches the end of the packet or of the VOP. After a failure `mb` is the first
// macroblock that is not in the picture. A short-header picture's GOBs are its rows, so it has an earlier `end`.
status decode_combined(vop_context& vop, int end);
status decode_partitioned(vop_context& vop);
status decode_bidirectional(vop_context& vop);

// ---- Syntax elements ----

// Stuffing may stand wherever a macroblock may, also after the last one of a packet or partition.
inline void skip_mcbpc_stuffing(bit_reader& reader, vop_type type) {
  const int length = type == vop_type::intra ? 9 : 10;
  while (reader.peek(length) == 1) reader.skip(length);
}

// False for stuffing, for no code, and for the type that only H.263 has.
constexpr bool is_macroblock(h263::mb_type type) { return type <= h263::mb_type::intra_q; }

VZR_INLINE h263::mcbpc read_mcbpc(bit_reader& reader, vop_type type) {
  return type == vop_type::intra ? h263::mcbpc_intra_vlc.read(reader) : h263::mcbpc_inter_vlc.read(reader);
}

// Completes a pattern that holds the chroma bits.
VZR_INLINE status parse_cbpy(bit_reader& reader, bool intra, mb_texture& texture) {
  const int cbpy = h263::cbpy_vlc.read(reader);
  if (VZR_UNLIKELY(cbpy < 0)) return status::bitstream;
  texture.cbp |= (intra ? cbpy : cbpy ^ 15) << 2;
  return status::ok;
}

// Reads dquant if the type has it. The quantiser that chooses the DC code is that of the packet's previous coded
// macroblock, if there is one (6.3.5).
VZR_INLINE void parse_quant(vop_context& vop, h263::mb_type type, mb_texture& texture) {
  const int previous = vop.quant;
  if (h263::has_dquant(type)) vop.quant = clip(previous + h263::tbl_dquant[vop.reader.read(2)], 1, max_quant);
  texture.quant = static_cast<u8>(vop.quant);
  texture.dc_vlc = (vop.any_coded ? previous : vop.quant) < vop.headers.vop.dc_vlc_limit;
  vop.any_coded = true;
}

// Reads a difference and adds it to the prediction in `mv`, within the range of `fcode` (7.6.3).
VZR_INLINE status parse_vector(bit_reader& reader, int fcode, motion_vector& mv) {
  static constexpr auto mvd_vlc = make_vlc<h263::mvd_codes, 8>(-1);

  u64 window = reader.window();
  int components[2] = {mv.x, mv.y};
  usize length = 0;
  VZR_UNROLL
  for (int& component : components) {
    const vlc_entry<i8>& code = mvd_vlc.lookup(window);
    window <<= code.length;
    length += code.length;
    if (code.value != 0) {
      if (VZR_UNLIKELY(code.value < 0)) return status::bitstream;
      // The sign and the residual make up `fcode` bits.
      const int residual_bits = fcode - 1;
      const int residual = static_cast<int>(window << 1 >> 1 >> (64 - fcode));
      const int magnitude = ((code.value - 1) << residual_bits) + residual + 1;
      component += static_cast<i64>(window) < 0 ? -magnitude : magnitude;
      window <<= fcode;
      length += fcode;
    }
    component = sign_extend(component, 5 + fcode);
  }
  reader.skip(length);
  mv = {components[0], components[1]};
  return status::ok;
}

// Reads the one or four vectors of a P-VOP's macroblock into the frame memory.
VZR_INLINE status parse_mb_vectors(vop_context& vop, mb_position mb, h263::mb_type type) {
  mb_vectors* const vectors = vop.memory.vectors.at(mb.x, mb.y);
  const isize stride = vop.memory.vectors.stride();
  const mb_neighbours neighbours(mb.x, vop.memory.mb_cols, mb.address - vop.packet_start);
  const int fcode = vop.headers.vop.fcode_forward;

  if (!h263::has_four_vectors(type)) {
    motion_vector mv = predict_vector(vectors, stride, 0, neighbours);
    VZR_TRY(parse_vector(vop.reader, fcode, mv));
    vectors->fill(mv);
    return status::ok;
  }
  for (int b = 0; b < 4; ++b) {
    motion_vector mv = predict_vector(vectors, stride, b, neighbours);
    VZR_TRY(parse_vector(vop.reader, fcode, mv));
    vectors->block[b] = mv;
  }
  return status::ok;
}

// ---- Reconstruction of the macroblock at `vop.mb` of an I- or P-VOP ----

status decode_intra_texture(vop_context& vop, mb_texture texture, const dc_differentials* dc);

// Its vectors are in the frame memory.
VZR_INLINE status decode_inter_texture(vop_context& vop, const predictor& forward, h263::mb_type type,
                                       mb_texture texture) {
  const auto [address, x, y] = vop.mb;
  const mb_samples dst = vop.samples();
  const mb_vectors& vectors = *vop.memory.vectors.at(x, y);
  h263::has_four_vectors(type) ? forward.macroblock(dst, x, y, vectors)
                               : forward.macroblock(dst, x, y, vectors.block[0]);
  return texture.cbp ? vop.residual.add_inter(vop.reader, dst, texture.cbp, texture.quant) : status::ok;
}

// Copies that macroblock and the next `mbs` - 1 of its row, which are not coded, and steps over them.
void copy_not_coded(vop_context& vop, int mbs);

inline predictor forward_predictor(const vop_context& vop) {
  return predictor::putting(vop.memory.latest, vop.headers.layer.tools.quarter_sample, vop.headers.vop.rounding);
}

}  // namespace vzr::mpeg4
