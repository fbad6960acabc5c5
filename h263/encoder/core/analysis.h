// What the first pass over a picture decides, and the steps of it that both formats take alike.
#pragma once

#include <optional>

#include "h263/encoder/core/frames.h"
#include "h263/encoder/core/rate.h"
#include "h263/encoder/core/search.h"

namespace vzr::h263::core {

enum class mb_mode : u8 { inter, inter4v, intra, not_coded };

struct mb_choice {
  mb_mode mode;
  int cost;  // the SAD of the prediction, or the activity of an intra macroblock
};

// What the analysis leaves for the coding pass.
struct mb_decisions {
  int mb_cols = 0, mb_rows = 0;
  buffer<mb_mode> modes;  // in raster order
  motion_field vectors;

  status allocate(int cols, int rows);
  int count() const { return mb_cols * mb_rows; }

  // The search has left its vectors already.
  void record(int mb_x, int mb_y, mb_mode mode) {
    modes[mb_y * mb_cols + mb_x] = mode;
    if (mode == mb_mode::intra) vectors.at(mb_x, mb_y)->fill({});
  }
};

// Makes every macroblock intra, and adds their costs to `model`.
void analyse_intra_picture(mb_decisions& decisions, rate_model& model, const source_picture& source);

// Adds to `model` the cost that `analyse_macroblock(mb_x, mb_y)` returns for each macroblock, in raster order.
template <class AnalyseMacroblock>
void add_macroblock_costs(const mb_decisions& decisions, rate_model& model, AnalyseMacroblock analyse_macroblock) {
  for (int mb_y = 0; mb_y < decisions.mb_rows; ++mb_y) {
    for (int mb_x = 0; mb_x < decisions.mb_cols; ++mb_x) model.add(analyse_macroblock(mb_x, mb_y));
  }
}

// Gives each block the match of `search_block(block)`, which may read the vectors before it. The result is empty, and
// `vectors` are left half done, unless the four together cost less than `cost_to_beat`.
template <class SearchBlock>
std::optional<mb_choice> search_four_vectors(mb_vectors& vectors, int cost_to_beat, SearchBlock search_block) {
  int sad = 0, cost = 0;
  for (int block = 0; block < 4; ++block) {
    const match best = search_block(block);
    vectors.block[block] = best.mv;
    sad += best.sad;
    cost += best.cost;
    if (cost >= cost_to_beat) return std::nullopt;
  }
  return mb_choice{mb_mode::inter4v, sad};
}

}  // namespace vzr::h263::core
