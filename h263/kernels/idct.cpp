// The Chen-Wang factorisation in 32 bits. Encoders and decoders must agree to the bit, so every rounding below is
// fixed; the short ways only leave out terms that are zero.
#include "h263/kernels/idct.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

// 2048 * sqrt(2) * cos(k * pi / 16), and 256 / sqrt(2).
constexpr int w1 = 2841, w2 = 2676, w3 = 2408, w4 = 2048, w5 = 1609, w6 = 1108, w7 = 565;
constexpr int half_sqrt2 = 181;

enum class pass { rows, columns };
enum class write { put, add };

// c[I] * A + c[J] * B, where only the first `Inputs` of c may be nonzero. The column pass drops three bits of it.
template <pass Pass, int Inputs, int I, int A, int J, int B, int N>
VZR_INLINE vec<i32, N> rotate(const vec<i16, N> (&c)[8]) {
  static_assert(I < 4 && J >= 4);
  vec<i32, N> sum;
  if constexpr (Inputs > J) {
    sum = dot2<A, B>(c[I], c[J]);
  } else {
    sum = mul_wide(c[I], vec<i16, N>::splat(A));
  }
  return Pass == pass::columns ? round_shift<3>(sum) : sum;
}

// One pass over N lines, one to a lane, in place.
template <pass Pass, int Inputs, int N>
VZR_INLINE void transform(vec<i16, N> (&c)[8]) {
  using wide = vec<i32, N>;
  const wide a = rotate<Pass, Inputs, 1, w1, 7, w7>(c), b = rotate<Pass, Inputs, 1, w7, 7, -w1>(c);
  const wide d = rotate<Pass, Inputs, 3, w3, 5, w5>(c), e = rotate<Pass, Inputs, 3, -w5, 5, w3>(c);
  const wide odd[4] = {a + d, round_shift<8>((a - d + (b - e)) * half_sqrt2),
                       round_shift<8>((a - d - (b - e)) * half_sqrt2), b + e};

  constexpr int scale = Pass == pass::rows ? w4 : w4 / 8;
  wide s = rotate<pass::rows, Inputs, 0, scale, 4, scale>(c), t = rotate<pass::rows, Inputs, 0, scale, 4, -scale>(c);
  if constexpr (Pass == pass::rows) s += 128, t += 128;
  const wide g = rotate<Pass, Inputs, 2, w2, 6, w6>(c), f = rotate<Pass, Inputs, 2, w6, 6, -w2>(c);
  const wide even[4] = {s + g, t + f, t - f, s - g};

  // Only the row pass can leave 16 bits.
  const auto narrow = [](wide v) { return Pass == pass::rows ? shift_truncate_i16<8>(v) : round_pack_i16<14>(v); };
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) {
    c[i] = narrow(even[i] + odd[i]);
    c[7 - i] = narrow(even[i] - odd[i]);
  }
}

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
