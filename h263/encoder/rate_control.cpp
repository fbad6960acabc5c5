#include "h263/encoder/rate_control.h"

#include "h263/tables.h"

namespace vzr::h263::encoder {
namespace {

constexpr core::rate_model::correction intra_corrections[] = {{70, 4}, {80, 3}, {90, 2}, {100, 1}};
constexpr core::rate_model::correction inter_corrections[] = {{70, 8}, {85, 4}, {95, 2}, {100, 1}};

constexpr int assumed_qp = 10;    // of the frames before the first
constexpr int saturated_qp = 30;  // from this mean on, only skipping can save bits

// An intra picture is taken to cost four inter pictures.
i64 bits_per_inter_picture(i64 group_bits, i64 intra_period) { return group_bits / (intra_period + 3); }

}  // namespace

bool rate_control::accepts(const k263e_param& param) {
  return core::rate_budget::accepts(param.bit_rate, param.frame_rate) && param.intra_period >= 0;
}

rate_control::rate_control(const k263e_param& param)
    : budget_{.bit_rate = param.bit_rate,
              .frame_rate = param.frame_rate,
              .intra_period = param.intra_period,
              .fullness = param.bit_rate >> 3},
      min_qp_(param.min_qp),
      max_qp_(param.max_qp),
      may_skip_(param.frame_skipping != 0),
      bits_(bits_per_inter_picture(budget_.group_bits(), budget_.intra_period)),
      qps_(assumed_qp) {}

int rate_control::intra_qp(const core::rate_model& model) {
  const i64 inherited = budget_.begin_group();
  if (!seen_periodic_) mean_bits_ = bits_per_inter_picture(budget_.balance, budget_.intra_period);

  const i64 target = (budget_.bucket_size() >> 1) + std::min<i64>(inherited, 0);
  return std::min(core::bound_qp(model.choose_qp(target, intra_corrections), min_qp_, max_qp_), max_quant);
}

int rate_control::inter_qp(const core::rate_model& model) {
  if (skip_interval_ < budget_.frames_left() || budget_.overflow) {
    ++coarsest_run_;
    return max_quant;
  }
  coarsest_run_ = 0;

  // Half from the group's balance, half from the rate less what drains the bucket by the group's end.
  const i64 frames = std::max<i64>(budget_.frames_left(), 1);
  const i64 share =
      (std::max<i64>(budget_.balance / frames, 0) >> 1) + ((budget_.frame_bits() - budget_.fullness / frames) >> 1);
  return model.choose_qp(budget_.inter_target(share), inter_corrections);
}

// How far apart frames must be left out for the rest of the group to fit its balance, unless it fits as it is.
std::optional<i64> rate_control::frames_per_skip() const {
  if (mean_qp_ < saturated_qp || mean_bits_ == 0) return std::nullopt;
  const i64 frames = budget_.frames_left();
  const i64 excess_frames = (frames * mean_bits_ + (mean_bits_ >> 1) - budget_.balance) / mean_bits_;
  if (excess_frames < 1) return std::nullopt;
  return (frames + (excess_frames >> 1)) / excess_frames;
}

bool rate_control::skips_next() {
  if (budget_.must_code_next()) return false;
  if (budget_.overflow) return true;
  if (skip_interval_ >= 1 && coarsest_run_ <= (budget_.intra_period - 1) / 3) return false;

  mean_qp_ = (mean_qp_ + qps_.sum()) / history::length;
  const std::optional<i64> interval = frames_per_skip();
  skip_interval_ = interval.value_or(budget_.frames_left());
  return interval.has_value();
}

bool rate_control::update(const core::frame_plan& frame, i64 bits, int qp) {
  const i64 underflow = budget_.charge(bits);
  budget_.carry += underflow;

  if (frame.periodic) {
    seen_periodic_ = true;
    skip_interval_ = frames_per_skip().value_or(budget_.frames_left());
  } else {
    budget_.count_frame(frame.coded);
    bits_.add(bits);
    qps_.add(qp);
    mean_bits_ = bits_.sum() / history::length;
    --skip_interval_;
  }
  const bool skip = may_skip_ && skips_next();

  // A forced intra picture has opened a new group, which the old interval knows nothing of.
  if (frame.coded && frame.intra && !frame.periodic) skip_interval_ = budget_.frames_left();
  return skip;
}

}  // namespace vzr::h263::encoder
