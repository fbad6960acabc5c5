#include "h263/kernels/deblock.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

// H.263 J.3 for the samples s[0] s[1] | s[2] s[3]. Its divisions truncate toward zero, so they are done on magnitudes,
// which also fit bytes.
VZR_INLINE void filter(u8x16 (&s)[4], int strength) {
  const i16x16 step = sub_wide(s[0], s[3]) + (sub_wide(s[2], s[1]) << 2);
  const u8x16 d = shift_pack_u8<3>(abs(step));
  const u8x16 d1 = min(d, sub_sat(u8x16::splat(2 * strength), d));
  const u8x16 lower_first = d1 & as<u8>(lt(pack_i8(step), i8x16::zero()));
  const u8x16 raise_first = d1 - lower_first;
  s[1] = sub_sat(add_sat(s[1], raise_first), lower_first);
  s[2] = add_sat(sub_sat(s[2], raise_first), lower_first);

  const u8x16 d2 = negate_where(lt(s[0], s[3]), min(abs_diff(s[0], s[3]) >> 2, d1 >> 1));
  s[0] -= d2;
  s[3] += d2;
}

}  // namespace

void filt_hor(u8* first, u8* second, isize stride, int strength) {
  u8x16 s[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i)
    s[i] = combine(u8x8::load(first + (i - 2) * stride), u8x8::load(second + (i - 2) * stride));
  filter(s, strength);
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) {
    low(s[i]).store(first + (i - 2) * stride);
    high(s[i]).store(second + (i - 2) * stride);
  }
}

void filt_ver(u8* first, u8* second, isize stride, int strength) {
  u8x16 columns[8];
  load_columns(columns, first - 2, second - 2, stride);
  u8x16 s[4] = {columns[0], columns[1], columns[2], columns[3]};
  filter(s, strength);
  store_columns(first - 2, second - 2, stride, s);
}

}  // namespace vzr::h263
