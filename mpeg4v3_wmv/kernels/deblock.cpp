#include "mpeg4v3_wmv/kernels/deblock.h"

#include "common/simd/simd.h"

namespace vzr::wmv {
namespace {

using namespace simd;

// How sharply four samples in a line step between the middle two. Saturating is harmless: only values below the
// quantiser count.
VZR_INLINE i8x16 step_across(const u8x16* s) {
  return round_pack_i8<3>(dot2_add<5, -2>(dot2<2, -5>(s[0], s[1]), s[2], s[3]));
}

// What the sample before the edge loses and the one after it gains, modulo 256, for 16 lines of s[0..3] | s[4..7].
VZR_INLINE u8x16 correction(const u8x16* s, u8x16 quantiser) {
  const i8x16 step = step_across(s + 2);
  const u8x16 size = as<u8>(abs(step));
  const u8x16 excess = sub_sat(size, min(as<u8>(abs(step_across(s))), as<u8>(abs(step_across(s + 4)))));
  const u8x16 five_eighths = avg_down(excess, excess >> 2);

  // The two samples only move towards each other, and at most until they meet.
  const u8x16 falls = as<u8>(lt(step, i8x16::zero()));
  const u8x16 gap = select(falls, sub_sat(s[3], s[4]), sub_sat(s[4], s[3]));
  const u8x16 amount = and_not(min(five_eighths, gap >> 1), ge(size, quantiser));
  return falls - (amount ^ falls);
}

VZR_INLINE void filter(u8x16* s, u8x16 quantiser) {
  const u8x16 amount = correction(s, quantiser);
  s[3] -= amount;
  s[4] += amount;
}

// (a * s[2] + 3 * own + b * s[7] + 4) >> 3
template <int A, int B>
VZR_INLINE u8x16 smoothed(const u8x16 (&s)[10], u8x16 own) {
  return round_pack_u8<3>(mla_wide(dot2<A, B>(s[2], s[7]), own, u8x16::splat(3)));
}

// Lines of s[0..4] | s[5..9] that are nearly level are smoothed; the others get the loop filter.
VZR_INLINE void x8_filter(u8x16 (&s)[10], int quantiser) {
  u8x16 level_pairs = u8x16::zero(), lowest = s[1], highest = s[1];
  VZR_UNROLL
  for (int i = 0; i < 9; ++i) level_pairs -= le(abs_diff(s[i], s[i + 1]), u8x16::splat((quantiser + 10) >> 3));
  VZR_UNROLL
  for (int i = 2; i < 9; ++i) lowest = min(lowest, s[i]), highest = max(highest, s[i]);
  const u8x16 level = ge(level_pairs, u8x16::splat(6)) & lt(highest - lowest, u8x16::splat(2 * quantiser));

  const u8x16 smooth[4] = {smoothed<4, 1>(s, s[3]), smoothed<3, 2>(s, s[4]), smoothed<2, 3>(s, s[5]),
                           smoothed<1, 4>(s, s[6])};
  filter(s + 1, u8x16::splat(quantiser));
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) s[3 + i] = select(level, smooth[i], s[3 + i]);
}

}  // namespace

void df_hor_luma(u8* samples, isize stride, int mbs, int quantiser) {
  for (; mbs > 0; --mbs, samples += 16) {
    u8x16 s[8];
    VZR_UNROLL
    for (int i = 0; i < 8; ++i) s[i] = u8x16::load(samples + (i - 4) * stride);
    filter(s, u8x16::splat(quantiser));
    s[3].store(samples - stride);
    s[4].store(samples);
  }
}

void df_hor_chroma(u8* u, u8* v, isize stride, int mbs, int quantiser) {
  df_hor_luma(u, stride, mbs / 2, quantiser);
  df_hor_luma(v, stride, mbs / 2, quantiser);
  if (mbs % 2 == 0) return;

  u8* const last = u + 8 * (mbs - 1);
  u8x16 s[8];
  VZR_UNROLL
  for (int i = 0; i < 8; ++i) s[i] = load_rows<8, 2>(last + (i - 4) * stride, v - u);
  filter(s, u8x16::splat(quantiser));
  store_rows<8, 2>(last - stride, v - u, s[3]);
  store_rows<8, 2>(last, v - u, s[4]);
}

void df_ver(u8* upper, u8* lower, isize stride, int edges, int quantiser) {
  for (; edges > 0; --edges, upper += 8, lower += 8) {
    u8x16 s[8];
    load_columns(s, upper - 4, lower - 4, stride);
    filter(s, u8x16::splat(quantiser));
    const u8x16 changed[2] = {s[3], s[4]};
    store_columns(upper - 1, lower - 1, stride, changed);
  }
}

void x8_df_hor(u8* block, isize stride, int quantiser) {
  u8x16 s[10];
  VZR_UNROLL
  for (int i = 0; i < 10; ++i) s[i] = combine(u8x8::load(block + (i - 5) * stride), u8x8::zero());
  x8_filter(s, quantiser);
  VZR_UNROLL
  for (int i = 3; i < 7; ++i) low(s[i]).store(block + (i - 5) * stride);
}

void x8_df_ver(u8* block, isize stride, int quantiser) {
  // The upper lanes hold the columns two further right, which yields the last two.
  u8x16 c[8];
  load_columns(c, block - 5, block - 3, stride);
  u8x16 s[10] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], extract<8>(c[6], c[6]), extract<8>(c[7], c[7])};
  x8_filter(s, quantiser);
  const u16x8 before = as<u16>(zip_lo(s[3], s[4])), after = as<u16>(zip_lo(s[5], s[6]));
  store_rows<4, 4>(block - 2, stride, as<u8>(zip_lo(before, after)));
  store_rows<4, 4>(block - 2 + 4 * stride, stride, as<u8>(zip_hi(before, after)));
}

}  // namespace vzr::wmv
