// The building blocks that hosts may call. The decoders themselves dequantise as they parse, and work in the picture.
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
  for (int block = 0; block < 6; ++block) {
    if (!intra && !(pattern & 32 >> block)) continue;
    i16* const first = coefficients + 8 * (block / 2 * pitch + block % 2);
    const i16 dc = *first;
    for (int y = 0; y < 8; ++y) {
      i16* const row = first + y * pitch;
      clamp(dequantise(i16x8::load(row)), i16x8::splat(-2048), i16x8::splat(2047)).store(row);
    }
    if (intra) *first = static_cast<i16>(wrapping_mul(dc, dc_scale));
  }
}
