#include "h264/encoder/rate_control.h"

#include <cmath>
#include <utility>

#include "h264/kernels/tables.h"

namespace vzr::h264::encoder {
namespace {

// Counts of bits saturate here, far above any real one and far enough below overflow.
constexpr i64 bits_limit = i64{1} << 50;

i64 saturate(i64 bits) { return std::clamp(bits, -bits_limit, bits_limit); }
i64 truncate(double value) { return static_cast<i64>(std::clamp<double>(value, -bits_limit, bits_limit)); }
i64 rounded(double value) { return truncate(value + 0.5); }

// Doubles with every 6 steps of QP: 1 at 4, 16 at 28.
double q_step(int qp) { return std::exp2((qp - 4) / 6.0); }

// Complexities, in per cent of the group's mean activity.
constexpr int scene_cut = 1001;
constexpr int complexity_bonus(int percent) {
  return percent < 251 ? 0 : percent < 501 ? 1 : percent < scene_cut ? 2 : 3;
}

// By the bits that there are for ten samples.
int estimate_qp(const k264e_param& param) {
  struct steps {
    int coarse, medium, fine;
  };
  const steps up_to = param.width == 176 ? steps{1, 3, 6} : param.width == 352 ? steps{2, 6, 12} : steps{6, 14, 24};
  // For example, 1000000 bits a second at 352x288 and 30 pictures give 10000000 / 3041280 = 3,
  // which is above 2 but not 6, so the QP is 25.
  const i64 bits = 10 * i64{param.bit_rate} / (i64{param.width} * param.height * param.frame_rate);
  return bits <= up_to.coarse ? 35 : bits <= up_to.medium ? 25 : bits <= up_to.fine ? 20 : 10;
}

}  // namespace

// ---- The MAD predictor ----

void mad_predictor::record(u32 mad) {
  // The ranges overlap, so the copy runs from the end; the oldest entry drops out.
  std::copy_backward(history_, history_ + max_window, history_ + max_window + 1);
  history_[0] = mad;
}

void mad_predictor::refit() {
  // After a large change the older pictures say little.
  const auto [smaller, larger] = std::minmax(history_[0], history_[1]);
  // The window shrinks at once but grows by one picture at a time. MADs of 10 and 40 allow 20 * 10
  // / 40 = 5 pictures. It never passes max_window, which keeps history_[k + 1] inside the array.
  window_ = clip(static_cast<int>(u64{max_window} * smaller / larger), 1, window_ + 1);
  fit(0);

  double squares[max_window], sum = 0;
  for (int k = 0; k < window_; ++k) {
    const double error = predict(history_[k + 1]) - history_[k];
    sum += squares[k] = error < 0.1 ? 0 : error * error;
  }
  u32 outliers = 0;
  // An outlier lies above the mean square. Not all can, so the second fit still has a pair to work
  // with.
  for (int k = 0; k < window_; ++k) outliers |= (squares[k] > sum / window_) << k;
  fit(outliers);
}

// Least squares.
void mad_predictor::fit(u32 outliers) {
  i64 count = 0, sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0;
  for (int k = 0; k < window_; ++k) {
    if (outliers >> k & 1) continue;
    // A pair is one picture's MAD and that of the picture after it, since the newest comes first.
    const i64 x = history_[k + 1], y = history_[k];
    ++count, sum_x += x, sum_y += y, sum_xx += x * x, sum_xy += x * y;
  }
  const auto real = [](i64 value) { return static_cast<double>(value); };
  if (const i64 determinant = count * sum_xx - sum_x * sum_x; determinant != 0) {
    slope_ = real(count * sum_xy - sum_x * sum_y) / real(determinant);
    intercept_ = (real(sum_xx) * real(sum_y) - real(sum_x) * real(sum_xy)) / real(determinant);
  } else {
    // With one pair, or equal x throughout, no line is determined, and one through the origin
    // serves instead: 20 followed by 30 gives a slope of 1.5. The sum is not 0, as no entry is.
    slope_ = count ? real(sum_y) / real(sum_x) : 1;
    intercept_ = 0;
  }
}

// ---- Pictures ----

rate_control::rate_control(const k264e_param& param)
    : bit_rate_(param.bit_rate),
      frame_rate_(param.frame_rate),
      period_(param.idr_period),
      min_qp_(param.min_qp),
      max_qp_(param.max_qp),
      initial_qp_(param.qp ? param.qp : estimate_qp(param)),
      level_(param.bit_rate / 16) {}

void rate_control::change_rates(u32 bit_rate, u32 frame_rate) {
  if (bit_rate) bit_rate_ = bit_rate;
  if (frame_rate) frame_rate_ = frame_rate;
}

rate_control::decision rate_control::begin_i_picture() {
  qp_ = initial_qp_;
  if (started_) {
    // A little finer than the P pictures were, the more so the more pictures will predict from it.
    qp_ = i_qp_;
    if (p_pictures_)
      qp_ = rounded(static_cast<double>(p_qp_sum_) / p_pictures_) - std::min<i64>(rounded(period_ / 15.0), 2);
    qp_ = clip(clip(qp_, i_qp_ - 3, i_qp_ + 3), initial_qp_ - 5, initial_qp_ + 5);
    qp_ = clip(qp_ + qp_offset_, 0, max_qp);
  }

  // What the last group left over or overspent is forgotten if the buffer was out of bounds for
  // half a second's worth of pictures. Otherwise a surplus grows by a twentieth and a debt shrinks
  // by as much: 1000 becomes 1050, -1000 becomes -950.
  const i64 carry = overflows_ >= frame_rate_ / 2 ? 0 : bits_left_;
  bits_left_ = saturate(carry + std::abs(carry / 20) + saturate(picture_bits() * period_));
  started_ = true;
  i_qp_ = qp_;
  p_pictures_ = 0;
  p_qp_sum_ = 0;
  activity_sum_ = 0;
  overflows_ = 0;
  x_ = 1;
  return {qp_, true};
}

rate_control::decision rate_control::begin_p_picture(u32 activity) {
  // Adds to the group's activity, and target_bits moves the target level, so each may run only
  // once per picture.
  const int percent = complexity(activity);
  i64 target = target_bits(percent);
  if (const i64 least = bit_rate_ / (4 * frame_rate_); target < least) {
    target = least;
    ++qp_offset_;
  }

  int qp = qp_ + qp_step(target, activity) + qp_offset_ + complexity_bonus(percent);
  if (p_pictures_ == 0 && qp <= qp_) qp += 3;
  qp_ = clip(qp, min_qp_, max_qp_);
  p_qp_sum_ += qp_;
  return {qp_, percent >= scene_cut};
}

int rate_control::complexity(u32 activity) {
  const u64 earlier = std::exchange(activity_sum_, activity_sum_ + activity);
  if (earlier == 0) return 100;
  // If three pictures had activities summing to 600, an activity of 500 is 250 per cent of their
  // mean. The cap makes scene_cut itself mean "this much or more".
  return static_cast<int>(std::min<double>(activity / (static_cast<double>(earlier) / p_pictures_) * 100, scene_cut));
}

// Half of it is the picture's share of the group's bits; the other half steers the buffer towards a level that sinks
// to an eighth by the group's end.
i64 rate_control::target_bits(int percent) {
  // Includes the picture about to be coded.
  const int left = p_pictures_left();
  const i64 size = buffer_size(), per_picture = picture_bits();
  if (p_pictures_ == 0) {
    target_level_ = level_;
    target_level_step_ = left > 1 ? (level_ - size / 8) / (left - 1) : 0;
  } else {
    target_level_ -= target_level_step_;
  }

  const i64 base = std::max<i64>(rounded(static_cast<double>(bits_left_) / left), 0);
  // Rises at 0.7 of the complexity from 110 per cent and stops at 200: 150 per cent gives 0.4 *
  // 0.7 + 1.1 = 1.38 shares.
  const double weight = percent < 200 ? (percent / 100.0 - 1.1) * 0.7 + 1.1 : 1.73;
  const i64 share = percent < 110 ? percent * base / 100 : truncate(weight * static_cast<double>(base));
  const i64 steering = std::max<i64>(rounded(0.75 * static_cast<double>(target_level_ - level_)) + per_picture, 0);
  const i64 target = (share + steering + 1) / 2;

  // The buffer stays between a tenth and nine tenths.
  if (10 * (level_ + target) > 9 * size) return std::max((9 * size - 10 * level_) / 10, per_picture / 2);
  if (10 * (level_ + target - per_picture) < size) return (size - 10 * (level_ - per_picture)) / 10;
  return target;
}

// By how the target compares with what the picture would take at the last QP.
int rate_control::qp_step(i64 target, u32 activity) const {
  const i64 mad = std::max<i64>(truncate(mad_.predict(activity)), 0);
  const auto expected = static_cast<double>(rounded(x_ * static_cast<double>(mad) / q_step(qp_)) + header_bits_);
  int step = 3;
  // Every ratio exceeded lowers the step, which so runs from 3 to -3. If 10000 bits are expected,
  // a target of 10000 passes three ratios and gives 0; 13000 passes four and gives -1.
  for (const double ratio : {0.48, 0.63, 0.78, 1.27, 1.42, 1.57}) step -= target > rounded(ratio * expected);
  return step;
}

void rate_control::end_picture(bool is_p, i64 bits, i64 header_bits, u32 mad_sum) {
  header_bits_ = header_bits;
  bits_left_ = saturate(bits_left_ - bits);
  level_ = saturate(level_ + bits - picture_bits());
  const bool too_full = 10 * level_ > 8 * buffer_size();
  qp_offset_ = too_full ? 3 : 0;
  // Has to see the level before it is raised to 0 below, or an empty buffer would go uncounted.
  overflows_ += too_full || level_ < 0;
  level_ = std::max<i64>(level_, 0);
  if (!is_p) return;

  // Solves the model for X while qp_ is still this picture's: at QP 28, 10000 residual bits and a
  // MAD sum of 200 give 16 * 10000 / 200 = 800.
  x_ = q_step(qp_) * static_cast<double>(std::max<i64>(bits - header_bits, 0)) / mad_sum;
  mad_.record(mad_sum);
  if (++p_pictures_ >= 2) mad_.refit();
}

}  // namespace vzr::h264::encoder
