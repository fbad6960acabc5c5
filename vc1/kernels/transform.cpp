/*
 * Turns coefficients into residuals with inverse transforms of 8 x 8, 8 x 4, 4 x 8 and 4 x 4. All
 * full transforms go through transform_2d, which makes a horizontal pass, transposes and makes a
 * vertical pass; a block with nothing but a DC takes a shortcut to a constant. The itrans_add
 * functions add their result to the picture at once, while the intra ones store it, so that it can
 * still be changed before put_residual writes it out.
 */
#include "vc1/kernels/transform.h"

#include "common/simd/simd.h"

namespace vzr::vc1 {
namespace {

using namespace simd;

constexpr int first_shift = 3;
constexpr int second_shift = 7;

// The sums need more than 16 bits; each result keeps its low 16.
template <int Shift, int N>
VZR_INLINE void transform_1d(vec<i16, N> (&v)[4]) {
  // Outputs 0 and 3 share the same two sums and differ only in the sign of the odd part, and so do
  // 1 and 2.
  const vec<i32, N> even0 = dot2<17, 17>(v[0], v[2]), even1 = dot2<17, -17>(v[0], v[2]);
  const vec<i32, N> odd0 = dot2<22, 10>(v[1], v[3]), odd1 = dot2<10, -22>(v[1], v[3]);
  v[0] = round_truncate_i16<Shift>(even0 + odd0);
  v[1] = round_truncate_i16<Shift>(even1 + odd1);
  v[2] = round_truncate_i16<Shift>(even1 - odd1);
  v[3] = round_truncate_i16<Shift>(even0 - odd0);
}

template <int Shift, int N>
VZR_INLINE void transform_1d(vec<i16, N> (&v)[8]) {
  const vec<i32, N> sum = dot2<12, 12>(v[0], v[4]), difference = dot2<12, -12>(v[0], v[4]);
  const vec<i32, N> outer = dot2<16, 6>(v[2], v[6]), inner = dot2<6, -16>(v[2], v[6]);
  // As in the short transform, output i and output 7 - i are the sum and the difference of one
  // even and one odd part, so four of each are enough.
  const vec<i32, N> even[4] = {sum + outer, difference + inner, difference - inner, sum - outer};
  const vec<i32, N> odd[4] = {
      dot2_add<9, 4>(dot2<16, 15>(v[1], v[3]), v[5], v[7]),
      dot2_add<-16, -9>(dot2<15, -4>(v[1], v[3]), v[5], v[7]),
      dot2_add<4, 15>(dot2<9, -16>(v[1], v[3]), v[5], v[7]),
      dot2_add<15, -16>(dot2<4, -9>(v[1], v[3]), v[5], v[7]),
  };
  // The second stage rounds the lower four rows one step higher.
  constexpr int lower_rounding = Shift == second_shift;
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) {
    v[i] = round_truncate_i16<Shift>(even[i] + odd[i]);
    v[7 - i] = round_truncate_i16<Shift>(even[i] - odd[i] + lower_rounding);
  }
}

template <int W, int H>
VZR_INLINE void transform_2d(vec<i16, W> (&rows)[H], vec<i16, H> (&columns)[W]) {
  // Each vector is a column, so combining them transforms along the rows, with all H rows side by
  // side in the lanes.
  transform_1d<first_shift>(columns);

  i16x8 whole[W * H / 8];
  VZR_UNROLL
  for (int i = 0; i < W * H / 8; ++i) {
    if constexpr (H == 8) {
      whole[i] = columns[i];
    } else {
      // Columns of four are joined in pairs, so that the interleaving below works on full
      // registers for every shape.
      whole[i] = combine(columns[2 * i], columns[2 * i + 1]);
    }
  }
  // Goes from column order to row order: the value at x * H + y moves to y * W + x.
  interleave_rows<floor_log2(W)>(whole);
  VZR_UNROLL
  for (int y = 0; y < H; ++y) {
    if constexpr (W == 8) {
      rows[y] = whole[y];
    } else {
      rows[y] = y % 2 ? high(whole[y / 2]) : low(whole[y / 2]);
    }
  }

  transform_1d<second_shift>(rows);
}

// What the transform makes of a lone DC. Its products are multiples of 4, which the uneven rounding cannot move.
template <int W, int H>
VZR_INLINE i16x8 flat_residual(int dc) {
  // Follows the two passes, with the same truncation to 16 bits between them. For 8 x 8 and a DC
  // of 16, the first gives (192 + 4) >> 3 = 24 and the second (288 + 64) >> 7 = 2.
  dc = static_cast<i16>(((W == 8 ? 12 : 17) * dc + 4) >> first_shift);
  return i16x8::splat(static_cast<i16>(((H == 8 ? 12 : 17) * dc + 64) >> second_shift));
}

// Eight residuals: one row, or two of width 4.
template <int W>
VZR_INLINE void add_residual(u8* dst, isize stride, i16x8 residual) {
  store_rows<W, 8 / W>(dst, stride, pack_u8(add_wide(residual, load_rows<W, 8 / W>(dst, stride))));
}

}  // namespace

