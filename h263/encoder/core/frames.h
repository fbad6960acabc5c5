// The pictures of an encoder: the two that it reconstructs into, those it lends for input, and the source of one call.
#pragma once

#include "common/frmbuf.h"

namespace vzr::h263::core {

inline constexpr u32 max_input_buffers = 4;

// Samples to be coded, which cover whole macroblocks.
struct source_picture {
  const u8 *y, *cb, *cr;
  isize stride, chroma_stride;

  explicit source_picture(const kcmn_picture& picture)
      : y(picture.plane[0]),
        cb(picture.plane[1]),
        cr(picture.plane[2]),
        stride(static_cast<i32>(picture.stride[0])),
        chroma_stride(static_cast<i32>(picture.stride[1])) {}

  bool has_planes() const { return y && cb && cr; }

  const u8* luma(int mb_x, int mb_y) const { return y + mb_size * (mb_y * stride + mb_x); }

  // Blocks 0 to 3 are luma, 4 is Cb and 5 is Cr.
  const u8* block(int mb_x, int mb_y, int index) const {
    if (index < 4) return luma(mb_x, mb_y) + index / 2 * 8 * stride + index % 2 * 8;
    return (index == 4 ? cb : cr) + 8 * (mb_y * chroma_stride + mb_x);
  }
  isize block_stride(int index) const { return index < 4 ? stride : chroma_stride; }
};

class frame_store {
 public:
  status allocate(int mb_cols, int mb_rows, int input_buffers);

  // A picture is built in the target. Only keep_target makes it the reference, so one that is given up leaves no trace.
  const frmbuf& target() const { return target_; }
  const frmbuf& reference() const { return reference_; }
  void keep_target() { target_.swap(reference_); }

  void lend_reference(kcmn_picture& picture) const { lend(reference_, picture); }
  status lend_input(int index, kcmn_picture* picture) const;

  // With input buffers, replaces `picture` by the one that has its luma plane, and fails when none has.
  status resolve_input(kcmn_picture& picture) const;

 private:
  static void lend(const frmbuf& frame, kcmn_picture& picture) { frame.lend(picture, frame.y.width, frame.y.height); }

  frmbuf target_, reference_;
  frmbuf inputs_[max_input_buffers];
  int input_count_ = 0;
};

}  // namespace vzr::h263::core
