// One quantiser for each VOP, and the choice of frames to leave out.
#pragma once

#include "h263/encoder/core/rate.h"
#include "h263/encoder/core/schedule.h"
#include "vazurizor/mpeg4.h"

namespace vzr::mpeg4::encoder {

namespace core = h263::core;

class rate_control {
 public:
  static bool accepts(const kmp4ve_param& param);
  explicit rate_control(const kmp4ve_param& param);

  // 0 leaves a rate as it is.
  void change_rates(u32 bit_rate, u32 frame_rate) { budget_.change_rates(bit_rate, frame_rate); }

  // For a VOP that is to be coded. `last_qp` is the latest choice, or at first the host's.
  int choose_qp(const core::rate_model& model, int last_qp) {
    return model.is_intra() ? intra_qp(model, last_qp) : inter_qp(model, last_qp);
  }

  // After every frame, coded or not. Returns whether the next frame is to be left out.
  bool update(const core::frame_plan& frame, i64 bits);

 private:
  int intra_qp(const core::rate_model& model, int last_qp);
  int inter_qp(const core::rate_model& model, int last_qp);

  core::rate_budget budget_;
  int min_qp_, max_qp_;
  bool may_skip_;
  bool seen_periodic_ = false;

  // Of the P-VOPs since the last I-VOP.
  i64 qp_sum_ = 0;
  i64 qp_count_ = 0;
};

}  // namespace vzr::mpeg4::encoder
