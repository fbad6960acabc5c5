#include "vp8/decoder/predict.h"

#include "common/simd/simd.h"

namespace vzr::vp8 {
namespace {

// Where a vector takes a macroblock, in eighths of a sample from the picture's corner.
struct position {
  isize x, y;
};

// Half the mean of the four vectors of a quarter, rounded away from zero.
motion_vector chroma_vector(const motion_vector* first) {
  const auto mean = [first](i16 motion_vector::*component) {
    const int sum = first[0].*component + first[1].*component + first[4].*component + first[5].*component;
    return (sum + (sum < 0 ? -4 : 4)) / 8;
  };
  return {mean(&motion_vector::x), mean(&motion_vector::y)};
}

template <int Size>
VZR_INLINE void copy_block(u8* dst, const u8* src, isize stride) {
  VZR_UNROLL
  for (int y = 0; y < Size; ++y) simd::store_and_step(dst, stride, simd::load_and_step<Size>(src, stride));
}

}  // namespace

// Predicts the parts of one macroblock. Their places and sizes are in luma samples.
class inter_predictor::part_predictor {
 public:
  VZR_INLINE part_predictor(const inter_predictor& inter, reference ref, const mb_place& place)
      : inter_(inter), frames_(inter.frames_), dst_(frames_.new_frame()), src_(frames_[ref]), place_(place) {}

  // A part of at least 8 x 8 samples, whose chroma vector is half its own.
  template <int Width>
  VZR_INLINE void all_planes(int x, int y, int height, motion_vector mv) const {
    const position from = displaced(mv.x, mv.y);
    luma_at<Width>(x, y, height, from);
    chroma_at<Width>(x, y, height, from);
  }

  template <int Width>
  VZR_INLINE void luma(int x, int y, int height, motion_vector mv) const {
    luma_at<Width>(x, y, height, displaced(mv.x, mv.y));
  }

  template <int Width>
  VZR_INLINE void chroma(int x, int y, int height, motion_vector mv) const {
    chroma_at<Width>(x, y, height, displaced(2 * mv.x, 2 * mv.y));
  }

  // Neighbours with the same vector go as one block.
  VZR_INLINE void sixteen_blocks(const motion_vector (&bmv)[16]) const {
    for (int block = 0; block < 16; block += 2) {
      const int x = block % 4 * 4, y = block / 4 * 4;
      if (bmv[block] == bmv[block + 1]) {
        luma<8>(x, y, 4, bmv[block]);
      } else {
        luma<4>(x, y, 4, bmv[block]);
        luma<4>(x + 4, y, 4, bmv[block + 1]);
      }
    }
    for (int y = 0; y < mb_size; y += 8) {
      const motion_vector left = chroma_vector(&bmv[y]), right = chroma_vector(&bmv[y + 2]);
      if (left == right) {
        chroma<16>(0, y, 8, left);
      } else {
        chroma<8>(0, y, 8, left);
        chroma<8>(8, y, 8, right);
      }
    }
  }

 private:
  // Once a macroblock and the filter's taps lie wholly beyond an edge, going further changes no sample. Stopping there
  // keeps every read inside the frame's border.
  VZR_INLINE position displaced(int dx, int dy) const {
    const auto limited = [](int at, int mb_count) {
      return clip(at, -(mb_size + 3) * mv_per_sample, mb_count * mv_per_mb + 2 * mv_per_sample);
    };
    return {limited(place_.col * mv_per_mb + dx, frames_.mb_cols),
            limited(place_.row * mv_per_mb + dy, frames_.mb_rows)};
  }

  template <int Width>
  VZR_INLINE void luma_at(int x, int y, int height, position from) const {
    const isize stride = frames_.stride, part = y * stride + x;
    inter_.kernels_.luma[Width / 8](dst_.y + place_.luma_offset + part, src_.y + part, stride, height, from.x, from.y);
  }

  template <int Width>
  VZR_INLINE void chroma_at(int x, int y, int height, position from) const {
    const isize stride = frames_.stride >> 1, part = y / 2 * stride + x / 2, mask = inter_.chroma_mask_;
    inter_.kernels_.chroma[Width / 16](dst_.u + place_.chroma_offset + part, src_.u + part, stride, height / 2,
                                       from.x >> 1 & mask, from.y >> 1 & mask, dst_.v - dst_.u);
  }

  const inter_predictor& inter_;
  const frame_set& frames_;
  const frame_planes& dst_;
  const frame_planes& src_;
  const mb_place& place_;
};

void inter_predictor::predict_still(reference ref, const mb_place& place) const {
  const frame_planes dst = frames_.new_frame(), src = frames_[ref];
  const isize luma = place.luma_offset, chroma = place.chroma_offset, stride = frames_.stride;
  copy_block<16>(dst.y + luma, src.y + luma, stride);
  copy_block<8>(dst.u + chroma, src.u + chroma, stride >> 1);
  copy_block<8>(dst.v + chroma, src.v + chroma, stride >> 1);
}

void inter_predictor::predict_whole(const mode_info& mb, const mb_place& place) const {
  part_predictor(*this, mb.ref_frame, place).all_planes<16>(0, 0, mb_size, mb.mv);
}

void inter_predictor::predict_split(const mode_info& mb, const mb_place& place) const {
  const part_predictor parts(*this, mb.ref_frame, place);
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
    case split_type::sixteen: parts.sixteen_blocks(mb.bmv); break;
  }
}

}  // namespace vzr::vp8
