// The frames as the macroblock stages see them.
#pragma once

#include "vp8/decoder/headers.h"

namespace vzr::vp8 {

struct frame_planes {
  u8* y;
  u8* u;
  u8* v;
};

// All frames have one geometry, so one offset finds a macroblock in each of them.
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

struct frame_set {
  frame_planes planes[references];  // the new frame stands at reference::intra
  isize stride;                     // of luma; that of chroma is half of it
  int mb_cols, mb_rows;

  const frame_planes& operator[](reference ref) const { return planes[to_int(ref)]; }
  const frame_planes& new_frame() const { return (*this)[reference::intra]; }

  mb_place place_of(int col, int row) const {
    return {(row * stride + col) * mb_size, (row * (stride >> 1) + col) * (mb_size / 2), col, row};
  }
};

}  // namespace vzr::vp8
