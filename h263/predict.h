// Inter prediction of macroblocks, straight into the picture.
#pragma once

#include "common/frmbuf.h"
#include "h263/kernels/mc.h"
#include "h263/motion.h"

namespace vzr::h263 {

// Where a macroblock's samples lie.
struct mb_samples {
  u8 *y, *cb, *cr;
  isize stride, chroma_stride;

  VZR_INLINE mb_samples(const frmbuf& frame, int mb_x, int mb_y)
      : y(frame.y.at(16 * mb_x, 16 * mb_y)),
        cb(frame.u.at(8 * mb_x, 8 * mb_y)),
        cr(frame.v.at(8 * mb_x, 8 * mb_y)),
        stride(frame.y.stride),
        chroma_stride(frame.u.stride) {}

  VZR_INLINE void advance(isize mbs = 1) {
    y += 16 * mbs;
    cb += 8 * mbs;
    cr += 8 * mbs;
  }

  // Blocks 0 to 3 are luma, 4 is Cb and 5 is Cr.
  VZR_INLINE u8* block(int index) const {
    return index < 4 ? y + index / 2 * 8 * stride + index % 2 * 8 : index == 4 ? cb : cr;
  }
  VZR_INLINE isize block_stride(int index) const { return index < 4 ? stride : chroma_stride; }
};

// Copies `mbs` (at least 1) macroblocks of a row from a frame of the same geometry.
VZR_INLINE void copy_macroblocks(const frmbuf& dst, const frmbuf& ref, int mb_x, int mb_y, int mbs = 1) {
  const isize luma = 16 * (mb_y * dst.y.stride + mb_x), chroma = 8 * (mb_y * dst.u.stride + mb_x);
  copy_luma_run(dst.y.origin + luma, ref.y.origin + luma, dst.y.stride, mbs);
  copy_chroma_run(dst.u.origin + chroma, ref.u.origin + chroma, dst.u.stride, mbs);
  copy_chroma_run(dst.v.origin + chroma, ref.v.origin + chroma, dst.u.stride, mbs);
}

// Predicts from one frame, which has a border of at least 16, with one set of kernels. Any vector is safe: a block that
// lies further out than the border reaches is moved to where it has the same samples.
class predictor {
 public:
  predictor() = default;
  predictor(const frmbuf& ref, const hpel_kernels& kernels)
      : kernels_(&kernels),
        luma_(ref.y, 32),
        chroma_(ref.u, 16),
        y_(ref.y.origin),
        cb_(ref.u.origin),
        cr_(ref.v.origin) {
    assert(ref.y.border >= mb_size);
  }

  // x and y are the block's position in the reference plane, in half samples.
  VZR_INLINE void block16(u8* dst, isize dst_stride, int x, int y) const {
    luma_.clamp(x, y);
    kernels_->block16[hpel_phase(x, y)](dst, dst_stride, y_ + luma_.offset(x, y), luma_.stride);
  }
  VZR_INLINE void block8(u8* dst, isize dst_stride, int x, int y) const {
    luma_.clamp(x, y);
    kernels_->block8[hpel_phase(x, y)](dst, dst_stride, y_ + luma_.offset(x, y), luma_.stride);
  }
  VZR_INLINE void chroma(u8* dst_cb, u8* dst_cr, isize dst_stride, int x, int y) const {
    chroma_.clamp(x, y);
    const isize offset = chroma_.offset(x, y);
    kernels_->chroma[hpel_phase(x, y)](dst_cb, dst_cr, dst_stride, cb_ + offset, cr_ + offset, chroma_.stride);
  }

  VZR_INLINE void chroma(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const {
    chroma(dst.cb, dst.cr, dst.chroma_stride, 16 * mb_x + mv.x, 16 * mb_y + mv.y);
  }

  // All three planes, by one vector or by four.
  VZR_INLINE void macroblock(const mb_samples& dst, int mb_x, int mb_y, motion_vector mv) const {
    block16(dst.y, dst.stride, 32 * mb_x + mv.x, 32 * mb_y + mv.y);
    chroma(dst, mb_x, mb_y, chroma_vector(mv));
  }
  VZR_INLINE void macroblock(const mb_samples& dst, int mb_x, int mb_y, const mb_vectors& mvs) const {
    VZR_UNROLL
    for (int b = 0; b < 4; ++b) {
      block8(dst.block(b), dst.stride, 32 * mb_x + b % 2 * 16 + mvs.block[b].x,
             32 * mb_y + b / 2 * 16 + mvs.block[b].y);
    }
    chroma(dst, mb_x, mb_y, chroma_vector(mvs));
  }

 private:
  // The positions, in half samples, at which a block of a plane may begin.
  struct reach {
    isize stride = 0;
    int before = 0;
    u32 last_x = 0, last_y = 0;

    reach() = default;
    reach(const plane& samples, int margin)
        : stride(samples.stride), before(margin), last_x(2 * samples.width), last_y(2 * samples.height) {}

    VZR_INLINE void clamp(int& x, int& y) const {
      if (VZR_LIKELY(static_cast<u32>(x) <= last_x && static_cast<u32>(y) <= last_y)) return;
      x = clip(x, -before, last_x);
      y = clip(y, -before, last_y);
    }
    VZR_INLINE isize offset(int x, int y) const { return (y >> 1) * stride + (x >> 1); }
  };

  const hpel_kernels* kernels_ = nullptr;
  reach luma_, chroma_;
  const u8 *y_ = nullptr, *cb_ = nullptr, *cr_ = nullptr;
};

}  // namespace vzr::h263
