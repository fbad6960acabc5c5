// The records of a macroblock: what stays with the picture, and what the stages hand each other.
#pragma once

#include <span>

#include "h264/encoder/motion.h"
#include "h264/kernels/intra.h"

namespace vzr::h264::encoder {

// The inter classes are in the order of their mb_type.
enum class mb_class : u8 { p_16x16, p_16x8, p_8x16, p_8x8, p_skip, intra_4x4, intra_16x16 };

constexpr bool is_intra(mb_class type) { return type >= mb_class::intra_4x4; }

constexpr std::span<const partition> partitions_of(mb_class type) {
  switch (type) {
    case mb_class::p_16x8: return partitions<16, 8>;
    case mb_class::p_8x16: return partitions<8, 16>;
    case mb_class::p_8x8: return partitions<8, 8>;
    default: return partitions<16, 16>;
  }
}

struct mode_choice {
  mb_class type;
  int cost;
};

// TotalCoeff of each 4x4 block, in raster order.
struct coeff_counts {
  u8 luma[16];
  u8 chroma[2][4];
};

// What later macroblocks, the loop filter and the next picture read.
struct mb_info {
  motion_vector mvs[4];  // by 8x8 block; zero when intra
  intra_mode modes[16];  // raster order; DC unless Intra4x4
  coeff_counts counts;
  u16 coded;  // the luma blocks with coefficients, in raster order
  mb_class type;
};

// A transform block after quantisation.
struct alignas(16) level_block {
  i16 levels[16];  // laid out as the transforms have them; stale when `nonzero` is 0
  u16 nonzero;     // bit i: the level at scan position i
};

struct mb_levels {
  level_block luma[16];  // raster order
  level_block luma_dc;
  level_block chroma[2][4];
  level_block chroma_dc[2];  // four levels, in the order of the bitstream
  u32 luma_cbp, chroma_cbp;
};

// A copy whose strides are constants.
struct mb_source {
  static constexpr isize stride = 16, chroma_stride = 8;
  alignas(16) u8 y[256];
  alignas(16) u8 chroma[2][64];
};

// A macroblock's place in a picture.
struct mb_samples {
  u8* y;
  u8* chroma[2];
  isize stride, chroma_stride;
};

// The macroblock being coded. Its prediction is built in the reconstructed picture, where the residual then joins it.
struct mb_state {
  int x, y;  // in samples
  u32 avail;
  u32 intra_avail;  // the available neighbours that are intra
  mb_info* info;
  const mb_info* above;  // only when available
  mb_source source;
  mb_samples recon;

  motion_field motion;
  motion_vector skip_mv;
  intra16_mode luma_mode;
  chroma_mode chroma_pred_mode;
  intra_mode predicted_modes[16];  // raster order
  int intra_4x4_sad;
  mb_levels levels;
  alignas(16) i16 coefs[256] = {};  // on their way to the inverse transforms, which leave them clear

  const mb_info* left() const { return info - 1; }
};

// The neighbours of macroblock `index` that lie in the picture and in the slice that begins at `first_mb`.
constexpr u32 neighbour_avail(int index, int column, int mb_width, int first_mb) {
  const bool has_left = column > 0, has_right = column < mb_width - 1;
  const int above = index - mb_width;
  return (has_left && index > first_mb) * nb_left | (above >= first_mb) * nb_top |
         (has_left && above > first_mb) * nb_top_left | (has_right && above + 1 >= first_mb) * nb_top_right;
}

}  // namespace vzr::h264::encoder
