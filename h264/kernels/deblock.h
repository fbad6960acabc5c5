// The loop filter of one macroblock (8.7.2), given its boundary strengths.
#pragma once

#include "common/base.h"

namespace vzr::h264 {

// bS by edge and by segment of four samples along it. Edge 0 is the macroblock's left or top boundary. An edge that is
// not filtered (outside the picture, inside an 8x8 transform) is all 0; only edge 0 may be 4, and then all of it is.
struct alignas(16) mb_strengths {
  u8 vertical[4][4];
  u8 horizontal[4][4];
};

// QPY and the two QPC of a macroblock; those of QPY 0 for I_PCM.
struct alignas(4) mb_qps {
  u8 y, cb, cr;
};

struct mb_filter {
  mb_strengths bs;
  mb_qps qp, left_qp, top_qp;  // a neighbour's matter only when its edge has a strength
  i8 offset_a, offset_b;       // FilterOffsetA and FilterOffsetB, -12 to 12
};

// Filters all edges of all three planes, in the standard's order. It may read and write back four luma and two chroma
// columns to the left; above, it reads as many rows and writes up to three and one.
// An idle macroblock still costs the call: test for all-zero strengths where they are derived.
void deblock_mb(u8* y, isize stride, u8* cb, u8* cr, isize chroma_stride, const mb_filter& filter);

}  // namespace vzr::h264
