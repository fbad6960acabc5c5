/*
 * Writes the macroblocks of a VOP in raster order and decides where one video packet ends and the
 * next begins. The vop_writer constructor writes the VOP header, put adds one macroblock at a
 * time, and finish closes the last packet and hands back the output writer. Plain packets go
 * straight to the output, while partitioned ones collect their second and texture parts in
 * partition_memory until close_packet joins them. A new packet also restarts the DC and vector
 * predictions, which is why predictions are made only once the packet is known.
 */
#include "mpeg4/encoder/packets.h"

namespace vzr::mpeg4::encoder {
namespace {

// The longer marker and the longest stuffing.
constexpr int closing_bits = dc_marker.length + 8;

// Copies a partition bit by bit onto an output that may stand at any bit position. The padding
// completes the last 32-bit word and touches only the local copy of the writer. 70 bits are padded
// by 26 and copied as 32, 32 and 6.
void append(bit_writer& out, bit_writer partition) {
  const usize bits = partition.position();
  partition.put(0, -bits & 31);
  assert(!partition.overflowed());
  for (usize done = 0; done < bits; done += 32) {
    const int length = static_cast<int>(std::min<usize>(bits - done, 32));
    out.put(load_be32(partition.data() + done / 8) >> (32 - length), length);
  }
}

}  // namespace

// A packet holds less than its size, or else one macroblock. The next one is written before it is found not to fit.
status partition_memory::reserve(u32 packet_bytes, int mbs) {
  const auto room = [=](usize bytes_per_mb) {
    // For 1000 bytes and 99 macroblocks the second partition gets 1000 + 16 + 4 bytes, and the
    // texture, raised to one macroblock, 1440 + 1440 + 4. `mbs` must be at least 1 for the clamp.
    const usize held = std::clamp<usize>(packet_bytes, bytes_per_mb, mbs * bytes_per_mb);
    return held + bytes_per_mb + sizeof(u32);
  };
  const usize second = room(partitions::second_bytes_per_mb), texture = room(partitions::texture_bytes_per_mb);
  // Both rooms grow with the packet size, so for an unchanged `mbs` the old split serves a smaller
  // packet too.
  if (second + texture <= bytes_.size()) return status::ok;

  buffer<u8> larger;
  VZR_TRY(larger.allocate_uncleared(second + texture));
  bytes_ = std::move(larger);
  second_size_ = second;
  return status::ok;
}

partitions partition_memory::open(const bit_writer& first) {
  return {first, {bytes_.data(), second_size_}, {bytes_.data() + second_size_, bytes_.size() - second_size_}};
}

vop_writer::vop_writer(const bit_writer& out, const stream_format& format, const vop_header& vop, u32 packet_bytes,
                       const h263::motion_field& vectors, acdc_store& acdc, partition_memory& memory,
                       kmp4ve_vp_table& table)
    : format_(format),
      vop_(vop),
      mb_cols_(mb_count(format.width)),
      packet_bits_(packet_bytes == 0 ? UINT64_MAX : u64{8} * packet_bytes),
      vectors_(vectors),
      acdc_(acdc),
      memory_(memory),
      table_(table),
      out_(memory.open(out)) {
  table_.count = 0;
  table_.packet_bytes = packet_bytes;
  table_.modulo_count = vop.new_second;
  if (vop.coded) table_.first_mb = 0;
  acdc_.start_packet();
  put_vop_header(out_.first, format, vop);
}

VZR_INLINE mb_predictions vop_writer::predict(int mb_x, int mb_y, const core::coded_macroblock& mb) {
  mb_predictions predicted{{vectors_.at(mb_x, mb_y), vectors_.stride(), {mb_x, mb_cols_, address_ - first_mb_}}, {}};
  if (mb.mode == core::mb_mode::intra) predicted.predict_dc(acdc_.begin_intra(mb_x, mb_y, vop_.quant), mb);
  return predicted;
}

// A packet ends after the macroblock that fills it. Its own header does not count.
VZR_INLINE void vop_writer::put_plain(int mb_x, int mb_y, const core::coded_macroblock& mb) {
  // With a limit of 800 bits, a packet at 800 takes another macroblock and one at 801 does not.
  // The first packet counts from bit 0, VOP header included.
  if (address_ != 0 && out_.first.position() - first_counted_bit_ > packet_bits_) {
    next_packet();
    first_counted_bit_ = out_.first.position();
  }
  put_macroblock(out_.first, vop_.intra, mb, predict(mb_x, mb_y, mb));
}

// A macroblock that would overfill the packet is taken back and opens the next one, unless it is the first.
void vop_writer::put_partitioned(int mb_x, int mb_y, const core::coded_macroblock& mb) {
  // Copying the three writers is enough to undo a macroblock, as later bits are written over its
  // own.
  const partitions before = out_;
  put_macroblock(out_, vop_.intra, mb, predict(mb_x, mb_y, mb));
  if (address_ == 0 || out_.position() - 8 * first_byte_ + closing_bits < packet_bits_) return;

  out_ = before;
  next_packet();
  // The predictions are made anew because next_packet moved first_mb_ and restarted the DC store.
  // The size is not tested again, so a macroblock larger than the limit gets a packet to itself.
  put_macroblock(out_, vop_.intra, mb, predict(mb_x, mb_y, mb));
}

void vop_writer::put(int mb_x, int mb_y, const core::coded_macroblock& mb) {
  if (format_.data_partitioned) {
    put_partitioned(mb_x, mb_y, mb);
  } else {
    put_plain(mb_x, mb_y, mb);
  }
  ++address_;
}

void vop_writer::close_packet() {
  if (format_.data_partitioned && vop_.coded) {
    out_.first.put(vop_.intra ? dc_marker : motion_marker);
    append(out_.first, out_.second);
    append(out_.first, out_.texture);
    out_ = memory_.open(out_.first);
  }
  // Stuffing comes before the size is taken, so that the packet ends on a whole byte.
  put_stuffing(out_.first);

  // The table's last entry takes in the packets beyond it.
  if (table_.count < std::size(table_.sizes)) table_.sizes[table_.count++] = 0;
  table_.sizes[table_.count - 1] += out_.first.bytes_written() - first_byte_;
  first_byte_ = out_.first.bytes_written();
}

void vop_writer::next_packet() {
  close_packet();
  put_packet_header(out_.first, format_, vop_, address_);
  // Set after close_packet, so the table ends up with the first macroblock of the last packet.
  table_.first_mb = first_mb_ = address_;
  acdc_.start_packet();
}

bit_writer vop_writer::finish() {
  close_packet();
  return out_.first;
}

}  // namespace vzr::mpeg4::encoder
