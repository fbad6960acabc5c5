/*
 * Adds the inverse transforms of an 8x8 area split into two 8x4 or two 4x8 blocks to the picture.
 * One direction uses the shared 8-point pass, the other a pair of 4-point transforms, with a
 * transposition between.
 */
#include "mpeg4v3_wmv/kernels/idct.h"

#include "h263/kernels/idct_pass.h"

namespace vzr::wmv {
namespace {

using namespace h263::chen_wang;

// 2048 * cos(k * pi / 8).
constexpr int c1 = 1892, c2 = 1448, c3 = 784;

// The 4-point transform of c[0..3] and of c[4..7], in each lane.
template <int Shift>
VZR_INLINE void transform_halves(i16x8 (&c)[8]) {
  VZR_UNROLL
  for (int half = 0; half < 8; half += 4) {
    i16x8* const z = c + half;
    // Rounding enters through the even half alone, and so reaches each sum and difference exactly
    // once.
    const i32x8 rounding = i32x8::splat(1 << (Shift - 1));
    const i32x8 even[2] = {dot2_add<c2, c2>(rounding, z[0], z[2]), dot2_add<c2, -c2>(rounding, z[0], z[2])};
    const i32x8 odd[2] = {dot2<c1, c3>(z[1], z[3]), dot2<c3, -c1>(z[1], z[3])};
    VZR_UNROLL
    for (int i = 0; i < 2; ++i) {
      // With Shift 7, a lone 64 becomes (64 * 1448 + 64) >> 7 = 724.
      z[i] = shift_truncate_i16<Shift>(even[i] + odd[i]);
      z[3 - i] = shift_truncate_i16<Shift>(even[i] - odd[i]);
    }
  }
}

template <auto RowPass, auto ColumnPass>
VZR_INLINE void idct_add(u8* dst, isize stride, const h263::coef_block& block) {
  i16x8 lines[8];
  // A vector holds one column, so the row pass works across vectors.
  VZR_UNROLL
  for (int x = 0; x < 8; ++x) lines[x] = i16x8::load(block.at + h263::coef_index(0, x));
  RowPass(lines);
  transpose(lines);
  ColumnPass(lines);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y, dst += stride) pack_u8(add_wide(lines[y], u8x8::load(dst))).store(dst);
}

}  // namespace

void idct8x4_add(u8* dst, isize stride, const h263::coef_block& block) {
  // Splitting the column pass stacks the two blocks.
  idct_add<transform<pass::rows, 8, 8>, transform_halves<16>>(dst, stride, block);
}

void idct4x8_add(u8* dst, isize stride, const h263::coef_block& block) {
  // Splitting the row pass sets them side by side.
  idct_add<transform_halves<7>, transform<pass::columns, 8, 8>>(dst, stride, block);
}

}  // namespace vzr::wmv
