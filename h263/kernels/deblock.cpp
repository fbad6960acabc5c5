#include "h263/kernels/deblock.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

// H.263 J.3 for the samples s[0] s[1] | s[2] s[3]. Its divisions truncate toward zero, so they are done on magnitudes,
// which also fit bytes.
VZR_INLINE void filter(u8x16 (&s)[4], int strength) {
  const i16x16 step = dot2_add<4, -4>(sub_wide(s[0], s[3]), s[2], s[1]);
  const u8x16 d = shift_pack_u8<3>(abs(step));
  const u8x16 d1 = min(d, sub_sat(u8x16::splat(2 * strength), d));
  const u8x16 down = d1 & as<u8>(lt(pack_i8(step), i8x16::zero())), up = d1 - down;
  s[1] = sub_sat(add_sat(s[1], up), down);
  s[2] = add_sat(sub_sat(s[2], up), down);

  const u8x16 d2 = negate_where(lt(s[0], s[3]), min(abs_diff(s[0], s[3]) >> 2, d1 >> 1));
  s[0] -= d2;
  s[3] += d2;
}

}  // namespace

void filt_hor_luma(u8* y, isize stride, int strength) {
  u8* const top = y - 2 * stride;
  u8x16 s[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) s[i] = u8x16::load(top + i * stride);
  filter(s, strength);
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) s[i].store(top + i * stride);
}

void filt_hor_chroma(u8* cb, u8* cr, isize stride, int strength) {
  cb -= 2 * stride;
  cr -= 2 * stride;
  u8x16 s[4];
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) s[i] = combine(u8x8::load(cb + i * stride), u8x8::load(cr + i * stride));
  filter(s, strength);
  VZR_UNROLL
  for (const u8x16 row : s) {
    store_lane_and_step<0>(cb, stride, as<u64>(row));
    store_lane_and_step<1>(cr, stride, as<u64>(row));
  }
}

// Loading 8 columns takes fewer instructions than loading 4.
void filt_ver_chroma(u8* cb, u8* cr, isize stride, int strength) {
  u8x16 columns[8];
  load_columns(columns, cb - 2, cr - 2, stride);
  u8x16 s[4] = {columns[0], columns[1], columns[2], columns[3]};
  filter(s, strength);
  store_columns(cb - 2, cr - 2, stride, s);
}

}  // namespace vzr::h263
