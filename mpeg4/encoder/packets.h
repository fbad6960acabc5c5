// Cutting a VOP into video packets, plain or data-partitioned, and the table of their sizes.
#pragma once

#include "mpeg4/encoder/headers.h"
#include "mpeg4/encoder/macroblock.h"
#include "vazurizor/mpeg4.h"

namespace vzr::mpeg4::encoder {

// Where the second partition and the texture of a packet wait until its first partition is complete.
class partition_memory {
 public:
  // Makes room for packets of this size. A failure leaves the room that there was.
  status reserve(u32 packet_bytes, int mbs);

  // Empty partitions after `first`.
  partitions open(const bit_writer& first);

 private:
  buffer<u8> bytes_;
  usize second_size_ = 0;
};

// Writes one VOP, from its header to its last stuffing. Without video packets all of it is one packet.
class vop_writer {
 public:
  // `packet_bytes` is 0 for no limit.
  vop_writer(const bit_writer& out, const stream_format& format, const vop_header& vop, u32 packet_bytes,
             const h263::motion_field& vectors, acdc_store& acdc, partition_memory& memory, kmp4ve_vp_table& table);

  // In raster order.
  void put(int mb_x, int mb_y, const core::coded_macroblock& mb);

  bit_writer finish();

 private:
  mb_predictions predict(int mb_x, int mb_y, const core::coded_macroblock& mb);
  void put_plain(int mb_x, int mb_y, const core::coded_macroblock& mb);
  void put_partitioned(int mb_x, int mb_y, const core::coded_macroblock& mb);
  void close_packet();
  void next_packet();

  const stream_format& format_;
  const vop_header vop_;
  const int mb_cols_;
  const u64 packet_bits_;
  const h263::motion_field& vectors_;
  acdc_store& acdc_;
  partition_memory& memory_;
  kmp4ve_vp_table& table_;

  partitions out_;  // a plain VOP has only the first
  int address_ = 0;

  // The open packet.
  int first_mb_ = 0;
  usize first_byte_ = 0;
  usize first_counted_bit_ = 0;
};

}  // namespace vzr::mpeg4::encoder
