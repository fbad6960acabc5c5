// From the difference between source and prediction to levels, and from those to the samples that a decoder will see.
#pragma once

#include "h264/encoder/macroblock.h"

namespace vzr::h264::encoder {

// level = (|coefficient| * multiplier + rounding) >> shift. The vectors hold two columns of a block; the other two
// columns are the same.
struct quantiser {
  simd::i16x8 multiplier;
  simd::i16x8 dead_zone;  // the largest magnitude whose level is 0
  simd::i16x8 scale;      // of a level, back to a coefficient
  i32 rounding;
  int shift;

  // Intra rounding adds a third of a step, inter rounding a sixth.
  quantiser(int qp, bool intra_rounding);
};

// Codes one Intra4x4 block, whose samples are given row by row, and returns its reconstruction.
simd::u8x16 code_intra_block(simd::u8x16 source, simd::u8x16 prediction, const quantiser& quant, level_block& block);

// Codes what Intra4x4 has not: fills mb.levels and the coded mask, and adds the residual to the prediction.
void code_residual(mb_state& mb, mb_class type, const quantiser& luma, const quantiser& chroma);

}  // namespace vzr::h264::encoder
