// WMV8's loop filter: every 8x8 edge inside the picture, at one strength. The result must be that of filtering all
// horizontal edges and then all vertical ones.
#pragma once

#include "common/frmbuf.h"
#include "mpeg4v3_wmv/decoder/records.h"
#include "mpeg4v3_wmv/kernels/deblock.h"

namespace vzr::wmv {

// The macroblocks' top and inner edges. It reads four rows of the macroblocks above.
inline void filter_horizontal_edges(const frmbuf& frame, mb_run run, int quantiser) {
  const int x = run.first_col, y = run.row, count = run.end_col - run.first_col;
  df_hor_luma(frame.y.at(16 * x, 16 * y + 8), frame.y.stride, count, quantiser);
  if (y == 0) return;
  df_hor_luma(frame.y.at(16 * x, 16 * y), frame.y.stride, count, quantiser);
  df_hor_chroma(frame.u.at(8 * x, 8 * y), frame.v.at(8 * x, 8 * y), frame.u.stride, count, quantiser);
}

// Their left and inner edges. It reads four columns of the macroblock to the left.
inline void filter_vertical_edges(const frmbuf& frame, mb_run run, int quantiser) {
  const int y = run.row;
  const int luma = std::max(2 * run.first_col, 1), chroma = std::max(run.first_col, 1);  // first edges, in blocks
  df_ver(frame.y.at(8 * luma, 16 * y), frame.y.at(8 * luma, 16 * y + 8), frame.y.stride, 2 * run.end_col - luma,
         quantiser);
  df_ver(frame.u.at(8 * chroma, 8 * y), frame.v.at(8 * chroma, 8 * y), frame.u.stride, run.end_col - chroma, quantiser);
}

}  // namespace vzr::wmv
