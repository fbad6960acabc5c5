/*
 * Applies H.264 weighted prediction to a block in place, from one prediction or from two. The
 * public functions choose a formula and pass it as a lambda to weigh_block, which turns the width
 * into a template argument for weigh_rows, and that walks the rows. Plain interpolation between
 * two pictures has a short path; other weight pairs take the wide sum.
 */
#include "common/simd/simd.h"
#include "h264/kernels/mc.h"

namespace vzr::h264 {
namespace {

using namespace simd;

// Replaces each vector of samples of `dst` by `weigh` of it and of the same samples of `other`.
template <int Width, class Weigh>
VZR_INLINE void weigh_rows(u8* dst, isize stride, const u8* other, isize other_stride, int height, Weigh weigh) {
  // At least one whole group is done, so `height` has to be a positive multiple of it: 6 rows at
  // width 8 would write 8.
  constexpr int group = Width >= 8 ? 4 : 2;
  do {
    if constexpr (Width >= 8) {
      VZR_UNROLL
      for (int y = 0; y < group; ++y) {
        store_and_step(dst, stride, weigh(vec<u8, Width>::load(dst), load_and_step<Width>(other, other_stride)));
      }
    } else {
      // Both blocks are read before the stores, so `other` may be `dst` itself.
      const u8x8 rows = weigh(load_rows<Width, 2>(dst, stride), load_rows<Width, 2>(other, other_stride));
      store_lane_and_step<0>(dst, stride, as<narrow_row<Width>>(rows));
      store_lane_and_step<1>(dst, stride, as<narrow_row<Width>>(rows));
      other += 2 * other_stride;
    }
  } while ((height -= group) > 0);
}

template <class Weigh>
VZR_INLINE void weigh_block(u8* dst, isize stride, const u8* other, isize other_stride, int width, int height,
                            Weigh weigh) {
  if (width == 8) return weigh_rows<8>(dst, stride, other, other_stride, height, weigh);
  if (width == 16) return weigh_rows<16>(dst, stride, other, other_stride, height, weigh);
  if (width == 4) return weigh_rows<4>(dst, stride, other, other_stride, height, weigh);
  // Any other width is treated as 2.
  weigh_rows<2>(dst, stride, other, other_stride, height, weigh);
}

// The formula as it stands, whose sum needs more than 16 bits.
VZR_NOINLINE void weight_block_bi_wide(u8* dst, isize stride, const u8* other, isize other_stride, int width,
                                       int height, bi_weights weights) {
  const i16x8 weight0 = i16x8::splat(weights.weight0), weight1 = i16x8::splat(weights.weight1);
  // Offset and rounding half in one term ahead of the shift: log_denominator 5 and offset 3 give 7
  // * 32 = 224, which is 3.5 * 64.
  i32x8 bias = i32x8::splat((2 * weights.offset + 1) * (1 << weights.log_denominator));
  const int shift = weights.log_denominator + 1;
  const auto weigh = [&](i16x8 a, i16x8 b) VZR_INLINE_LAMBDA {
    return pack_i16(mla_wide(mla_wide(bias, a, weight0), b, weight1) >> shift);
  };
  weigh_block(dst, stride, other, other_stride, width, height, [&](auto a, auto b) VZR_INLINE_LAMBDA {
    if constexpr (decltype(a)::lanes == 16) {
      return pack_u8(i16x16{weigh(widen(a).lo, widen(b).lo), weigh(widen(a).hi, widen(b).hi)});
    } else {
      return pack_u8(weigh(widen(a), widen(b)));
    }
  });
}

}  // namespace

void weight_block(u8* dst, isize stride, int width, int height, int log_denominator, int weight, int offset) {
  // mul_q15 is the rounding shift. Both factors are negated, since 16 bits hold -32768 but not 32768.
  const i16 scale = -(1 << (15 - log_denominator));
  weigh_block(dst, stride, dst, stride, width, height, [&](auto samples, auto) VZR_INLINE_LAMBDA {
    using wide = decltype(widen(samples));
    // Sample 100, weight 40 and log_denominator 5: -4000 * -1024, rounded and shifted by 15, is
    // 125, as is (4000 + 16) >> 5.
    return pack_u8(add_sat(mul_q15(widen(samples) * -weight, wide::splat(scale)), wide::splat(offset)));
  });
}

void weight_block_bi(u8* dst, isize stride, const u8* other, isize other_stride, int width, int height,
                     bi_weights weights) {
  // Implicit weights between two pictures.
  const bool interpolates = weights.log_denominator == 5 && weights.offset == 0 &&
                            weights.weight0 + weights.weight1 == 64 && static_cast<u32>(weights.weight1) <= 64;
  // The unsigned compare also rejects a negative weight1, so past this line both weights lie in 0
  // to 64 and the weighted sum is at most 255 * 64 = 16320.
  if (!interpolates) return weight_block_bi_wide(dst, stride, other, other_stride, width, height, weights);
  weight_pair<> pair(weights.weight0, weights.weight1);
  // Equals the wide form, whose bias would be 32: samples 100 and 20 with weights 16 and 48 give
  // (2560 + 32) >> 6 = 40.
  weigh_block(dst, stride, other, other_stride, width, height,
              [&](auto a, auto b) VZR_INLINE_LAMBDA { return round_pack_u8<6>(dot2(a, b, pair)); });
}

}  // namespace vzr::h264
