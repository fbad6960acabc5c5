#include "vp8/decoder/predict.h"

namespace vzr::vp8 {
namespace {

// Predicts the parts of one macroblock. Positions and sizes are in luma samples.
class part_predictor {
 public:
  VZR_INLINE part_predictor(const inter_predictor& frame, reference ref, mb_place place)
      : frame_(frame), dst_(frame.new_frame()), src_(frame.frames[to_int(ref)]), place_(place) {}

  // A part of at least 8 x 8 samples, whose chroma vector is half its own.
  template <int Width>
  VZR_INLINE void all_planes(int x, int y, int height, motion_vector mv) const {
    const motion_vector near = limited(mv, 0);
    luma_at<Width>(x, y, height, near);
    chroma_at<Width>(x, y, height, {near.x >> 1, near.y >> 1});
  }

  template <int Width>
  VZR_INLINE void luma(int x, int y, int height, motion_vector mv) const {
    luma_at<Width>(x, y, height, limited(mv, 0));
  }

  template <int Width>
  VZR_INLINE void chroma(int x, int y, int height, motion_vector mv) const {
    chroma_at<Width>(x, y, height, limited(mv, 1));
  }

 private:
  // Once a macroblock and the filter's taps lie wholly beyond an edge, going further changes no sample. Stopping there
  // keeps every read inside the frame's border.
  VZR_INLINE motion_vector limited(motion_vector mv, int subsampling) const {
    constexpr int before = (mb_size + 3) * mv_per_sample, after = (mb_size + 2) * mv_per_sample;
    const auto limit = [subsampling](int component, int index, int count) {
      return clip(component, (-index * mv_per_mb - before) >> subsampling,
                  ((count - 1 - index) * mv_per_mb + after) >> subsampling);
    };
    return {limit(mv.x, place_.col, frame_.mb_cols), limit(mv.y, place_.row, frame_.mb_rows)};
  }

  template <int Width>
  VZR_INLINE void luma_at(int x, int y, int height, motion_vector mv) const {
    const isize offset = place_.luma_offset + y * frame_.stride + x;
    predict_displaced<Width>(*frame_.kernels, dst_.y + offset, src_.y + offset, frame_.stride, height, mv.x, mv.y);
  }

  template <int Width>
  VZR_INLINE void chroma_at(int x, int y, int height, motion_vector mv) const {
    const isize stride = frame_.stride >> 1, offset = place_.chroma_offset + y / 2 * stride + x / 2;
    const int dx = mv.x & frame_.chroma_mv_mask, dy = mv.y & frame_.chroma_mv_mask;
    const mc_kernels& kernels = *frame_.kernels;
    predict_displaced<Width / 2>(kernels, dst_.u + offset, src_.u + offset, stride, height / 2, dx, dy);
    predict_displaced<Width / 2>(kernels, dst_.v + offset, src_.v + offset, stride, height / 2, dx, dy);
  }

  const inter_predictor& frame_;
  const frame_planes& dst_;
  const frame_planes& src_;
  mb_place place_;
};

// Half the mean of the four vectors of a quarter, rounded away from zero.
motion_vector chroma_vector(const motion_vector* first) {
  const auto mean = [first](i16 motion_vector::*component) {
    const int sum = first[0].*component + first[1].*component + first[4].*component + first[5].*component;
    return (sum + (sum < 0 ? -4 : 4)) / 8;
  };
  return {mean(&motion_vector::x), mean(&motion_vector::y)};
}

// Neighbours with the same vector go as one block.
VZR_INLINE void predict_sixteen(const part_predictor& parts, const motion_vector (&bmv)[16]) {
  for (int block = 0; block < 16; block += 2) {
    const int x = block % 4 * 4, y = block / 4 * 4;
    if (bmv[block] == bmv[block + 1]) {
      parts.luma<8>(x, y, 4, bmv[block]);
    } else {
      parts.luma<4>(x, y, 4, bmv[block]);
      parts.luma<4>(x + 4, y, 4, bmv[block + 1]);
    }
  }
  for (int y = 0; y < mb_size; y += 8) {
    const motion_vector left = chroma_vector(&bmv[y]), right = chroma_vector(&bmv[y + 2]);
    if (left == right) {
      parts.chroma<16>(0, y, 8, left);
    } else {
      parts.chroma<8>(0, y, 8, left);
      parts.chroma<8>(8, y, 8, right);
    }
  }
}

VZR_NOINLINE void predict_split(const inter_predictor& frame, const mode_info& mb, mb_place place) {
  const part_predictor parts(frame, mb.ref_frame, place);
  switch (mb.split) {
    case split_type::top_bottom:
      for (const int y : {0, 8}) parts.all_planes<16>(0, y, 8, mb.bmv[y]);
      break;
    case split_type::left_right:
      for (const int x : {0, 8}) parts.all_planes<8>(x, 0, 16, mb.bmv[x / 4]);
      break;
    case split_type::quarters:
      for (const int block : {0, 2, 8, 10}) parts.all_planes<8>(block % 4 * 4, block / 4 * 4, 8, mb.bmv[block]);
      break;
    case split_type::sixteen: predict_sixteen(parts, mb.bmv); break;
  }
}

}  // namespace

void inter_predictor::predict(const mode_info& mb, mb_place place) const {
  if (mb.y_mode == mb_mode::split_mv) return predict_split(*this, mb, place);
  part_predictor(*this, mb.ref_frame, place).all_planes<16>(0, 0, mb_size, mb.mv);
}

}  // namespace vzr::vp8
