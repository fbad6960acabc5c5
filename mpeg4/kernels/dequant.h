// Inverse quantisation of intra blocks (ISO/IEC 14496-2 7.4.4), which has to wait for AC prediction. Inter blocks are
// dequantised level by level as they are parsed.
#pragma once

#include "common/simd/simd.h"
#include "h263/kernels/idct.h"
#include "mpeg4/acdc.h"

namespace vzr::mpeg4 {

namespace dequant_detail {

// `magnitude` maps the absolute levels of the eight coefficients from an index on.
template <class Magnitude>
VZR_INLINE void for_each_column(h263::coef_block& block, u32 extent, Magnitude magnitude) {
  using simd::i16x8;
  for (u32 index = 0; index <= extent; index += 8) {
    const i16x8 levels = i16x8::load(&block[index]);
    const i16x8 values = negate_where(levels >> 15, magnitude(abs(levels), index));
    clamp(values, i16x8::splat(min_coefficient), i16x8::splat(max_coefficient)).store(&block[index]);
  }
}

}  // namespace dequant_detail

// Both work in place on levels from -2048 to 2047. They treat the DC like any other: the caller sets it afterwards.

VZR_INLINE void dequantise_intra_h263(h263::coef_block& block, u32 extent, int quant) {
  using simd::i16x8;
  dequant_detail::for_each_column(block, extent, [=](i16x8 levels, u32) {
    const i16x8 scaled = pack_i16(mul_wide(levels, i16x8::splat(2 * quant)));
    return add_sat(scaled, gt(levels, i16x8::zero()) & ((quant - 1) | 1));
  });
}

VZR_INLINE void dequantise_intra_mpeg(h263::coef_block& block, u32 extent, int quant, const h263::coef_block& weights) {
  using simd::i16x8;
  dequant_detail::for_each_column(block, extent, [&](i16x8 levels, u32 index) {
    return simd::shift_pack_i16<3>(mul_wide(levels, i16x8::load(weights.at + index) * quant));
  });
}

}  // namespace vzr::mpeg4
