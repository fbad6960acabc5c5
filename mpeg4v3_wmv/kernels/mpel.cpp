/*
 * Predicts 16x16 luma blocks at half and quarter sample positions, one row of sixteen samples to a
 * vector. The vertical position picks the loop and the horizontal one its `Quarters` argument, so
 * the choice of filter is made at compile time and the table holds the finished kernels. The
 * horizontal filter loads its four taps anew for a row, while the vertical one carries earlier
 * rows along.
 */
#include "mpeg4v3_wmv/kernels/mpel.h"

#include "common/simd/simd.h"

namespace vzr::wmv {
namespace {

using namespace simd;

// Half samples are rounded but not clipped: only a kernel's result is.
VZR_INLINE i16x16 half_sample(u8x16 a, u8x16 b, u8x16 c, u8x16 d) {
  // The weighted sum lies between -510 and 4590, which 16 bits hold. Samples 0, 255, 255, 0 give
  // (4590 + 8) >> 4 = 287, so callers must narrow with saturation.
  return round_shift<4>(dot2_add<9, -1>(dot2<-1, 9>(a, b), c, d));
}
VZR_INLINE i16x16 half_sample(i16x16 a, i16x16 b, i16x16 c, i16x16 d) { return round_shift<4>((b + c) * 9 - (a + d)); }

VZR_INLINE i16x16 horizontal_half(const u8* ref) {
  return half_sample(u8x16::load(ref - 1), u8x16::load(ref), u8x16::load(ref + 1), u8x16::load(ref + 2));
}

// The vertical filter, sliding down the rows that `Source` makes of the reference.
template <auto Source>
class vertical_halves {
 public:
  VZR_INLINE vertical_halves(const u8* ref, isize stride)
      : rows_{Source(ref - stride), Source(ref), Source(ref + stride)}, newest_(ref + stride), stride_(stride) {}

  // Returns the half row below the current one and moves down by a row. It loads just the row two
  // below, so calls must follow the output rows in order.
  VZR_INLINE i16x16 next() {
    const row oldest = rows_[0];
    rows_[0] = rows_[1];
    rows_[1] = rows_[2];
    rows_[2] = Source(newest_ += stride_);
    return half_sample(oldest, rows_[0], rows_[1], rows_[2]);
  }

 private:
  using row = decltype(Source(nullptr));
  row rows_[3];
  const u8* newest_;
  isize stride_;
};

// A quarter position averages the half position with the nearer whole column.
template <int Quarters>
void mc_mpel_whole_row(u8* dst, isize dst_stride, const u8* ref, isize ref_stride) {
#pragma GCC unroll 4
  for (int y = 0; y < 16; ++y, dst += dst_stride, ref += ref_stride) {
    if constexpr (Quarters == 0) {
      u8x16::load(ref).store(dst);
    } else if constexpr (Quarters == 2) {
      pack_u8(horizontal_half(ref)).store(dst);
    } else {
      // The division picks the nearer column: 1 / 2 is 0 and 3 / 2 is 1.
      round_pack_u8<1>(add_wide(horizontal_half(ref), u8x16::load(ref + Quarters / 2))).store(dst);
    }
  }
}

template <int Quarters>
void mc_mpel_half_row(u8* dst, isize dst_stride, const u8* ref, isize ref_stride) {
  vertical_halves<u8x16::load> whole_column(ref + Quarters / 2, ref_stride);
  // Filters rows that are already horizontal half samples, still unclipped, for the centre
  // position.
  vertical_halves<horizontal_half> half_column(ref, ref_stride);
#pragma GCC unroll 4
  for (int y = 0; y < 16; ++y, dst += dst_stride) {
    if constexpr (Quarters == 0) {
      pack_u8(whole_column.next()).store(dst);
    } else if constexpr (Quarters == 2) {
      pack_u8(half_column.next()).store(dst);
    } else {
      round_pack_u8<1>(whole_column.next() + half_column.next()).store(dst);
    }
  }
}

}  // namespace

constinit const mpel_kernel mc_mpel16x16[2][4] = {
    {mc_mpel_whole_row<0>, mc_mpel_whole_row<1>, mc_mpel_whole_row<2>, mc_mpel_whole_row<3>},
    {mc_mpel_half_row<0>, mc_mpel_half_row<1>, mc_mpel_half_row<2>, mc_mpel_half_row<3>},
};

}  // namespace vzr::wmv
