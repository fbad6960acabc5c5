// Motion compensation (8.4.2.2) and weighted prediction (8.4.2.3), straight into the picture.
//
// Luma blocks are 16, 8 or 4 samples wide and high (16 wide: at least 8 high); chroma blocks are half that. The kernels
// test no coordinates: the caller sees to it that the block and the reach stated here lie in readable memory.
#pragma once

#include <array>

#include "common/motion_vector.h"

namespace vzr::h264 {

// `average` is the default bi-prediction with what the destination already holds.
enum class blend : u8 { put, average };

// In a direction in which the phase is not 0, these samples before and after a luma block count. For chroma it is one
// sample after.
inline constexpr int luma_reach_before = 2;
inline constexpr int luma_reach_after = 3;

// Up to this many bytes to the right of a block's last column are read, whether they count or not.
inline constexpr int mc_overread = 10;

// `src` is the block's position at whole samples. A kernel for 16 columns also takes any larger multiple of 8 rows.
using luma_mc_kernel = void (*)(u8* dst, isize dst_stride, const u8* src, isize src_stride, int height);

// Both planes. The phase is the low three bits of each component of `mv`; the rest is ignored.
using chroma_mc_kernel = void (*)(u8* dst_cb, u8* dst_cr, isize dst_stride, const u8* cb, const u8* cr,
                                  isize src_stride, int height, motion_vector mv);

// The kernels for partitions of one width.
struct mc_kernels {
  std::array<luma_mc_kernel, 16> luma;  // by luma_phase
  chroma_mc_kernel chroma;
};
extern const mc_kernels mc_table[2][3];

constexpr int luma_phase(motion_vector mv) { return (mv.x & 3) | (mv.y & 3) << 2; }

VZR_INLINE const mc_kernels& mc_for(blend how, int luma_width) { return mc_table[to_int(how)][luma_width >> 3]; }

// ---- Weighted prediction of one plane, in place; the block is a luma or a chroma partition ----
//
// Weights are -128 to 128, offsets -128 to 127 and `log_denominator` is 0 to 7.

void weight_block(u8* dst, isize stride, int width, int height, int log_denominator, int weight, int offset);

struct bi_weights {
  i16 log_denominator;
  i16 weight0, weight1;
  i16 offset;  // (o0 + o1 + 1) >> 1

  static constexpr bi_weights implicit(int weight1) {
    return {5, static_cast<i16>(64 - weight1), static_cast<i16>(weight1), 0};
  }
};

// `dst` holds the prediction from list 0 and `other` that from list 1.
void weight_block_bi(u8* dst, isize stride, const u8* other, isize other_stride, int width, int height,
                     bi_weights weights);

}  // namespace vzr::h264
