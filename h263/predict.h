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

  // The macroblock so many to the right.
  VZR_INLINE mb_samples operator+(isize mbs) const { return {*this, mbs}; }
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

 private:
  VZR_INLINE mb_samples(const mb_samples& from, isize mbs)
      : y(from.y), cb(from.cb), cr(from.cr), stride(from.stride), chroma_stride(from.chroma_stride) {
    advance(mbs);
  }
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
  predictor(const frmbuf& ref, const hpel_kernels& kernels);

  // x and y are the block's position in the reference plane, in half samples.
  VZR_INLINE void block16(u8* dst, isize dst_stride, isize x, isize y) const {
    luma_.clamp(x, y);
    kernels_->block16[hpel_phase(x, y)](dst, dst_stride, y_ + luma_.offset(x, y), luma_.stride);
  }
  VZR_INLINE void block8(u8* dst, isize dst_stride, isize x, isize y) const {
    luma_.clamp(x, y);
    kernels_->block8[hpel_phase(x, y)](dst, dst_stride, y_ + luma_.offset(x, y), luma_.stride);
  }
  VZR_INLINE void chroma(u8* dst_cb, u8* dst_cr, isize dst_stride, isize x, isize y) const {
    chroma_.clamp(x, y);
    const isize offset = chroma_.offset(x, y);
    kernels_->chroma[hpel_phase(x, y)](dst_cb, dst_cr, dst_stride, cb_ + offset, cr_ + offset, chroma_.stride);
  }

  VZR_INLINE void chroma(const mb_samples& dst, isize mb_x, isize mb_y, motion_vector mv) const {
    chroma(dst.cb, dst.cr, dst.chroma_stride, 16 * mb_x + mv.x, 16 * mb_y + mv.y);
  }

  // All three planes, by one vector or by four.
  VZR_INLINE void macroblock(const mb_samples& dst, isize mb_x, isize mb_y, motion_vector mv) const {
    isize x = 32 * mb_x + mv.x, y = 32 * mb_y + mv.y;
    luma_.clamp(x, y);
    const auto& kernels = kernels_->macroblock[macroblock_phase(x, y)];
    const isize offset = chroma_.offset(x >> 1, y >> 1);
    kernels.luma(dst.y, dst.stride, y_ + luma_.offset(x, y), luma_.stride);
    kernels.chroma(dst.cb, dst.cr, dst.chroma_stride, cb_ + offset, cr_ + offset, chroma_.stride);
  }
  VZR_INLINE void macroblock(const mb_samples& dst, isize mb_x, isize mb_y, const mb_vectors& mvs) const {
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
    usize last_x, last_y;
    isize stride;
    isize first;  // of both

    VZR_INLINE void clamp(isize& x, isize& y) const {
      if (VZR_LIKELY(static_cast<usize>(x) <= last_x && static_cast<usize>(y) <= last_y)) return;
      x = std::clamp<isize>(x, first, last_x);
      y = std::clamp<isize>(y, first, last_y);
    }
    VZR_INLINE isize offset(isize x, isize y) const { return (y >> 1) * stride + (x >> 1); }
  };

  const hpel_kernels* kernels_ = nullptr;
  reach luma_ = {}, chroma_ = {};
  const u8 *y_ = nullptr, *cb_ = nullptr, *cr_ = nullptr;
};

}  // namespace vzr::h263
