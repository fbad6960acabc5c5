// The loop filter (SMPTE 421M 8.6.4), over two edges of eight samples at once: two luma blocks, or Cb and Cr.
//
// `first` and `second` are the first samples behind the two edges. Bits 3 to 0 of `segments` choose among the four runs
// of four samples, in order. Four samples on either side are read, and one may change.
#pragma once

#include "common/base.h"

namespace vzr::vc1 {

void df_hor(u8* first, u8* second, isize stride, u32 segments, int pquant);
void df_ver(u8* first, u8* second, isize stride, u32 segments, int pquant);

// A horizontal edge of 16 samples in one piece.
void df_hor16(u8* first, isize stride, u32 segments, int pquant);

}  // namespace vzr::vc1
