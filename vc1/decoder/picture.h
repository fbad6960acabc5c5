// A parsed picture: what the macroblock layer leaves for reconstruction.
#pragma once

#include "common/motion_vector.h"
#include "vc1/decoder/headers.h"

namespace vzr::vc1 {

enum block_index : int { y0, y1, y2, y3, cb, cr, blocks_per_mb };

// Four bits for each block of a macroblock, so that a rule is applied to all six at once. Written in hexadecimal, the
// digits run from Y0 to Cr.
using nibbles = u32;

inline constexpr nibbles each_block = 0x111111;

constexpr int nibble_shift(int block) { return 4 * (cr - block); }
constexpr u32 nibble(nibbles all, int block) { return all >> nibble_shift(block) & 15; }

// Gives each block the nibble of its neighbour, which lies in the `own` macroblock or in the `next`.
constexpr nibbles blocks_above(nibbles own, nibbles next) {
  return (next << 8 & 0xFF0000) | (own >> 8 & 0x00FF00) | (next & 0x0000FF);
}
constexpr nibbles blocks_below(nibbles own, nibbles next) {
  return (own << 8 & 0xFF0000) | (next >> 8 & 0x00FF00) | (next & 0x0000FF);
}
constexpr nibbles blocks_on_left(nibbles own, nibbles next) {
  return (next << 4 & 0xF0F000) | (own >> 4 & 0x0F0F00) | (next & 0x0000FF);
}
constexpr nibbles blocks_on_right(nibbles own, nibbles next) {
  return (own << 4 & 0xF0F000) | (next >> 4 & 0x0F0F00) | (next & 0x0000FF);
}

// Removes the first block whose nibble is not 0, and returns it.
VZR_INLINE int take_block(nibbles& all) {
  const int block = static_cast<int>(static_cast<u32>(std::countl_zero(all << 8)) / 4);
  all &= 0x0FFFFFu >> 4 * block;
  return block;
}

enum class prediction : u8 {
  none,     // intra
  forward,  // all P macroblocks with one vector
  four_mv,
  backward,
  both,
};

// All zeros stands for a neighbour outside the picture or the slice.
struct macroblock {
  motion_vector mv[4];      // P: of each luma block, zero if it is intra. B: forward and backward
  motion_vector chroma_mv;  // P only
  u32 first_coefficient;    // its coded (sub-)blocks follow each other from there
  nibbles intra;            // 15 or 0
  nibbles transforms;       // transform_type of the coded inter blocks
  nibbles coded;            // the quarters of the sub-blocks with coded AC symbols
  nibbles flat;             // the quarters of those that have a DC only
  prediction predict;
  quantizer quant;
  bool overlap;

  // The blocks whose edges to other such blocks are smoothed.
  nibbles smoothed() const { return overlap ? intra : 0; }
};

// How many coefficients are kept of an intra block.
constexpr int intra_block_size(bool flat) { return flat ? 8 : 64; }

class picture {
 public:
  static constexpr int coefficients_per_mb = blocks_per_mb * 64;

  picture_header header;
  int mb_cols = 0;
  int mb_rows = 0;
  int parsed_mbs = 0;
  bool starts_slice[max_mb_side] = {};  // by row
  bool is_handed_over = false;          // to the wave, which reconstructs it on other threads
  buffer<i16> coefficients;

  // On one thread each row is reconstructed as soon as it is parsed, and there is room for the coefficients of one row.
  // Handed over to the wave, the picture keeps those of all rows.
  status allocate(int cols, int rows, bool handed_over) {
    mb_cols = cols;
    mb_rows = rows;
    is_handed_over = handed_over;
    VZR_TRY(records_.allocate((rows + usize{1}) * (cols + 1) + 1));
    const usize coefficient_rows = handed_over ? rows : 1;
    return coefficients.allocate_uncleared(coefficient_rows * cols * coefficients_per_mb);
  }

  // Empty records lie before, between and above the rows.
  macroblock* row(int mb_row) { return records_.data() + (mb_row + 1) * (mb_cols + 1) + 1; }
  const macroblock* row(int mb_row) const { return records_.data() + (mb_row + 1) * (mb_cols + 1) + 1; }
  const macroblock* row_above(int mb_row) const { return row(starts_slice[mb_row] ? -1 : mb_row - 1); }

  int complete_rows() const { return parsed_mbs / mb_cols; }
  bool is_complete() const { return header.type == picture_type::skipped || parsed_mbs == mb_cols * mb_rows; }

 private:
  buffer<macroblock> records_;
};

}  // namespace vzr::vc1
