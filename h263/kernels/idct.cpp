// The short ways only leave out terms that are zero.
#include "h263/kernels/idct.h"

#include "h263/kernels/idct_pass.h"

namespace vzr::h263 {
namespace {

using namespace chen_wang;

enum class write { put, add };

template <write Write>
VZR_INLINE void write_row(u8* dst, i16x8 residual) {
  pack_u8(Write == write::add ? add_wide(residual, u8x8::load(dst)) : residual).store(dst);
}

// Eight columns of four as four rows of eight.
VZR_INLINE void transpose_half(i16x8 (&rows)[8], const i16x4 (&columns)[8]) {
  i16x8 pairs[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i)
    pairs[i] = zip_lo(combine(columns[i], columns[i]), combine(columns[i + 4], columns[i + 4]));
  interleave_rows<2>(pairs);
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) rows[i] = pairs[i];
}

// For a block whose coefficients lie in its first 4 or 8 `Rows` and `Columns`.
template <write Write, int Rows, int Columns>
void idct(u8* dst, isize stride, coef_block& block) {
  vec<i16, Rows> columns[8];
  VZR_UNROLL
  for (int x = 0; x < Columns; ++x) columns[x] = vec<i16, Rows>::load(&block[coef_index(0, x)]);
  VZR_UNROLL
  for (int x = 0; x < Columns; ++x) i16x8::zero().store(&block[coef_index(0, x)]);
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
  for (int y = 0; y < 8; ++y) write_row<Write>(dst + y * stride, rows[y]);
}

template <write Write>
void idct_dc(u8* dst, isize stride, coef_block& block) {
  const i16x8 residual = i16x8::splat((static_cast<i16>(8 * block[0]) + 32) >> 6);
  block[0] = 0;
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) write_row<Write>(dst + y * stride, residual);
}

template <write Write>
constexpr idct_kernels make_kernels() {
  idct_kernels kernels = {};
  for (u32 extent = 0; extent <= extent_full; ++extent) {
    const bool tall = extent & coef_index(4, 0), wide = extent & coef_index(0, 4);
    kernels.by_extent[extent] = extent == extent_dc ? idct_dc<Write>
                                : tall              ? (wide ? idct<Write, 8, 8> : idct<Write, 8, 4>)
                                                    : (wide ? idct<Write, 4, 8> : idct<Write, 4, 4>);
  }
  return kernels;
}

}  // namespace

constinit const idct_kernels idct_put_kernels = make_kernels<write::put>();
constinit const idct_kernels idct_add_kernels = make_kernels<write::add>();

}  // namespace vzr::h263
