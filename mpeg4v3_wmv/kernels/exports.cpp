// The building blocks that hosts may call. The decoders themselves dequantise as they parse, and work in the picture.
#include <algorithm>
#include <cstdint>

#include "mpeg4v3_wmv/kernels/dequant.h"
#include "vazurizor/h263.h"
#include "vazurizor/mpeg4v3_wmv.h"

using namespace vzr;

void kmp43_recon_mb_cpy8x8_coef(const i16* coefficients, i32 stride, u8* dst) {
  k263_recon_mb_cpy8x8_coef(coefficients, stride, dst);
}
void kmp43_recon_mb_cpy16x16_coef(const i16* coefficients, i32 stride, u8* dst) {
  k263_recon_mb_cpy16x16_coef(coefficients, stride, dst);
}
void kmp43_recon_mb_cpy8x8_pred(const u8* prediction, i32 stride, u8* dst) {
  k263_recon_mb_cpy8x8_pred(prediction, stride, dst);
}
void kmp43_recon_mb_add8x8(const i16* coefficients, const u8* prediction, i32 stride, u8* dst) {
  k263_recon_mb_add8x8(coefficients, prediction, stride, dst);
}

void kwmv8_dq_mb(i16* coefficients, i32 quantiser, i32 intra, u32 pattern, i32 dc_scale) {
  using simd::i16x8;
  constexpr isize pitch = 16;
  const wmv::dequantiser dequantise(static_cast<i16>(quantiser));
  // Every level beyond this one clips, and up to it the products fit 16 bits: no wrapped value reaches the clip.
  const int step = dequantise.step;
  const auto limit =
      static_cast<i16>(step > 0 ? std::clamp((2048 - dequantise.bias + step - 1) / step, 1, 2048) : 2048);
  for (int block = 0; block < 6; ++block) {
    if (!intra && !(pattern & 32 >> block)) continue;
    i16* const first = coefficients + 8 * (block / 2 * pitch + block % 2);
    const i16 dc = *first;
    for (int y = 0; y < 8; ++y) {
      i16* const row = first + y * pitch;
      const i16x8 levels = clamp(i16x8::load(row), i16x8::splat(static_cast<i16>(-limit)), i16x8::splat(limit));
      clamp(dequantise(levels), i16x8::splat(-2048), i16x8::splat(2047)).store(row);
    }
    if (intra) *first = static_cast<i16>(std::clamp<i64>(i64{dc} * dc_scale, INT16_MIN, INT16_MAX));
  }
}
