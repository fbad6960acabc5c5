// Picture order count (8.2.1). Damaged values wrap.
#pragma once

#include "h264/decoder/frontend/slice_header.h"

namespace vzr::h264 {

class picture_order {
 public:
  // The count of the next picture in decoding order: the smaller of its two fields'.
  i32 advance(const k264d_sps& sps, const picture_id& picture);

  // After a picture with memory_management_control_operation 5.
  void restart();

 private:
  u32 top_count_from_lsb(const k264d_sps& sps, const picture_id& picture);

  u32 reference_msb_ = 0;  // of the last reference picture
  u32 reference_lsb_ = 0;
  u32 frame_num_ = 0;  // of the last picture
  u32 frame_num_offset_ = 0;
  u32 top_above_count_ = 0;
};

}  // namespace vzr::h264
