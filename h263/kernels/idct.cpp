// The short ways only leave out terms that are zero.
#include "h263/kernels/idct.h"

#include "h263/kernels/idct_pass.h"

namespace vzr::h263 {
namespace {

using namespace chen_wang;

enum class write { put, add };

// Either pass of a line that has only its first input gives that everywhere, scaled.
VZR_INLINE i16x8 flat_row_pass(i16x8 c0) { return c0 << 3; }
// The full column pass scales a lone c0 by 256 and drops 14 bits, which equals dropping 6 here. A
// DC of 80 becomes 640 after the row pass, and (640 + 32) >> 6 gives 10.
VZR_INLINE i16x8 flat_column_pass(i16x8 c0) { return round_shift<6>(c0); }

// Loads the first `Rows` of the first `Columns`, and leaves zeros.
template <int Columns, int Rows>
VZR_INLINE void take_columns(vec<i16, Rows> (&columns)[8], coef_block& block) {
  VZR_UNROLL
  for (int x = 0; x < Columns; ++x) columns[x] = vec<i16, Rows>::load(&block[coef_index(0, x)]);
  // Clears eight rows even where only four were loaded. Columns from `Columns` on hold zeros
  // already if the extent is right, so the block is all zero again for its next use.
  VZR_UNROLL
  for (int x = 0; x < Columns; ++x) i16x8::zero().store(&block[coef_index(0, x)]);
}

// Eight columns of four as four rows of eight.
VZR_INLINE void transpose_half(i16x8 (&rows)[8], const i16x4 (&columns)[8]) {
  // Sets rows 0 to 3 only. What follows must not read rows 4 to 7, which is why the column pass is
  // told that it has four inputs.
  i16x8 pairs[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) pairs[i] = zip(columns[i], columns[i + 4]);
  interleave_rows<2>(pairs);
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) rows[i] = pairs[i];
}

template <write Write>
VZR_INLINE void write_row(u8*& dst, isize stride, i16x8 residual) {
  store_and_step(dst, stride, pack_u8(Write == write::add ? add_wide(residual, u8x8::load(dst)) : residual));
}

template <write Write>
VZR_INLINE void write_equal_rows(u8* dst, isize stride, i16x8 residual) {
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) write_row<Write>(dst, stride, residual);
}

// For a block whose coefficients lie in its first 4 or 8 `Rows` and `Columns`.
template <write Write, int Rows, int Columns>
void idct(u8* dst, isize stride, coef_block& block) {
  // A block is stored by columns, so lane r of each vector belongs to row r. The row pass can
  // therefore run on the block as loaded, and one transpose before the column pass is enough.
  vec<i16, Rows> columns[8];
  take_columns<Columns>(columns, block);
  transform<pass::rows, Columns>(columns);

  i16x8 rows[8];
  if constexpr (Rows == 4) {
    transpose_half(rows, columns);
  } else {
    transpose(columns);
    std::copy_n(columns, 8, rows);
  }
  transform<pass::columns, Rows>(rows);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) write_row<Write>(dst, stride, rows[y]);
}

// With nothing below row 0, each column enters its pass with only its first input. The eight
// output rows are then equal, so one is computed and written eight times.
template <write Write, int Columns>
void idct_first_row(u8* dst, isize stride, coef_block& block) {
  i16x4 columns[8];
  take_columns<Columns>(columns, block);
  transform<pass::rows, Columns>(columns);
  i16x8 rows[8];
  transpose_half(rows, columns);
  write_equal_rows<Write>(dst, stride, flat_column_pass(rows[0]));
}

// Each row has only its first input here, so its samples are all equal. One lane per row would do
// for the column pass; four are filled, and zip doubles them to the eight samples of a row.
template <write Write, int Rows>
void idct_first_column(u8* dst, isize stride, coef_block& block) {
  i16x8 columns[8];
  take_columns<1>(columns, block);
  const i16x8 column = flat_row_pass(columns[0]);
  i16x4 rows[8];
  VZR_UNROLL
  for (int y = 0; y < Rows; ++y) rows[y] = i16x4::splat(column.raw[y]);
  transform<pass::columns, Rows>(rows);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) write_row<Write>(dst, stride, zip(rows[y], rows[y]));
}

template <write Write>
void idct_dc(u8* dst, isize stride, coef_block& block) {
  write_equal_rows<Write>(dst, stride, flat_column_pass(flat_row_pass(i16x8::splat(std::exchange(block[0], 0)))));
}

template <write Write>
constexpr idct_kernel kernel_for(u32 extent) {
  // An OR keeps every bit, so a coefficient in row 4 or beyond sets bit 4, and one in column 4 or
  // beyond sets bit 32. Coefficients at indexes 1 and 8 give extent 9, which has neither bit and
  // takes the 4x4 way; index 24 alone lies in row 0 and takes the four-column first-row way.
  const bool tall = extent & coef_index(4, 0), wide = extent & coef_index(0, 4);
  if (extent == extent_dc) return idct_dc<Write>;
  if (!(extent & extent_first_column)) return wide ? idct_first_row<Write, 8> : idct_first_row<Write, 4>;
  if (!(extent & extent_first_row)) return tall ? idct_first_column<Write, 8> : idct_first_column<Write, 4>;
  if (tall) return wide ? idct<Write, 8, 8> : idct<Write, 8, 4>;
  return wide ? idct<Write, 4, 8> : idct<Write, 4, 4>;
}

template <write Write>
constexpr idct_kernels make_kernels() {
  idct_kernels kernels = {};
  for (u32 extent = 0; extent <= extent_full; ++extent) kernels.by_extent[extent] = kernel_for<Write>(extent);
  return kernels;
}

}  // namespace

constinit const idct_kernels idct_put_kernels = make_kernels<write::put>();
constinit const idct_kernels idct_add_kernels = make_kernels<write::add>();

}  // namespace vzr::h263
