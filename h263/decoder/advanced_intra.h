// Advanced intra coding (H.263 Annex I): prediction of dequantised coefficients from the block above or to the left.
#pragma once

#include "common/memory.h"
#include "h263/decoder/residual.h"

namespace vzr::h263 {

class intra_predictor {
 public:
  status allocate(int mb_cols) { return above_.allocate(mb_cols); }

  // Forgets all neighbours, at the start of a picture, GOB or slice.
  void clear();

  // Adds the prediction to the six blocks of an intra macroblock, and keeps their edges for the macroblocks to come.
  void predict(mb_residual& residual, intra_mode mode, int mb_x, int mb_y);

 private:
  // The first row or the first column of a block.
  struct alignas(16) edge {
    i16 coef[8];
  };

  // What the last intra macroblock of a column or row leaves: two edges of luma, one of Cb and one of Cr.
  struct neighbour {
    edge edges[4];
    u8 extents[4];
    int next_mb_x, next_mb_y;  // the one macroblock that it borders on

    // False, and edges that predict mid grey, unless it borders on this macroblock.
    bool hand_over(int mb_x, int mb_y);
  };

  buffer<neighbour> above_;
  neighbour left_;
};

}  // namespace vzr::h263
