/*
 * Sizes the decision arrays, and treats an intra picture, which needs no search: each macroblock's
 * cost is its variance.
 */
#include "h263/encoder/core/analysis.h"

#include "h263/kernels/fdct.h"

namespace vzr::h263::core {

status mb_decisions::allocate(int cols, int rows) {
  mb_cols = cols;
  mb_rows = rows;
  // count() reads the dimensions, which must be set by now.
  VZR_TRY(modes.allocate(count()));
  return vectors.allocate(cols, rows);
}

void analyse_intra_picture(mb_decisions& decisions, rate_model& model, const source_picture& source) {
  decisions.modes.fill(mb_mode::intra);
  add_macroblock_costs(decisions, model,
                       [&](int mb_x, int mb_y) { return mb_variance(source.luma(mb_x, mb_y), source.stride); });
}

}  // namespace vzr::h263::core
