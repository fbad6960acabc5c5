/*
 * Smooths the edge between two residual blocks by changing two samples on either side of it. Both
 * entry points gather the four lines along the edge into x0 to x3, eight positions at a time, run
 * the same filter and store the result; they differ in how the samples are fetched and where they
 * go.
 */
#include "vc1/kernels/overlap.h"

#include "common/simd/simd.h"

namespace vzr::vc1 {
namespace {

using namespace simd;

// x0 x1 | x2 x3 across the edge, one line to a lane. The rounding alternates from line to line. The sums need more than
// 16 bits; each result keeps its low 16.
VZR_INLINE void smooth(i16x8& x0, i16x8& x1, i16x8& x2, i16x8& x3) {
  const i32x4 even_first = {{4, 3, 4, 3}}, odd_first = {{3, 4, 3, 4}};
  const i32x8 a = {even_first, even_first}, b = {odd_first, odd_first};
  // Written out, x0 becomes (7 x0 + x3 + a) >> 3 and x1 becomes (-x0 + 7 x1 + x2 + x3 + b) >> 3,
  // with the other side mirrored. In the first line, 80 80 | 0 0 becomes 70 60 | 20 10.
  const i32x8 outer = sub_wide(x0, x3), inner = outer + sub_wide(x1, x2);
  x0 += shift_truncate_i16<3>(a - outer);
  x1 += shift_truncate_i16<3>(b - inner);
  x2 += shift_truncate_i16<3>(a + inner);
  x3 += shift_truncate_i16<3>(b + outer);
}

constexpr isize row_bytes = 8 * sizeof(i16);

VZR_INLINE void load_column_pair(i16x8& first, i16x8& second, const i16* block) {
  const u8* const bytes = reinterpret_cast<const u8*>(block);
  // Four bytes of a row are two neighbouring residuals; unzipping the pairs of all eight rows
  // separates the two columns.
  const i16x8 upper = as<i16>(load_rows<4, 4>(bytes, row_bytes));
  const i16x8 lower = as<i16>(load_rows<4, 4>(bytes + 4 * row_bytes, row_bytes));
  first = unzip_even(upper, lower);
  second = unzip_odd(upper, lower);
}

VZR_INLINE void store_column_pair(i16* block, i16x8 first, i16x8 second) {
  u8* const bytes = reinterpret_cast<u8*>(block);
  store_rows<4, 4>(bytes, row_bytes, as<u8>(zip_lo(first, second)));
  store_rows<4, 4>(bytes + 4 * row_bytes, row_bytes, as<u8>(zip_hi(first, second)));
}

}  // namespace

void oltrans_vblk(i16* left, i16* right) {
  i16x8 x0, x1, x2, x3;
  load_column_pair(x0, x1, left + 6);
  load_column_pair(x2, x3, right);
  smooth(x0, x1, x2, x3);
  store_column_pair(left + 6, x0, x1);
  store_column_pair(right, x2, x3);
}

void oltrans_hblk(u8* dst, isize stride, const i16* upper, i16* lower) {
  i16x8 x0 = i16x8::load(upper + 6 * 8), x1 = i16x8::load(upper + 7 * 8);
  i16x8 x2 = i16x8::load(lower), x3 = i16x8::load(lower + 8);
  smooth(x0, x1, x2, x3);
  // The saturating sum keeps a large residual from wrapping before the pack clamps it.
  pack_u8(add_sat(x0, i16x8::splat(128))).store(dst - 2 * stride);
  pack_u8(add_sat(x1, i16x8::splat(128))).store(dst - stride);
  x2.store(lower);
  x3.store(lower + 8);
}

}  // namespace vzr::vc1
