// Inter prediction of a macroblock (RFC 6386 section 18).
#pragma once

#include "vp8/decoder/macroblock.h"
#include "vp8/kernels/mc.h"

namespace vzr::vp8 {

// All frames have one geometry, so one offset finds a macroblock in each of them.
struct frame_planes {
  u8* y;
  u8* u;
  u8* v;
};

struct mb_place {
  isize luma_offset;
  isize chroma_offset;
  int col;
  int row;

  void advance() {
    luma_offset += mb_size;
    chroma_offset += mb_size / 2;
    ++col;
  }
};

struct inter_predictor {
  frame_planes frames[references];  // the new frame stands at reference::intra
  isize stride;                     // of luma; that of chroma is half of it
  int mb_cols, mb_rows;
  const mc_kernels* kernels;
  int chroma_mv_mask;  // drops the fraction in full-pixel frames

  const frame_planes& new_frame() const { return frames[to_int(reference::intra)]; }
  mb_place place_of(int col, int row) const {
    return {(row * stride + col) * mb_size, (row * (stride >> 1) + col) * (mb_size / 2), col, row};
  }

  VZR_INLINE void predict(const mode_info& mb, const mb_place& place) const {
    if (mb.y_mode == mb_mode::split_mv) return predict_split(mb, place);
    mb.still ? predict_still(mb.ref_frame, place) : predict_whole(mb, place);
  }

  void predict_still(reference ref, const mb_place& place) const;
  void predict_whole(const mode_info& mb, const mb_place& place) const;
  void predict_split(const mode_info& mb, const mb_place& place) const;
};

}  // namespace vzr::vp8
