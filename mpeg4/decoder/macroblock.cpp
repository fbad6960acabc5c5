// I- and P-VOPs whose macroblocks hold motion and texture together, and short-header pictures (6.2.7).
#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

VZR_INLINE status decode_intra(vop_context& vop, bit_window& bits, h263::mcbpc mcbpc) {
  mb_texture texture{.cbp = mcbpc.cbpc, .ac_pred = !vop.headers.vop.short_header && bits.read_flag()};
  VZR_TRY(parse_cbpy(bits, true, texture));
  parse_quant(vop, bits, mcbpc.type, texture);
  // Neighbours predict their vectors from these, so an intra macroblock has to leave zeros and not
  // older values.
  vop.mb.vectors->fill({});
  return decode_intra_texture(vop, texture, nullptr);
}

VZR_INLINE status decode_inter(vop_context& vop, bit_window& bits, h263::mcbpc mcbpc, const predictor& forward) {
  mb_texture texture{.cbp = mcbpc.cbpc};
  VZR_TRY(parse_cbpy(bits, false, texture));
  parse_quant(vop, bits, mcbpc.type, texture);
  VZR_TRY(parse_mb_vectors(vop, bits, vop.mb, mcbpc.type));
  return decode_inter_texture(vop, forward, mcbpc.type, texture);
}

}  // namespace

status decode_intra_texture(vop_context& vop, mb_texture texture, const dc_differentials* dc) {
  // `dc` is null here: it is given only for partitioned macroblocks, whose DCs are read ahead of
  // the texture.
  if (vop.headers.vop.short_header) return vop.residual.put_short_header_intra(vop.reader, vop.mb.samples, texture);
  acdc_macroblock predictors = vop.memory.acdc.begin_intra(vop.mb.x, vop.mb.y, texture.quant);
  return vop.residual.put_intra(vop.reader, vop.mb.samples, texture, predictors, dc);
}

void copy_not_coded(vop_context& vop, int mbs) {
  frame_memory& memory = vop.memory;
  mb_vectors* const vectors = vop.mb.vectors;
  bool* const not_coded = &memory.not_coded[vop.mb.address];
  for (int i = 0; i < mbs; ++i) {
    vectors[i].fill({});
    // skipped_in_b_vop looks these flags up for later B-VOPs.
    not_coded[i] = true;
  }
  h263::copy_macroblocks(memory.current, memory.latest, vop.mb.x, vop.mb.y, mbs);
  vop.mb.advance(memory, mbs);
}

status decode_combined(vop_context& vop, int end) {
  const vop_type type = vop.headers.vop.type;
  const predictor forward = forward_predictor(vop);

  while (vop.mb.address < end) {
    // A new window for each turn, as the texture is read through vop.reader itself.
    bit_window bits(vop.reader);
    // A run of not_coded flags cannot hide the end of a packet, since stuffing begins with a 0.
    if (type == vop_type::predicted && bits.peek() >> 63) {
      // Each leading 1 is one not_coded flag. The run stops at the row's end, since advance() goes
      // no further than the next row's start: with 11 columns, x = 8 and five ones, 3 macroblocks
      // are copied now and 2 in the next turn.
      const int run = std::min(std::countl_one(bits.peek()), vop.memory.mb_cols - vop.mb.x);
      vop.reader.skip(run);
      copy_not_coded(vop, run);
      continue;
    }
    if (vop.at_packet_end(bits.peek())) break;

    // The flag is a 0 here, since a 1 was taken as a run above.
    if (type == vop_type::predicted) bits.skip(1);
    const h263::mcbpc mcbpc = read_mcbpc(bits, type);
    if (VZR_UNLIKELY(!is_macroblock(mcbpc.type))) {
      // Stuffing is no macroblock, so the address stays and the end tests run again.
      if (mcbpc.type == h263::mb_type::stuffing) continue;
      return status::bitstream;
    }
    VZR_TRY(h263::is_intra(mcbpc.type) ? decode_intra(vop, bits, mcbpc) : decode_inter(vop, bits, mcbpc, forward));
    VZR_TRY(vop.finish_macroblock());
  }
  return status::ok;
}

}  // namespace vzr::mpeg4
