#include "vc1/kernels/deblock.h"

#include "common/simd/simd.h"

namespace vzr::vc1 {
namespace {

using namespace simd;

// (2 (a - d) - 5 (b - c) + 4) >> 3. Saturation loses nothing: only values below PQUANT lead to filtering.
VZR_INLINE i8x16 activity(u8x16 a, u8x16 b, u8x16 c, u8x16 d) {
  return round_pack_i8<3>(dot2_add<5, -2>(dot2<2, -5>(a, b), c, d));
}

// The third line of a segment decides for all four: these are the third lines of the chosen segments.
constexpr auto deciding_lanes = [] {
  struct {
    u32 of[16][4];
  } lanes{};
  for (int segments = 0; segments < 16; ++segments) {
    for (int i = 0; i < 4; ++i) lanes.of[segments][i] = segments >> (3 - i) & 1 ? 0xFF0000 : 0;
  }
  return lanes;
}();

// p[3] and p[4] lie beside the edge, one line to a lane. False when nothing changes.
VZR_INLINE bool filter(u8x16 (&p)[8], u32 segments, int pquant) {
  const u8x16 zero = u8x16::zero();
  const i8x16 a0 = activity(p[2], p[3], p[4], p[5]);
  const u8x16 step = abs_diff(p[3], p[4]);
  const u8x16 limit = step >> 1;
  // |a0|, or 0 in a line that is left alone.
  u8x16 size = as<u8>(abs(a0));
  size = and_not(size & lt(size, u8x16::splat(static_cast<u8>(pquant))), eq(limit, zero));
  const u8x16 deciding = as<u8>(u32x4::load(deciding_lanes.of[segments]));
  if (!any(size & deciding)) return false;

  const u8x16 a1 = as<u8>(abs(activity(p[0], p[1], p[2], p[3])));
  const u8x16 a2 = as<u8>(abs(activity(p[4], p[5], p[6], p[7])));
  const u8x16 excess = sub_sat(size, min(a1, a2));
  const u8x16 idle = as<u8>(eq(as<u32>(excess & deciding), u32x4::zero()));

  // The correction of 5/8 of the excess counts only when it brings the two samples closer.
  const u8x16 rising = ge(p[4], p[3]);
  const u8x16 closer = rising ^ as<u8>(lt(a0, i8x16::zero()));
  const u8x16 amount = and_not(min(avg_down(excess, excess >> 2), limit) & closer, idle);
  const u8x16 correction = negate_where(rising, amount);
  p[3] -= correction;
  p[4] += correction;
  return true;
}

}  // namespace

void df_hor16(u8* first, isize stride, u32 segments, int pquant) {
  u8x16 p[8];
  VZR_UNROLL
  for (int i = 0; i < 8; ++i) p[i] = u8x16::load(first + (i - 4) * stride);
  if (!filter(p, segments, pquant)) return;
  p[3].store(first - stride);
  p[4].store(first);
}

void df_hor(u8* first, u8* second, isize stride, u32 segments, int pquant) {
  u8x16 p[8];
  VZR_UNROLL
  for (int i = 0; i < 8; ++i)
    p[i] = combine(u8x8::load(first + (i - 4) * stride), u8x8::load(second + (i - 4) * stride));
  if (!filter(p, segments, pquant)) return;
  store_rows<8, 2>(first - stride, second - first, p[3]);
  store_rows<8, 2>(first, second - first, p[4]);
}

void df_ver(u8* first, u8* second, isize stride, u32 segments, int pquant) {
  u8x16 p[8];
  load_columns(p, first - 4, second - 4, stride);
  if (filter(p, segments, pquant)) store_columns<2>(first - 1, second - 1, stride, {p[3], p[4]});
}

}  // namespace vzr::vc1
