// WMV8's inverse transforms of half blocks. Its 8x8 transform is that of H.263.
#pragma once

#include "h263/kernels/idct.h"

namespace vzr::wmv {

// Transform both halves of a block, upper and lower or left and right, and add them to the prediction at `dst`. Any
// 16-bit coefficients are safe.
void idct8x4_add(u8* dst, isize stride, const h263::coef_block& block);
void idct4x8_add(u8* dst, isize stride, const h263::coef_block& block);

}  // namespace vzr::wmv
