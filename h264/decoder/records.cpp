/*
 * Allocates an mb_slot's stores and reuses them from picture to picture: begin_picture opens each
 * picture with a fresh range of slice numbers and an empty prediction list.
 */
#include "h264/decoder/records.h"

namespace vzr::h264 {

status mb_slot::allocate(int cols, int rows, bool handed_over) {
  release();
  mb_cols = cols;
  mb_rows = rows;
  is_handed_over = handed_over;
  // The last record stands to the right of the bottom row: with 2 by 2 macroblocks, record_at(2,
  // 1) is index 9 of 10.
  VZR_TRY(records_.allocate((rows + 1) * record_stride() + 1));
  const usize stored_rows = handed_over ? rows : 1;
  VZR_TRY(coefficients_.allocate_uncleared(usize{mb_coefficients} * cols * stored_rows));
  return predictions_.allocate_uncleared(1);
}

void mb_slot::begin_picture() {
  constexpr u32 numbers = 1 << 16;
  const u32 mbs = static_cast<u32>(mb_cols * mb_rows);
  // The range's last number must fit 16 bits; restarting at 1 keeps 0 for records not decoded.
  if (next_first_slice_ + mbs > numbers) {
#pragma GCC unroll 8
    for (mb_record& mb : records_) mb.slice = 0;
    next_first_slice_ = 1;
  }
  first_slice_ = static_cast<u16>(next_first_slice_);
  next_first_slice_ += mbs;
  reported_missing = false;
  forget_predictions();
}

void mb_slot::clear_coefficients_up_to(usize end) {
  end = std::min(end, coefficients_.size());
  if (end <= clear_end_) return;
  std::fill(coefficients() + clear_end_, coefficients() + end, 0);
  clear_end_ = end;
}

status mb_slot::add_prediction(const slice_prediction& prediction) {
  if (prediction_count_ && !std::memcmp(&predictions_[prediction_count_ - 1], &prediction, sizeof prediction)) {
    return status::ok;
  }
  if (prediction_count_ == predictions_.size()) {
    buffer<slice_prediction> larger;
    // Doubling works because allocate leaves room for one entry.
    VZR_TRY(larger.allocate_uncleared(2 * prediction_count_));
    std::copy_n(predictions_.data(), prediction_count_, larger.data());
    predictions_ = std::move(larger);
  }
  predictions_[prediction_count_++] = prediction;
  return status::ok;
}

}  // namespace vzr::h264
