/*
 * Chooses a quantiser for each coded VOP from a bit budget and says after each frame whether to
 * leave out the next. An I-VOP opens a new group in the budget, and P-VOPs share what is left of
 * it. Steps are held near earlier quantisers to avoid jumps in quality. choose_qp comes before a
 * frame is coded and update after it, with the bits it took.
 */
#include "mpeg4/encoder/rate_control.h"

#include "mpeg4/syntax.h"

namespace vzr::mpeg4::encoder {
namespace {

constexpr core::rate_model::correction intra_corrections[] = {{70, 2}, {80, 1}, {98, 0}, {100, -1}};
constexpr core::rate_model::correction inter_corrections[] = {{70, 4}, {80, 3}, {90, 2}, {98, 1}, {100, 0}};

// The first P-VOP of a group is this much coarser.
constexpr int first_inter_qp_step = 2;

// How far a quantiser may move from a reference of 2 to 31.
constexpr struct {
  u8 low, high;
} tbl_rc_qp_range[] = {{2, 3},   {2, 4},   {3, 5},   {3, 7},   {4, 8},   {5, 9},   {6, 10},  {6, 12},
                       {7, 13},  {8, 14},  {9, 15},  {9, 17},  {10, 18}, {11, 19}, {12, 20}, {13, 21},
                       {14, 22}, {15, 23}, {16, 24}, {16, 26}, {17, 27}, {18, 28}, {19, 29}, {20, 30},
                       {21, 31}, {22, 31}, {23, 31}, {24, 31}, {25, 31}, {26, 31}};

int hold_near(int qp, int reference) {
  // References 1 and 2 share the first row, and 31 is the highest allowed. Near 10 the range is 7
  // to 13, so 20 becomes 13.
  const auto [low, high] = tbl_rc_qp_range[std::max(reference - 2, 0)];
  return clip(qp, low, high);
}

}  // namespace

bool rate_control::accepts(const kmp4ve_param& param) {
  return core::rate_budget::accepts(param.bit_rate, param.frame_rate) && param.intra_period >= 1;
}

rate_control::rate_control(const kmp4ve_param& param)
    : budget_{.bit_rate = param.bit_rate,
              .frame_rate = param.frame_rate,
              .intra_period = param.intra_period,
              .fullness = param.bit_rate >> 2},
      min_qp_(param.min_qp),
      max_qp_(param.max_qp),
      may_skip_(param.frame_skipping != 0) {}

int rate_control::intra_qp(const core::rate_model& model, int last_qp) {
  const i64 target = budget_.begin_group() + (budget_.bucket_size() >> 1);
  const int qp = model.choose_qp(target, intra_corrections);

  // The mean rounded to nearest, halves up: a sum of 25 over 2 VOPs gives 52 / 4 = 13.
  const int mean_qp = qp_count_ == 0 ? last_qp : static_cast<int>((2 * qp_sum_ + qp_count_) / (2 * qp_count_));
  qp_sum_ = qp_count_ = 0;
  // update sets seen_periodic_ after the choice, so the first periodic I-VOP still gets the host's
  // limits instead of the mean.
  return seen_periodic_ ? hold_near(qp, mean_qp) : std::min(core::bound_qp(qp, min_qp_, max_qp_), max_quant);
}

int rate_control::inter_qp(const core::rate_model& model, int last_qp) {
  // An overspent group gives a share of 0, not a negative one, and the inner max avoids a division
  // by zero.
  const i64 share = std::max<i64>(budget_.balance / std::max<i64>(budget_.frames_left(), 1), 0);
  int qp = hold_near(model.choose_qp(budget_.inter_target(share), inter_corrections), last_qp);
  if (budget_.group_frames == 0) qp = std::min(qp + first_inter_qp_step, max_quant);
  // Summed with the extra step included, as this is the quantiser really used.
  qp_sum_ += qp;
  ++qp_count_;
  return qp;
}

bool rate_control::update(const core::frame_plan& frame, i64 bits) {
  // Charged first, because the answer below depends on the budget after this frame.
  budget_.charge(bits);
  if (frame.periodic) {
    seen_periodic_ = true;
  } else {
    budget_.count_frame(frame.coded);
  }
  return may_skip_ && !budget_.must_code_next() && budget_.overflow;
}

}  // namespace vzr::mpeg4::encoder
