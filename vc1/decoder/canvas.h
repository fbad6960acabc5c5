// A parsed picture together with the frames that its reconstruction reads and writes.
#pragma once

#include "common/frmbuf.h"
#include "vc1/decoder/picture.h"

namespace vzr::vc1 {

struct canvas {
  const picture* source = nullptr;
  const frmbuf* current = nullptr;
  const frmbuf* forward = nullptr;   // the reference of a P picture, the older one of a B picture
  const frmbuf* backward = nullptr;  // of a B picture
};

// Macroblocks [first, end) of a row.
struct mb_span {
  int row;
  int first;
  int end;
};

// Where the blocks of a row of macroblocks lie in a frame.
struct row_samples {
  u8* first_luma;
  u8* first_cb;
  isize luma_stride;
  isize chroma_stride;
  isize cb_to_cr;

  row_samples(const frmbuf& frame, int mb_row)
      : first_luma(frame.y.at(0, 16 * mb_row)),
        first_cb(frame.u.at(0, 8 * mb_row)),
        luma_stride(frame.y.stride),
        chroma_stride(frame.u.stride),
        cb_to_cr(frame.v.origin - frame.u.origin) {}

  u8* luma(isize col) const { return first_luma + 16 * col; }
  u8* chroma(isize col) const { return first_cb + 8 * col; }

  isize stride(int index) const { return index < cb ? luma_stride : chroma_stride; }
  u8* block(isize col, int index) const {
    if (index >= cb) return chroma(col) + (index - cb) * cb_to_cr;
    return luma(col) + 8 * (index & 1) + 8 * (index >> 1) * luma_stride;
  }
};

}  // namespace vzr::vc1