template <int W, int H>
void itrans_add(u8* dst, isize stride, const i16* coefficients) {
  vec<i16, H> columns[W];
  // The coefficients are stored column by column, H to a column, while the residuals come out row
  // by row.
  VZR_UNROLL
  for (int x = 0; x < W; ++x) columns[x] = vec<i16, H>::load(coefficients + x * H);
  vec<i16, W> rows[H];
  transform_2d(rows, columns);
  VZR_UNROLL
  for (int y = 0; y < H; y += 8 / W) {
    if constexpr (W == 8) {
      add_residual<W>(dst + y * stride, stride, rows[y]);
    } else {
      add_residual<W>(dst + y * stride, stride, combine(rows[y], rows[y + 1]));
    }
  }
}

template <int W, int H>
void itrans_add_dc(u8* dst, isize stride, int dc) {
  const i16x8 residual = flat_residual<W, H>(dc);
  VZR_UNROLL
  for (int y = 0; y < H; y += 8 / W) add_residual<W>(dst + y * stride, stride, residual);
}

template void itrans_add<8, 8>(u8*, isize, const i16*);
template void itrans_add<8, 4>(u8*, isize, const i16*);
template void itrans_add<4, 8>(u8*, isize, const i16*);
template void itrans_add<4, 4>(u8*, isize, const i16*);
template void itrans_add_dc<8, 8>(u8*, isize, int);
template void itrans_add_dc<8, 4>(u8*, isize, int);
template void itrans_add_dc<4, 8>(u8*, isize, int);
template void itrans_add_dc<4, 4>(u8*, isize, int);

void itrans_intra(i16* residual, const i16* levels, dequantizer ac) {
  i16x8 columns[8];
  VZR_UNROLL
  for (int x = 0; x < 8; ++x) {
    const i16x8 product = i16x8::load(levels + 8 * x) * ac.step;  // its sign decides, also where it wraps
    // The clamp gives the sign, so the offset moves a level away from zero when positive and
    // leaves a zero at zero. With step 10 and offset 5, a level of -3 becomes -35.
    columns[x] = product + clamp(product, i16x8::splat(-1), i16x8::splat(1)) * ac.offset;
  }
  // The DC is put back as it came, without step or offset, so it must arrive already scaled.
  columns[0] = with_lane<0>(columns[0], levels[0]);
  i16x8 rows[8];
  transform_2d(rows, columns);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) rows[y].store(residual + 8 * y);
}

void itrans_intra_dc(i16* residual, int dc) {
  // All rows are alike, so one vector is stored eight times.
  const i16x8 row = flat_residual<8, 8>(dc);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) row.store(residual + 8 * y);
}

void put_residual(u8* dst, isize stride, const i16* residual, int bias) {
  // The bias goes on before the pack, which clamps the sum to 0 to 255.
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) pack_u8(i16x8::load(residual + 8 * y) + bias).store(dst + y * stride);
}

}  // namespace vzr::vc1
