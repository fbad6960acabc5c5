// Prediction of an intra block's DC and AC levels from the blocks beside it (ISO/IEC 14496-2 7.4.3).
//
//   store.start_packet();                                  at every VOP and video packet
//   acdc_macroblock mb = store.begin_intra(x, y, quant);   for intra macroblocks only
//   for blocks 0 to 5:
//     const acdc_prediction prediction = mb.predict(block);
//     dc = mb.reconstruct_dc(block, prediction.dc_level + differential);
#pragma once

#include "common/memory.h"

namespace vzr::mpeg4 {

inline constexpr int min_coefficient = -2048;
inline constexpr int max_coefficient = 2047;

constexpr int saturate_coefficient(int value) { return clip(value, min_coefficient, max_coefficient); }

// Table 7-1.
constexpr int luma_dc_scaler(int quant) {
  return quant < 5 ? 8 : quant < 9 ? 2 * quant : quant < 25 ? quant + 8 : 2 * quant - 16;
}
constexpr int chroma_dc_scaler(int quant) { return quant < 5 ? 8 : quant < 25 ? (quant + 13) / 2 : quant - 6; }

// The standard's `//`: to the nearest integer, halves away from zero.
constexpr int divide_rounded(int value, int divisor) {
  return (value > 0 ? value + divisor / 2 : value - divisor / 2) / divisor;
}

// What later blocks predict from. The defaults stand for a neighbour that is missing or not intra.
struct block_edges {
  i16 dc = 1024;  // reconstructed
  i16 quant = 1;
  i16 row[7] = {};  // quantised AC levels of the first row
  i16 column[7] = {};
};

struct acdc_prediction {
  const block_edges* source;
  bool from_above;  // else from the left
  int dc_level;
};

// One intra macroblock among its neighbours. Blocks must be taken in order.
class acdc_macroblock {
 public:
  acdc_macroblock(block_edges* own, const block_edges* left, const block_edges* above_left, const block_edges* above,
                  int quant)
      : own_(own),
        neighbours_{{left + 1, above_left + 3, above + 2},
                    {own, above + 2, above + 3},
                    {left + 3, left + 1, own},
                    {own + 2, own, own + 1},
                    {left + 4, above_left + 4, above + 4},
                    {left + 5, above_left + 5, above + 5}},
        quant_(quant),
        scalers_{luma_dc_scaler(quant), chroma_dc_scaler(quant)} {}

  int dc_scaler(int block) const { return scalers_[block >> 2]; }

  acdc_prediction predict(int block) const {
    const auto [left, above_left, above] = neighbours_[block];
    const bool from_above = std::abs(left->dc - above_left->dc) < std::abs(above_left->dc - above->dc);
    const block_edges* const source = from_above ? above : left;
    return {source, from_above, divide_rounded(source->dc, dc_scaler(block))};
  }

  // The DC coefficient of a level, which later blocks then predict from.
  int reconstruct_dc(int block, int level) {
    own_[block].quant = static_cast<i16>(quant_);
    return own_[block].dc = static_cast<i16>(saturate_coefficient(level * dc_scaler(block)));
  }

  // Where a user of AC prediction leaves the block's first row and column.
  block_edges& edges(int block) { return own_[block]; }

 private:
  struct neighbourhood {
    const block_edges *left, *above_left, *above;
  };

  block_edges* own_;
  neighbourhood neighbours_[6];
  int quant_;
  int scalers_[2];
};

// The intra macroblocks of the last two rows. Each record is stamped with its packet and row, so that other
// macroblocks, and the start of a row or packet, need not clear anything.
class acdc_store {
 public:
  status allocate(int mb_columns) { return records_.allocate(2 * (mb_columns + usize{1})); }

  void start_packet() { packet_ += u64{1} << 32; }

  acdc_macroblock begin_intra(int mb_x, int mb_y, int quant) {
    record* const own = &records_[2 * (mb_x + 1) + (mb_y & 1)];
    const record* const above = &records_[2 * (mb_x + 1) + (~mb_y & 1)];
    own->stamp = packet_ + mb_y + 1;
    return {own->blocks, own[-2].if_stamped(own->stamp), above[-2].if_stamped(own->stamp - 1),
            above->if_stamped(own->stamp - 1), quant};
  }

 private:
  static constexpr block_edges missing[6] = {};

  struct record {
    block_edges blocks[6];
    u64 stamp;

    const block_edges* if_stamped(u64 expected) const { return stamp == expected ? blocks : missing; }
  };

  buffer<record> records_;  // the even and the odd row of each column, after a column that is never written
  u64 packet_ = u64{1} << 32;
};

}  // namespace vzr::mpeg4
