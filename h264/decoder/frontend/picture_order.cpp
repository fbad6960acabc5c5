/*
 * Derives each picture's output position from its header and the pictures decoded before it.
 * advance runs once per picture in decoding order, and restart relies on what the last advance
 * left behind. Sums are unsigned, so overflow is defined, and become signed only to pick the
 * smaller field.
 */
#include "h264/decoder/frontend/picture_order.h"

#include <numeric>

namespace vzr::h264 {
namespace {

// expectedPicOrderCnt of 8.2.1.2.
u32 expected_count(const k264d_sps& sps, u32 abs_frame_num, bool is_reference) {
  const u32 length = sps.pic_order_cycle_length;
  const auto sum_of = [&](u32 count) {
    return std::accumulate(sps.offset_for_ref_frame, sps.offset_for_ref_frame + count, u32{0},
                           [](u32 sum, auto offset) { return sum + static_cast<u32>(offset); });
  };
  if (!is_reference && abs_frame_num) --abs_frame_num;
  // With offsets 4 and 6, reference frame 5 gives two full cycles of 10 plus 4, so 24.
  const u32 expected = length ? abs_frame_num / length * sum_of(length) + sum_of(abs_frame_num % length) : 0;
  return is_reference ? expected : expected + sps.offset_for_non_ref_pic;
}

}  // namespace

// 8.2.1.1.
u32 picture_order::top_count_from_lsb(const k264d_sps& sps, const picture_id& picture) {
  const i64 max_lsb = 1 << sps.log2_max_pic_order_cnt_lsb;
  // With 4 bits, 14 followed by 2 is a step of -12, taken as a wrap: the upper part grows by 16.
  const i64 step = i64{picture.pic_order_cnt_lsb} - reference_lsb_;
  const u32 msb = reference_msb_ + static_cast<u32>(step <= -max_lsb / 2 ? max_lsb : step > max_lsb / 2 ? -max_lsb : 0);
  if (picture.is_reference) {
    reference_msb_ = msb;
    reference_lsb_ = picture.pic_order_cnt_lsb;
  }
  return msb + picture.pic_order_cnt_lsb;
}

i32 picture_order::advance(const k264d_sps& sps, const picture_id& picture) {
  if (picture.idr) *this = {};
  if (picture.frame_num < frame_num_) frame_num_offset_ += sps.max_frame_num();
  frame_num_ = picture.frame_num;
  const u32 abs_frame_num = frame_num_offset_ + frame_num_;

  u32 top = 0, bottom = 0;
  if (sps.pic_order_cnt_type == 0) {
    top = top_count_from_lsb(sps, picture);
    bottom = top + picture.delta_pic_order_cnt_bottom;
  } else if (sps.pic_order_cnt_type == 1) {
    top = expected_count(sps, abs_frame_num, picture.is_reference) + picture.delta_pic_order_cnt[0];
    bottom = top + sps.offset_for_top_to_bottom_field + picture.delta_pic_order_cnt[1];
  } else if (!picture.idr) {
    top = bottom = 2 * abs_frame_num - !picture.is_reference;
  }
  const i32 count = std::min(static_cast<i32>(top), static_cast<i32>(bottom));
  top_above_count_ = top - count;
  return count;
}

void picture_order::restart() {
  // The picture now counts as 0, so its top field keeps only its lead: top 10 and bottom 8 leave
  // 2.
  reference_lsb_ = top_above_count_;
  reference_msb_ = frame_num_ = frame_num_offset_ = 0;
}

}  // namespace vzr::h264
