/*
 * Turns a macroblock position and its vectors into calls of sample kernels. Half-sample vectors go
 * straight to the H.263 predictor; quarter-sample luma is done here, while chroma still goes
 * through the H.263 code with halved vectors. A null quarter_ selects the first path, and
 * quarter_sample_block is where every quarter-sample luma fetch ends up.
 */
#include "mpeg4/decoder/predict.h"

namespace vzr::mpeg4 {
namespace {

// Chroma vectors derive from half-sample luma vectors.
constexpr motion_vector in_half_samples(motion_vector quarters) { return {quarters.x / 2, quarters.y / 2}; }

}  // namespace

// A block wholly outside the picture has the same samples wherever it lies, so it is moved to within the border.
VZR_INLINE void predictor::quarter_sample_block(const qpel_kernel (&kernels)[16], u8* dst, int x, int y) const {
  // A negative coordinate becomes a huge unsigned number, so one comparison catches both sides.
  const u32 last_x = 4 * luma_.width, last_y = 4 * luma_.height;
  if (VZR_UNLIKELY(static_cast<u32>(x) > last_x || static_cast<u32>(y) > last_y)) {
    // Both limits are multiples of 4, so a block that is moved gets a whole-sample position on
    // that axis.
    x = clip(x, -4 * mb_size, last_x);
    y = clip(y, -4 * mb_size, last_y);
  }
  // The shift rounds down, unlike a division: x = -3 starts at sample -1.
  kernels[qpel_phase(x, y)](dst, luma_.stride, luma_.at(x >> 2, y >> 2), luma_.stride);
}

VZR_INLINE void predictor::quarter_sample_blocks(const mb_samples& dst, int mb_x, int mb_y,
                                                 const mb_vectors& mvs) const {
  VZR_UNROLL
  for (int b = 0; b < 4; ++b) {
    const motion_vector mv = mvs.block[b];
    quarter_sample_block(quarter_->block8, dst.block(b), 64 * mb_x + b % 2 * 32 + mv.x, 64 * mb_y + b / 2 * 32 + mv.y);
  }
}

void predictor::quarter_sample_macroblock(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const {
  quarter_sample_block(quarter_->block16, dst.y, 64 * mb_x + mv.x, 64 * mb_y + mv.y);
  half_.chroma(dst, mb_x, mb_y, h263::chroma_vector(in_half_samples(mv)));
}

void predictor::macroblock(const mb_samples& dst, int mb_x, int mb_y, const mb_vectors& mvs) const {
  if (!quarter_) return half_.macroblock(dst, mb_x, mb_y, mvs);
  quarter_sample_blocks(dst, mb_x, mb_y, mvs);
  mb_vectors halved;
  // Halving comes before chroma_vector combines the four, and truncates towards zero: -3 becomes
  // -1.
  for (int b = 0; b < 4; ++b) halved.block[b] = in_half_samples(mvs.block[b]);
  half_.chroma(dst, mb_x, mb_y, h263::chroma_vector(halved));
}

void predictor::four_equal_blocks(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const {
  // At a whole-sample position no filter runs across block edges, so the 16x16 path gives the same
  // samples.
  if (!quarter_ || qpel_phase(mv.x, mv.y) == 0) return macroblock(dst, mb_x, mb_y, mv);
  quarter_sample_blocks(dst, mb_x, mb_y, {{mv, mv, mv, mv}});
  half_.chroma(dst, mb_x, mb_y, h263::chroma_vector(in_half_samples(mv)));
}

}  // namespace vzr::mpeg4
