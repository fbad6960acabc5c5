// One QP per picture, so that the stream follows its bit rate through a virtual buffer of half a second.
//
// The model: a P picture takes X * MAD / Qstep bits for its residual, and as many header bits as the picture before.
// X is measured on the last P picture; the MAD is predicted from the picture's activity.
#pragma once

#include "common/base.h"
#include "vazurizor/h264.h"

namespace vzr::h264::encoder {

// MAD = slope * activity + intercept, fitted to how each of the last pictures' MADs followed from the one before.
class mad_predictor {
 public:
  mad_predictor() { std::fill_n(history_, max_window + 1, 10); }

  double predict(u32 activity) const { return slope_ * activity + intercept_; }
  void record(u32 mad);
  void refit();

 private:
  static constexpr int max_window = 20;

  void fit(u32 outliers);

  u32 history_[max_window + 1];  // newest first, never 0
  int window_ = 0;
  double slope_ = 1, intercept_ = 0;
};

// A plain value: a picture works on a copy, which counts only once the picture is coded.
class rate_control {
 public:
  struct decision {
    int qp;
    bool intra_only;  // a scene cut: not worth a motion search
  };

  // The parameters are valid and have a bit rate.
  explicit rate_control(const k264e_param& param);

  // 0 leaves a rate as it is.
  void change_rates(u32 bit_rate, u32 frame_rate);

  decision begin_i_picture();
  decision begin_p_picture(u32 activity);

  // `mad_sum` is not 0.
  void end_picture(bool is_p, i64 bits, i64 header_bits, u32 mad_sum);

 private:
  i64 picture_bits() const { return bit_rate_ / frame_rate_; }
  i64 buffer_size() const { return bit_rate_ / 2; }
  int p_pictures_left() const { return period_ - 1 - p_pictures_; }

  int complexity(u32 activity);
  i64 target_bits(int percent);
  int qp_step(i64 target, u32 activity) const;

  i64 bit_rate_, frame_rate_;
  int period_;
  int min_qp_, max_qp_;
  int initial_qp_;

  // The buffer.
  i64 level_;
  i64 target_level_ = 0, target_level_step_ = 0;

  // The group of pictures from one I picture to the next.
  bool started_ = false;
  int i_qp_ = 0;
  i64 bits_left_ = 0;
  int p_pictures_ = 0;
  i64 p_qp_sum_ = 0;
  u64 activity_sum_ = 0;
  i64 overflows_ = 0;

  // The last picture.
  int qp_ = 0;
  int qp_offset_ = 0;  // for the next one
  i64 header_bits_ = 0;
  double x_ = 1;
  mad_predictor mad_;
};

}  // namespace vzr::h264::encoder
