// The 8x8 inverse DCT of H.263, MPEG-4 Part 2, MPEG-4 v3 and WMV7, fused with writing the block into a picture.
#pragma once

#include "common/base.h"

namespace vzr::h263 {

// Coefficients lie column by column, which spares the transform one of its two transposes.
constexpr int coef_index(int row, int column) { return 8 * column + row; }

// All zero between uses: a parser sets the coefficients that are coded, and the transform clears them again.
struct alignas(16) coef_block {
  i16 at[64] = {};

  i16& operator[](usize index) { return at[index]; }
  i16 operator[](usize index) const { return at[index]; }
};

// The `extent` of a block is the OR of the indexes of its nonzero coefficients, and selects the shortest way to the
// same samples. Further bits do no harm.
inline constexpr u32 extent_dc = 0;
inline constexpr u32 extent_first_row = coef_index(0, 7);
inline constexpr u32 extent_first_column = coef_index(7, 0);
inline constexpr u32 extent_full = coef_index(7, 7);

using idct_kernel = void (*)(u8* dst, isize stride, coef_block& block);

struct idct_kernels {
  idct_kernel by_extent[extent_full + 1];
};
extern const idct_kernels idct_put_kernels, idct_add_kernels;

// Writes the transform of `block`, clipped to 0..255, and clears the block. Any 16-bit coefficients are safe.
VZR_INLINE void idct_put(u8* dst, isize stride, coef_block& block, u32 extent) {
  idct_put_kernels.by_extent[extent](dst, stride, block);
}

// The same, added to the prediction that stands at `dst`.
VZR_INLINE void idct_add(u8* dst, isize stride, coef_block& block, u32 extent) {
  idct_add_kernels.by_extent[extent](dst, stride, block);
}

}  // namespace vzr::h263
