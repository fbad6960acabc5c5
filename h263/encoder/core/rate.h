// What both rate controls are made of: a model of a picture's size at each quantiser, and the budget that sizes are
// charged to. All in bits.
#pragma once

#include <span>

#include "common/base.h"

namespace vzr::h263::core {

// The macroblocks of a picture, counted by the cost that the analysis found for them.
class rate_model {
 public:
  static constexpr int classes = 8;

  // One step of a correction: it applies when `percent` of the estimate is still above the target.
  struct correction {
    int percent, qp_change;
  };

  // Only the first `mbs` costs that are added count.
  rate_model(bool intra_picture, int mbs) : intra_(intra_picture), mbs_to_come_(mbs) {}

  bool is_intra() const { return intra_; }

  void add(u32 cost) {
    if (mbs_to_come_-- > 0) ++counts_[std::min<u32>(intra_ ? cost / 1000 : cost / 375, classes - 1)];
  }

  // The highest quantiser of the model whose estimate is above the target, changed by the first correction that
  // applies. The last one has 100 percent. When no estimate is above the target, the model's lowest quantiser.
  int choose_qp(i64 target, std::span<const correction> corrections) const;

 private:
  bool intra_;
  int mbs_to_come_;
  i64 counts_[classes] = {};
};

// The bits that are left for a group of pictures, which runs from one intra picture to the next periodic one, and a
// leaky bucket of half a second.
struct rate_budget {
  i64 bit_rate = 0, frame_rate = 0, intra_period = 0;
  i64 fullness = 0;       // of the bucket
  i64 balance = 0;        // of the group
  i64 carry = 0;          // added to the next inter picture's target
  i64 last_bits = 0;      // of the last frame
  i64 group_frames = 0;   // frames other than periodic ones since the group began
  int not_coded_run = 0;  // frames left out in a row
  bool overflow = false;  // the last frame filled the bucket above 80 %

  static bool accepts(int bit_rate, int frame_rate) { return bit_rate > 100 && frame_rate >= 1; }

  i64 frame_bits() const { return bit_rate / frame_rate; }
  i64 group_bits() const { return intra_period * frame_bits(); }
  i64 bucket_size() const { return bit_rate >> 1; }
  i64 frames_left() const { return intra_period - 1 - group_frames; }

  // 0 leaves a rate as it is.
  void change_rates(u32 new_bit_rate, u32 new_frame_rate);

  // Returns what the new group inherits of the last one's balance.
  i64 begin_group();

  // The target of an inter picture whose share of the budget is `share`.
  i64 inter_target(i64 share) const;

  // Returns by how much the bucket would have run below empty.
  i64 charge(i64 bits);

  // For a frame that is not periodic.
  void count_frame(bool coded) {
    ++group_frames;
    not_coded_run = coded ? 0 : std::min(not_coded_run + 1, max_not_coded_run);
  }

  // The next frame opens a group, or too many were left out; the latter starts a new count.
  bool must_code_next();

 private:
  static constexpr int max_not_coded_run = 3;
};

// A bound below 1 is none.
constexpr int bound_qp(int qp, int min_qp, int max_qp) {
  return max_qp >= 1 && qp > max_qp ? max_qp : std::max(qp, min_qp);
}

}  // namespace vzr::h263::core
