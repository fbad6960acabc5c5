// One 8-point pass of the transform is a butterfly, which stays within 16 bits, and then three rotations and a scaling
// by 512, which do not. The rotations of the row pass are linear, so they can wait until the column pass has formed its
// sums: both transposes and both butterflies then work on 16-bit lanes, with the very same result.
#include "h263/kernels/fdct.h"

#include "common/sad.h"

namespace vzr::h263 {
namespace {

using namespace simd;

// 512 * sqrt(2) times the cosine and the sine of an angle.
struct rotation {
  i16 cos, sin;
};
constexpr rotation by_1_16th{710, 141};  // of pi
constexpr rotation by_2_16ths{669, 277};
constexpr rotation by_3_16ths{602, 402};

// The first stage of a pass. Frequencies 0 and 4 are complete; 2 and 6 are a rotation of the even terms.
struct butterfly {
  i16x8 frequency0, frequency4, even_outer, even_inner;
  i16x8 outer, centre, inner_sum, inner_difference;  // the odd frequencies' terms

  VZR_INLINE explicit butterfly(const i16x8 (&x)[8]) {
    const i16x8 s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
    const i16x8 d16 = x[1] - x[6], d25 = x[2] - x[5];
    frequency0 = (s07 + s34) + (s16 + s25);
    frequency4 = (s07 + s34) - (s16 + s25);
    even_outer = s07 - s34;
    even_inner = s16 - s25;
    outer = x[0] - x[7];
    centre = x[3] - x[4];
    inner_sum = d16 + d25;
    inner_difference = d16 - d25;
  }
};

// (v * 181) >> 8
VZR_INLINE i16x8 by_sqrt_half(i16x8 v) { return v + mul_high<181 * 256 - 65536>(v); }
VZR_INLINE i32x8 by_sqrt_half(i32x8 v) { return v * 181 >> 8; }

// Replaces each row by the four pairs of terms that finish_row_pass rotates.
VZR_INLINE void begin_row_pass(i16x8 (&rows)[8]) {
  transpose(rows);
  const butterfly terms(rows);
  const i16x8 sum = by_sqrt_half(terms.inner_sum), difference = by_sqrt_half(terms.inner_difference);
  rows[0] = terms.frequency0;
  rows[1] = terms.frequency4;
  rows[2] = terms.outer + sum;
  rows[3] = terms.centre + difference;
  rows[4] = terms.even_outer;
  rows[5] = terms.even_inner;
  rows[6] = terms.outer - sum;
  rows[7] = terms.centre - difference;
  transpose(rows);
}

// The eight horizontal frequencies, times 512.
VZR_INLINE i32x8 finish_row_pass(i16x8 pairs) {
  constexpr rotation a = by_1_16th, b = by_2_16ths, c = by_3_16ths;
  static constexpr i16 to_0123[] = {512, 0, a.cos, a.sin, b.cos, b.sin, c.cos, -c.sin};
  static constexpr i16 to_4567[] = {0, 512, c.sin, c.cos, b.sin, -b.cos, a.sin, -a.cos};
  return {dot_neighbours(pairs, i16x8::load(to_0123)),
          dot_neighbours(as<i16>(shuffle<0, 3, 2, 1>(as<i32>(pairs))), i16x8::load(to_4567))};
}

// (A * a + B * b) >> 21. The sum needs 33 bits, so it is formed already halved.
template <int A, int B>
VZR_INLINE i16x8 weigh(i32x8 a, i32x8 b) {
  const i32x8 odd_parts = a * (A % 2) + b * (B % 2);
  return shift_pack_i16<16>(a * (A / 2) + b * (B / 2) + (odd_parts >> 1)) >> 4;
}

template <rotation By>
VZR_INLINE void rotate(i16* first, i16* second, i32x8 a, i32x8 b) {
  weigh<By.cos, By.sin>(a, b).store(first);
  weigh<By.sin, -By.cos>(a, b).store(second);
}

}  // namespace

void fdct(i16* coefficients, const u8* source, isize source_stride, const u8* prediction, isize prediction_stride) {
  i16x8 rows[8];
  VZR_UNROLL
  for (int y = 0; y < 8; ++y, source += source_stride, prediction += prediction_stride) {
    rows[y] = sub_wide(u8x8::load(source), u8x8::load(prediction));
  }
  begin_row_pass(rows);

  const butterfly terms(rows);
  const auto row = [=](int frequency) { return coefficients + 8 * frequency; };
  shift_pack_i16<12>(finish_row_pass(terms.frequency0)).store(row(0));
  shift_pack_i16<12>(finish_row_pass(terms.frequency4)).store(row(4));
  rotate<by_2_16ths>(row(2), row(6), finish_row_pass(terms.even_outer), finish_row_pass(terms.even_inner));

  const i32x8 outer = finish_row_pass(terms.outer), sum = by_sqrt_half(finish_row_pass(terms.inner_sum));
  const i32x8 centre = finish_row_pass(terms.centre),
              difference = by_sqrt_half(finish_row_pass(terms.inner_difference));
  rotate<by_1_16th>(row(1), row(7), outer + sum, centre + difference);
  rotate<by_3_16ths>(row(3), row(5), outer - sum, difference - centre);
}

int mb_variance(const u8* source, isize stride) {
  u8 level[16] = {};
  u8x16::splat(sad<16>(source, stride, level, 0) >> 8).store(level);
  return sad<16>(source, stride, level, 0);
}

}  // namespace vzr::h263
