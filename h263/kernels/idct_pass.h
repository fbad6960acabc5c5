// One pass of the 8x8 inverse DCT: the Chen-Wang factorisation in 32 bits. Encoders and decoders must agree to the bit,
// so every rounding below is fixed.
#pragma once

#include "common/simd/simd.h"

namespace vzr::h263::chen_wang {

using namespace simd;

// 2048 * sqrt(2) * cos(k * pi / 16), and 256 / sqrt(2).
constexpr int w1 = 2841, w2 = 2676, w3 = 2408, w4 = 2048, w5 = 1609, w6 = 1108, w7 = 565;
constexpr int half_sqrt2 = 181;

using factors = factor_set<w1, w2, w3, w4, w5, w6, w7, w4 / 8>;

enum class pass { rows, columns };

// c[I] * A + c[J] * B, where only the first `Inputs` (4 or 8) of c may be nonzero. The column pass drops three bits.
template <pass Pass, int Inputs, int I, int A, int J, int B, int N>
VZR_INLINE vec<i32, N> rotate(const factors& k, const vec<i16, N> (&c)[8]) {
  static_assert(I < 4 && J >= 4);
  vec<i32, N> sum;
  if constexpr (Inputs > J) {
    sum = k.dot2<A, B>(c[I], c[J]);
  } else if constexpr (A > 0) {
    sum = k.mul<A>(c[I]);
  } else {
    sum = -k.mul<-A>(c[I]);
  }
  return Pass == pass::columns ? round_shift<3>(sum) : sum;
}

// One pass over N lines, one to a lane, in place.
template <pass Pass, int Inputs, int N>
VZR_INLINE void transform(vec<i16, N> (&c)[8]) {
  using wide = vec<i32, N>;
  const factors k;
  const wide a = rotate<Pass, Inputs, 1, w1, 7, w7>(k, c), b = rotate<Pass, Inputs, 1, w7, 7, -w1>(k, c);
  const wide d = rotate<Pass, Inputs, 3, w3, 5, w5>(k, c), e = rotate<Pass, Inputs, 3, -w5, 5, w3>(k, c);
  const wide odd[4] = {a + d, round_shift<8>((a - d + (b - e)) * half_sqrt2),
                       round_shift<8>((a - d - (b - e)) * half_sqrt2), b + e};

  constexpr int scale = Pass == pass::rows ? w4 : w4 / 8;
  wide s = rotate<pass::rows, Inputs, 0, scale, 4, scale>(k, c);
  wide t = rotate<pass::rows, Inputs, 0, scale, 4, -scale>(k, c);
  if constexpr (Pass == pass::rows) s += 128, t += 128;
  const wide g = rotate<Pass, Inputs, 2, w2, 6, w6>(k, c), f = rotate<Pass, Inputs, 2, w6, 6, -w2>(k, c);
  const wide even[4] = {s + g, t + f, t - f, s - g};

  // Only the row pass can leave 16 bits.
  const auto narrow = [](wide v) { return Pass == pass::rows ? shift_truncate_i16<8>(v) : round_pack_i16<14>(v); };
  VZR_UNROLL
  for (int i = 0; i < 4; ++i) {
    c[i] = narrow(even[i] + odd[i]);
    c[7 - i] = narrow(even[i] - odd[i]);
  }
}

}  // namespace vzr::h263::chen_wang
