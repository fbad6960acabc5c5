// Data-partitioned I- and P-VOPs (6.2.6): a packet sends the DCs or the motion of all its macroblocks, a marker, the
// rest of their headers, and then their texture.
#include <span>

#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

// The quantiser and the DCs stand in the first partition of an I-VOP and in the second of a P-VOP.
status parse_quant_and_dc(vop_context& vop, bit_window& bits, pending_mb& mb) {
  // Has to come first, as it sets texture.dc_vlc. Without that flag, or in an inter macroblock,
  // mb.dc is not written.
  parse_quant(vop, bits, mb.type, mb.texture);
  return h263::is_intra(mb.type) && mb.texture.dc_vlc ? parse_dc_differentials(vop.reader, mb.dc) : status::ok;
}

status parse_first_part(vop_context& vop, const mb_cursor& cursor, pending_mb& mb) {
  const vop_type type = vop.headers.vop.type;
  bit_window bits(vop.reader);
  // Cleared ahead of the returns, so that macroblocks without vectors count as zero when their
  // neighbours are predicted.
  cursor.vectors->fill({});
  mb.coded = type == vop_type::intra || !bits.read_flag();
  if (!mb.coded) return status::ok;

  const h263::mcbpc mcbpc = read_mcbpc(bits, type);
  if (!is_macroblock(mcbpc.type)) return status::bitstream;
  mb.type = mcbpc.type;
  // Replaces the whole texture of the entry, because packets reuse the pending entries and
  // parse_cbpy only ORs its bits in.
  mb.texture = {.cbp = mcbpc.cbpc};
  if (type == vop_type::intra) return parse_quant_and_dc(vop, bits, mb);
  return h263::is_intra(mb.type) ? status::ok : parse_mb_vectors(vop, bits, cursor, mb.type);
}

status parse_first_partition(vop_context& vop, std::span<pending_mb>& packet) {
  const vop_type type = vop.headers.vop.type;
  const codeword marker = type == vop_type::intra ? dc_marker : motion_marker;
  usize count = 0;
  // This copy moves on while vop.mb stays at the packet's first macroblock, where
  // decode_texture_partition starts.
  for (mb_cursor cursor = vop.mb;; cursor.advance(vop.memory)) {
    skip_mcbpc_stuffing(vop.reader, type);
    if (cursor.address == vop.memory.macroblocks() || vop.reader.peek(marker.length) == marker.bits) break;
    VZR_TRY(parse_first_part(vop, cursor, vop.memory.pending[count++]));
  }
  vop.reader.skip(marker.length);
  // A view of memory.pending, which the next packet overwrites. An empty packet fails, for it
  // would leave vop.mb where it was.
  packet = {vop.memory.pending.data(), count};
  return packet.empty() ? status::bitstream : status::ok;
}

status parse_second_partition(vop_context& vop, std::span<pending_mb> packet) {
  for (pending_mb& mb : packet) {
    if (!mb.coded) continue;
    const bool intra = h263::is_intra(mb.type);
    bit_window bits(vop.reader);
    mb.texture.ac_pred = intra && bits.read_flag();
    VZR_TRY(parse_cbpy(bits, intra, mb.texture));
    // In an I-VOP parse_first_part has already read them.
    if (vop.headers.vop.type == vop_type::predicted) VZR_TRY(parse_quant_and_dc(vop, bits, mb));
  }
  // Covers both partitions, so headers read from beyond the input fail before a macroblock of the
  // packet is drawn.
  return vop.reader.overrun() ? status::bitstream : status::ok;
}

status decode_texture_partition(vop_context& vop, std::span<const pending_mb> packet) {
  const predictor forward = forward_predictor(vop);
  for (const pending_mb& mb : packet) {
    if (!mb.coded) {
      // This moves vop.mb on by one, as finish_macroblock does below, which keeps it level with
      // `mb`.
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
    // In a layer without resync markers this is never true, and the loop runs until the picture is
    // full or a packet fails.
    if (vop.at_packet_end(vop.reader.window())) break;
    std::span<pending_mb> packet;
    VZR_TRY(parse_first_partition(vop, packet));
    VZR_TRY(parse_second_partition(vop, packet));
    VZR_TRY(decode_texture_partition(vop, packet));
  }
  return status::ok;
}

}  // namespace vzr::mpeg4
