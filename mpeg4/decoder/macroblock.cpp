// I- and P-VOPs whose macroblocks hold motion and texture together, and short-header pictures (6.2.7).
#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

// What follows MCBPC.
VZR_INLINE status decode_coded(vop_context& vop, const predictor& forward, h263::mcbpc mcbpc) {
  const bool intra = h263::is_intra(mcbpc.type);
  mb_texture texture{.cbp = mcbpc.cbpc};
  if (intra && !vop.headers.vop.short_header) texture.ac_pred = vop.reader.read_flag();
  VZR_TRY(parse_cbpy(vop.reader, intra, texture));
  parse_quant(vop, mcbpc.type, texture);

  if (intra) {
    vop.memory.vectors.at(vop.mb.x, vop.mb.y)->fill({});
    return decode_intra_texture(vop, texture, nullptr);
  }
  VZR_TRY(parse_mb_vectors(vop, vop.mb, mcbpc.type));
  return decode_inter_texture(vop, forward, mcbpc.type, texture);
}

}  // namespace

status decode_intra_texture(vop_context& vop, mb_texture texture, const dc_differentials* dc) {
  if (vop.headers.vop.short_header) return vop.residual.put_short_header_intra(vop.reader, vop.samples(), texture);
  acdc_macroblock predictors = vop.memory.acdc.begin_intra(vop.mb.x, vop.mb.y, texture.quant);
  return vop.residual.put_intra(vop.reader, vop.samples(), texture, predictors, dc);
}

void copy_not_coded(vop_context& vop, int mbs) {
  frame_memory& memory = vop.memory;
  const auto [address, x, y] = vop.mb;
  mb_vectors* const vectors = memory.vectors.at(x, y);
  bool* const not_coded = &memory.not_coded[address];
  for (int i = 0; i < mbs; ++i) {
    vectors[i].fill({});
    not_coded[i] = true;
  }
  h263::copy_macroblocks(memory.current, memory.latest, x, y, mbs);
  vop.mb.advance(memory.mb_cols, mbs);
}

status decode_combined(vop_context& vop, int end) {
  constexpr int longest_run = 56;  // that one window shows
  const vop_type type = vop.headers.vop.type;
  const predictor forward = forward_predictor(vop);
  bit_reader& reader = vop.reader;

  while (vop.mb.address < end) {
    // A run of not_coded flags cannot hide the end of a packet, since stuffing begins with a 0.
    if (const int ones = std::countl_one(reader.window()); ones > 0 && type == vop_type::predicted) {
      const int run = std::min({ones, longest_run, vop.memory.mb_cols - vop.mb.x});
      reader.skip(run);
      copy_not_coded(vop, run);
      continue;
    }
    if (vop.at_packet_end()) break;

    reader.skip(type == vop_type::predicted);
    const h263::mcbpc mcbpc = read_mcbpc(reader, type);
    if (VZR_UNLIKELY(!is_macroblock(mcbpc.type))) {
      if (mcbpc.type == h263::mb_type::stuffing) continue;
      return status::bitstream;
    }
    VZR_TRY(decode_coded(vop, forward, mcbpc));
    VZR_TRY(vop.finish_macroblock());
  }
  return status::ok;
}

}  // namespace vzr::mpeg4
