// Intra prediction (RFC 6386 section 12). The row above is passed apart from the block, because the loop filter may
// already have changed it in the frame; above[-1] is the corner.
#pragma once

#include "common/base.h"

namespace vzr::vp8 {

enum class block_mode : u8 { dc, vertical, horizontal, true_motion };

// The diagonal ones: left-down, right-down, vertical-right, vertical-left, horizontal-down, horizontal-up.
enum class subblock_mode : u8 { dc, true_motion, vertical, horizontal, ld, rd, vr, vl, hd, hu };
inline constexpr int subblock_modes = 10;

struct intra_edges {
  const u8* above;
  const u8* left;
  isize left_step;

  // Only DC prediction asks; the other modes read the picture's edge like any neighbour.
  bool has_above;
  bool has_left;
};

// Size is 16 or 8.
template <int Size>
void predict_block(u8* dst, isize stride, block_mode mode, const intra_edges& edges);

// Predicts the 16 luma blocks of a macroblock, each from its finished neighbours, and adds the residual of those whose
// pair has its bit in `coded_pairs`. Uses above[-1] to above[19] and the column left of `dst`; loads 16 bytes before
// and 32 from `above`, and four columns.
void reconstruct_subblocks(u8* dst, isize stride, const u8* above, const subblock_mode (&modes)[16],
                           const i16 (&residual)[16][16], u32 coded_pairs);

}  // namespace vzr::vp8
