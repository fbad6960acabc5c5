// Motion vectors in half samples: their store, their prediction (H.263 6.1.1, F.2) and the chroma vector.
#pragma once

#include "common/memory.h"
#include "common/motion_vector.h"
#include "common/simd/simd.h"

namespace vzr::h263 {

// One for each luma block. A macroblock with one vector has it four times; an intra or uncoded one has zeros.
struct alignas(16) mb_vectors {
  motion_vector block[4];

  VZR_INLINE void fill(motion_vector mv) { store_unaligned(this, simd::u32x4::splat(mv.word())); }
};

// The vectors of a picture. Records of zeros stand beside each row and above the first, so that every macroblock has a
// left, an upper and an upper right neighbour.
class motion_field {
 public:
  status allocate(int mb_cols, int mb_rows) {
    stride_ = mb_cols + 1;
    return records_.allocate(stride_ * (mb_rows + 1) + 1);
  }
  void clear() { records_.clear(); }

  mb_vectors* at(int mb_x, int mb_y) { return &records_[(mb_y + 1) * stride_ + mb_x + 1]; }
  const mb_vectors* at(int mb_x, int mb_y) const { return &records_[(mb_y + 1) * stride_ + mb_x + 1]; }
  isize stride() const { return stride_; }

 private:
  buffer<mb_vectors> records_;
  isize stride_ = 0;
};

struct mv_candidates {
  motion_vector left, above, above_right;

  // Both components at once.
  VZR_INLINE motion_vector median() const {
    const auto lanes = [](motion_vector mv) { return simd::as<i16>(simd::u32x2{simd::u32x2::native{mv.word()}}); };
    const simd::i16x4 a = lanes(left), b = lanes(above), c = lanes(above_right);
    return std::bit_cast<motion_vector>(simd::lane<0>(simd::as<u32>(max(min(a, b), min(max(a, b), c)))));
  }
};

// H.263 Figure F.2, for a macroblock of a motion_field. A macroblock with one vector counts as its block 0.
VZR_INLINE mv_candidates candidates(const mb_vectors* mb, isize stride, int block) {
  const mb_vectors* const above = mb - stride;
  switch (block) {
    case 0: return {mb[-1].block[1], above[0].block[2], above[1].block[2]};
    case 1: return {mb->block[0], above[0].block[3], above[1].block[2]};
    case 2: return {mb[-1].block[3], mb->block[0], mb->block[1]};
    default: return {mb->block[2], mb->block[0], mb->block[1]};
  }
}

// H.263's rule for neighbours outside the GOB or slice. A left neighbour outside the picture may be called available.
VZR_INLINE motion_vector predict_vector(const mb_vectors* mb, isize stride, int block, bool left_available,
                                        bool above_available) {
  mv_candidates from = candidates(mb, stride, block);
  if (!left_available && block % 2 == 0) from.left = {};
  return above_available || block >= 2 ? from.median() : from.left;
}

// Half the luma vector, with quarter positions moved to the half sample between them.
constexpr motion_vector chroma_vector(motion_vector luma) {
  return {luma.x >> 1 | (luma.x & 1), luma.y >> 1 | (luma.y & 1)};
}

// From the sum of four luma components: sixteenths 0 to 2 round down, 14 and 15 up, the rest to the half (Table F.1).
constexpr int chroma_component_of_sum(int sum) { return ((sum + 13) >> 4) + ((sum + 2) >> 4); }

constexpr motion_vector chroma_vector(const mb_vectors& luma) {
  const auto& [a, b, c, d] = luma.block;
  return {chroma_component_of_sum(a.x + b.x + c.x + d.x), chroma_component_of_sum(a.y + b.y + c.y + d.y)};
}

}  // namespace vzr::h263
