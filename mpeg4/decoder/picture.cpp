#include "mpeg4/decoder/picture.h"

#include "h263/conceal.h"
#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

// Runs a macroblock layer and notes how far it came.
template <class Decode>
status decode_and_mark(vop_context& vop, Decode decode) {
  const int first = vop.mb.address;
  const status result = decode(vop);
  std::fill(vop.memory.decoded.begin() + first, vop.memory.decoded.begin() + vop.mb.address, true);
  return result;
}

status decode_packet(vop_context& vop) {
  if (vop.headers.vop.type == vop_type::bidirectional) return decode_bidirectional(vop);
  return vop.headers.layer.tools.data_partitioned ? decode_partitioned(vop)
                                                  : decode_combined(vop, vop.memory.macroblocks());
}

status decode_video_packets(vop_context& vop, stream_headers& headers) {
  const int macroblocks = vop.memory.macroblocks();
  int repeated = 0;
  for (;;) {
    VZR_TRY(decode_and_mark(vop, decode_packet));
    const int reached = vop.mb.address;
    if (reached == macroblocks) return status::ok;

    vop.reader.skip(stuffing_length(vop.reader));
    if (vop.reader.bits_left() == 0) return status::bitstream;  // the VOP goes on in another call
    int address;
    VZR_TRY(parse_video_packet(vop.reader, macroblocks, true, headers, address));

    if (address < reached) {
      // A B-VOP has passed over the macroblocks without bits before it sees the marker that precedes them. Any other
      // step back repeats work, of which a few bytes must not be able to order any amount.
      if (headers.vop.type == vop_type::bidirectional && skipped_in_b_vop(vop.memory, address, reached)) {
        address = reached;
      } else if ((repeated += reached - address) > macroblocks) {
        return status::bitstream;
      }
    }
    vop.start_packet(address, headers.vop.quant);
  }
}

// A GOB need not have a header, and a header need not be aligned.
status parse_optional_gob_header(vop_context& vop) {
  constexpr int marker_bits = 17;
  bit_reader& reader = vop.reader;

  skip_mcbpc_stuffing(reader, vop.headers.vop.type);
  if (reader.peek(marker_bits) != 1) {
    if (reader.peek(reader.bits_to_boundary() + marker_bits) != 1) return status::ok;
    reader.align();
  }
  reader.skip(marker_bits + 5 + 2);  // gob_number, gob_frame_id
  const int quant = static_cast<int>(reader.read(5));
  if (quant == 0) return status::bitstream;
  vop.start_packet(vop.mb.address, quant);
  return status::ok;
}

status decode_gobs(vop_context& vop) {
  const auto decode_row = [](vop_context& row) { return decode_combined(row, row.mb.address + row.memory.mb_cols); };
  for (int y = 0; y < vop.memory.mb_rows; ++y) {
    if (y > 0) VZR_TRY(parse_optional_gob_header(vop));
    VZR_TRY(decode_and_mark(vop, decode_row));
  }
  return status::ok;
}

}  // namespace

void start_vop(frame_memory& memory, vop_type type) {
  memory.decoded.clear();
  if (type != vop_type::bidirectional) memory.not_coded.clear();
}

status decode_macroblocks(const bit_reader& reader, stream_headers& headers, frame_memory& memory, int address) {
  vop_context vop(reader, headers, memory);
  vop.start_packet(address, headers.vop.quant);
  return headers.vop.short_header ? decode_gobs(vop) : decode_video_packets(vop, headers);
}

bool skipped_in_b_vop(const frame_memory& memory, int first, int end) {
  return !std::memchr(memory.not_coded.data() + first, false, end - first);
}

void conceal_vop(const frame_memory& memory) {
  h263::conceal(memory.current, memory.latest, [&](int address) { return memory.decoded[address]; });
}

}  // namespace vzr::mpeg4
