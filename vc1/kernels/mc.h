// Quarter-sample prediction (SMPTE 421M 8.3.6.5).
//
// `ref` is the block's own position in the reference, whose stride is that of `dst`. `rounding` is RNDCTRL. A kernel
// may read from one sample before the displaced block to eight behind it, and one row above to two below.
#pragma once

#include "common/motion_vector.h"

namespace vzr::vc1 {

enum class mc_store {
  put,
  average,  // with what is there, rounding up
};

// A square block of 8 or 16.
template <int Size, mc_store Store>
void mc_bicubic(u8* dst, const u8* ref, isize stride, motion_vector mv, int rounding);

// A block of 16 x 16.
template <mc_store Store>
void mc_bilinear(u8* dst, const u8* ref, isize stride, motion_vector mv, int rounding);

// Two bilinear blocks of 8 x 8, the second `plane_offset` behind the first.
template <mc_store Store>
void mc_chroma(u8* dst, const u8* ref, isize stride, isize plane_offset, motion_vector mv, int rounding);

}  // namespace vzr::vc1
