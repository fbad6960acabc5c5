// Inverse quantisation of all coefficients but an intra DC.
#pragma once

#include "common/simd/simd.h"

namespace vzr::wmv {

// A level L other than 0 stands for L * step + bias, with the sign of L on the bias too.
struct dequantiser {
  int step = 0;
  int bias = 0;

  dequantiser() = default;
  explicit dequantiser(int quantiser) : step(2 * quantiser), bias((quantiser - 1) | 1) {}

  int magnitude(int level) const { return level * step + bias; }
  VZR_INLINE simd::i16x8 operator()(simd::i16x8 levels) const {
    const simd::i16x8 zero = simd::i16x8::zero();
    return levels * step + (lt(levels, zero) - gt(levels, zero)) * bias;
  }
};

}  // namespace vzr::wmv
