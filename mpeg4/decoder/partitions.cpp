// Data-partitioned I- and P-VOPs (6.2.6): a packet sends the DCs or the motion of all its macroblocks, a marker, the
// rest of their headers, and then their texture.
#include <span>

#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

// The quantiser and the DCs stand in the first partition of an I-VOP and in the second of a P-VOP.
status parse_quant_and_dc(vop_context& vop, pending_mb& mb) {
  parse_quant(vop, mb.type, mb.texture);
  return h263::is_intra(mb.type) && mb.texture.dc_vlc ? parse_dc_differentials(vop.reader, mb.dc) : status::ok;
}

status parse_first_part(vop_context& vop, mb_position position, pending_mb& mb) {
  const vop_type type = vop.headers.vop.type;
  vop.memory.vectors.at(position.x, position.y)->fill({});
  mb.coded = type == vop_type::intra || !vop.reader.read_flag();
  if (!mb.coded) return status::ok;

  const h263::mcbpc mcbpc = read_mcbpc(vop.reader, type);
  if (!is_macroblock(mcbpc.type)) return status::bitstream;
  mb.type = mcbpc.type;
  mb.texture = {.cbp = mcbpc.cbpc};
  if (type == vop_type::intra) return parse_quant_and_dc(vop, mb);
  return h263::is_intra(mb.type) ? status::ok : parse_mb_vectors(vop, position, mb.type);
}

status parse_first_partition(vop_context& vop, std::span<pending_mb>& packet) {
  const vop_type type = vop.headers.vop.type;
  const codeword marker = type == vop_type::intra ? dc_marker : motion_marker;
  usize count = 0;
  for (mb_position position = vop.mb;; position.advance(vop.memory.mb_cols)) {
    skip_mcbpc_stuffing(vop.reader, type);
    if (position.address == vop.memory.macroblocks() || vop.reader.peek(marker.length) == marker.bits) break;
    VZR_TRY(parse_first_part(vop, position, vop.memory.pending[count++]));
  }
  vop.reader.skip(marker.length);
  packet = {vop.memory.pending.data(), count};
  return packet.empty() ? status::bitstream : status::ok;
}

status parse_second_partition(vop_context& vop, std::span<pending_mb> packet) {
  for (pending_mb& mb : packet) {
    if (!mb.coded) continue;
    const bool intra = h263::is_intra(mb.type);
    mb.texture.ac_pred = intra && vop.reader.read_flag();
    VZR_TRY(parse_cbpy(vop.reader, intra, mb.texture));
    if (vop.headers.vop.type == vop_type::predicted) VZR_TRY(parse_quant_and_dc(vop, mb));
  }
  return vop.reader.overrun() ? status::bitstream : status::ok;
}

status decode_texture_partition(vop_context& vop, std::span<const pending_mb> packet) {
  const predictor forward = forward_predictor(vop);
  for (const pending_mb& mb : packet) {
    if (!mb.coded) {
      copy_not_coded(vop, 1);
      continue;
    }
    VZR_TRY(h263::is_intra(mb.type) ? decode_intra_texture(vop, mb.texture, &mb.dc)
                                    : decode_inter_texture(vop, forward, mb.type, mb.texture));
    VZR_TRY(vop.finish_macroblock());
  }
  return status::ok;
}

}  // namespace

status decode_partitioned(vop_context& vop) {
  while (vop.mb.address < vop.memory.macroblocks()) {
    skip_mcbpc_stuffing(vop.reader, vop.headers.vop.type);
    if (vop.at_packet_end()) break;
    std::span<pending_mb> packet;
    VZR_TRY(parse_first_partition(vop, packet));
    VZR_TRY(parse_second_partition(vop, packet));
    VZR_TRY(decode_texture_partition(vop, packet));
  }
  return status::ok;
}

}  // namespace vzr::mpeg4
