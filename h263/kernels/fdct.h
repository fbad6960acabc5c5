// The encoders' view of source samples: their forward transform and their activity.
#pragma once

#include "common/base.h"

namespace vzr::h263 {

// The 8x8 DCT of source minus prediction, in raster order. It rounds down and lies within 2 of the orthonormal
// transform.
void fdct(i16* coefficients, const u8* source, isize source_stride, const u8* prediction, isize prediction_stride);

// The same for the samples themselves.
inline void fdct(i16* coefficients, const u8* source, isize source_stride) {
  static constexpr u8 no_prediction[8] = {};
  fdct(coefficients, source, source_stride, no_prediction, 0);
}

inline constexpr int max_fdct_coefficient = 8 * 255;

// No coefficient of a block with this sum of absolute differences is larger.
constexpr int fdct_bound(int sad) { return sad / 4 + 3; }

// The sum of |sample - mean| over 16x16 samples: a measure of what intra coding would cost.
int mb_variance(const u8* source, isize stride);

}  // namespace vzr::h263
