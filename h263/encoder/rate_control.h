// One quantiser for each picture, and the choice of frames to leave out.
#pragma once

#include <array>
#include <numeric>
#include <optional>

#include "h263/encoder/core/rate.h"
#include "h263/encoder/core/schedule.h"
#include "vazurizor/h263.h"

namespace vzr::h263::encoder {

class rate_control {
 public:
  static bool accepts(const k263e_param& param);
  explicit rate_control(const k263e_param& param);

  bool may_skip() const { return may_skip_; }

  // 0 leaves a rate as it is.
  void change_rates(u32 bit_rate, u32 frame_rate) { budget_.change_rates(bit_rate, frame_rate); }

  // For a picture that is to be coded.
  int choose_qp(const core::rate_model& model) { return model.is_intra() ? intra_qp(model) : inter_qp(model); }

  // After every frame, coded or not; `qp` is the latest choice. Returns whether the next frame is to be left out.
  bool update(const core::frame_plan& frame, i64 bits, int qp);

 private:
  // The values of the last frames that were not periodic.
  class history {
   public:
    static constexpr int length = 20;

    explicit history(i64 value) { values_.fill(value); }
    void add(i64 value) {
      values_[oldest_] = value;
      oldest_ = (oldest_ + 1) % length;
    }
    i64 sum() const { return std::accumulate(values_.begin(), values_.end(), i64{0}); }

   private:
    std::array<i64, length> values_;
    int oldest_ = 0;
  };

  int intra_qp(const core::rate_model& model);
  int inter_qp(const core::rate_model& model);
  std::optional<i64> frames_per_skip() const;
  bool skips_next();

  core::rate_budget budget_;
  int min_qp_, max_qp_;
  bool may_skip_;

  history bits_, qps_;
  i64 mean_bits_ = 0;
  i64 mean_qp_ = 0;
  bool seen_periodic_ = false;

  // Frames until skipping is considered again. While it is less than the frames left, the group is over its budget.
  i64 skip_interval_ = 0;
  i64 coarsest_run_ = 0;  // inter pictures in a row at the coarsest quantiser
};

}  // namespace vzr::h263::encoder
