// One flag for each macroblock, coded ahead of them in the picture header (SMPTE 421M 8.7).
#pragma once

#include "common/bit_reader.h"
#include "common/memory.h"

namespace vzr::vc1 {

class bitplane {
 public:
  status allocate(int mb_cols, int mb_rows);
  status parse(bit_reader& reader);

  // A raw plane leaves its flags to the macroblock layer.
  bool is_raw() const { return raw_; }
  VZR_INLINE bool flag(bit_reader& reader, int mb_index) const { return raw_ ? reader.read_flag() : flags_[mb_index]; }

 private:
  void read_norm2(bit_reader& reader);
  template <int TileWidth>
  status read_norm6(bit_reader& reader);
  void read_rows(bit_reader& reader, int end_row, int first_col);
  void read_columns(bit_reader& reader, int end_col);
  void undo_differences(bool invert);

  buffer<u8> flags_;
  int mb_cols_ = 0;
  int mb_rows_ = 0;
  bool raw_ = true;
};

struct bitplanes {
  bitplane skip, four_mv, direct, ac_pred, overlap;

  status allocate(int mb_cols, int mb_rows);
};

}  // namespace vzr::vc1
