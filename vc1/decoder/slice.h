// The state that the stages of the macroblock layer share.
#pragma once

#include "vc1/decoder/picture.h"

namespace vzr::vc1 {

// The quantised levels that an intra block passes on. Both begin with its DC.
struct acdc_predictor {
  i16 first_row[8];
  i16 first_column[8];
};

// What only the parser uses and what outlives a unit.
struct parser_store {
  bitplanes planes;
  buffer<motion_vector> colocated;  // of each macroblock of the newest anchor, for direct mode
  buffer<acdc_predictor> acdc;      // two rows of macroblocks, each after a spare one
  u32 next_coefficient = 0;

  status allocate(int mb_cols, int mb_rows) {
    VZR_TRY(planes.allocate(mb_cols, mb_rows));
    VZR_TRY(colocated.allocate(static_cast<usize>(mb_cols) * mb_rows));
    return acdc.allocate(2 * (mb_cols + usize{1}) * blocks_per_mb);
  }
};

// The parse of one unit's macroblocks.
struct slice {
  bit_reader reader;
  const picture_header header;
  picture& target;
  parser_store& store;
  const int mb_cols = target.mb_cols;
  const int mb_rows = target.mb_rows;

  // Of escape mode 3; 0 until its first use.
  int escape_level_bits = 0;
  int escape_run_bits = 0;

  int col = 0;
  int row = 0;
  bool has_above = false;
  const macroblock* above = nullptr;  // of the current macroblock
  i16* coefficients = nullptr;        // the next free ones

  bool in_last_col() const { return col == mb_cols - 1; }
};

}  // namespace vzr::vc1
