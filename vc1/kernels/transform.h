// Dequantisation and the inverse transforms (SMPTE 421M 8.1.3.8 and Annex A).
//
// The coefficients of a block W wide and H tall lie column by column: row r of column c is element c * H + r. That is
// the order in which the first stage wants them. A residual is 8 x 8, row by row.
#pragma once

#include "common/base.h"

namespace vzr::vc1 {

// A level other than 0 becomes level * step, moved away from zero by `offset`.
struct dequantizer {
  int step;
  int offset;
};

// Transforms an inter block of 8x8, 8x4, 4x8 or 4x4 and adds it to its prediction.
template <int W, int H>
void itrans_add(u8* dst, isize stride, const i16* coefficients);

// The same for a block that has no other coefficient than `dc`.
template <int W, int H>
void itrans_add_dc(u8* dst, isize stride, int dc);

// Dequantises and transforms an intra block. Its DC comes dequantised.
void itrans_intra(i16* residual, const i16* levels, dequantizer ac);
void itrans_intra_dc(i16* residual, int dc);

// dst = saturate(residual + bias)
void put_residual(u8* dst, isize stride, const i16* residual, int bias);

}  // namespace vzr::vc1
