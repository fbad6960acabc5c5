// The reconstruction kernels that hosts may call. The codecs themselves predict and transform in the picture.
#include "common/simd/simd.h"
#include "vazurizor/h263.h"

using namespace vzr;
using namespace vzr::simd;

namespace {

constexpr isize pitch = 16;

template <int Size>
void put_clipped(const i16* coef, isize stride, u8* dst) {
  for (int y = 0; y < Size; ++y) pack_u8(vec<i16, Size>::load(coef + y * pitch)).store(dst + y * stride);
}

}  // namespace

void k263_recon_mb_cpy8x8_coef(const i16* coef, i32 stride, u8* dst) { put_clipped<8>(coef, stride, dst); }
void k263_recon_mb_cpy16x16_coef(const i16* coef, i32 stride, u8* dst) { put_clipped<16>(coef, stride, dst); }

void k263_recon_mb_cpy8x8_pred(const u8* pred, i32 stride, u8* dst) {
  for (isize y = 0; y < 8; ++y) u8x8::load(pred + y * pitch).store(dst + y * stride);
}

// A host's residual may take any value: the sum saturates, so that only the final clip limits it.
void k263_recon_mb_add8x8(const i16* coef, const u8* pred, i32 stride, u8* dst) {
  for (isize y = 0; y < 8; ++y) {
    pack_u8(add_sat(i16x8::load(coef + y * pitch), widen(u8x8::load(pred + y * pitch)))).store(dst + y * stride);
  }
}
