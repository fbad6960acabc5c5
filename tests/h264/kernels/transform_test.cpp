/*
 * Compares the H.264 residual kernels with a plain scalar inverse transform. Coefficients are
 * drawn at random, the scalar result goes into an expected picture, and the kernel gets a copy of
 * the same starting picture with the same coefficients. The DC tests use sign matrices instead. In
 * all tests the kernels must also leave the coefficients they consumed at zero.
 */
#include "h264/kernels/transform.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"

namespace vzr::h264 {
namespace {

using values = std::vector<int>;
using store = std::array<i16, 256>;

// One pass over 4 or 8 coefficients, without scaling; any size but 4 takes the 8-point path. The
// halving shifts drop bits, so the order of the two passes matters. {0, 4, 0, 0} gives {4, 2, -2,
// -4}.
values inverse(const values& d) {
  if (d.size() == 4) {
    const int e0 = d[0] + d[2], e1 = d[0] - d[2], e2 = (d[1] >> 1) - d[3], e3 = d[1] + (d[3] >> 1);
    return {e0 + e3, e1 + e2, e1 - e2, e0 - e3};
  }
  const int a0 = d[0] + d[4], a2 = d[0] - d[4], a4 = (d[2] >> 1) - d[6], a6 = d[2] + (d[6] >> 1);
  const int a1 = d[5] - d[3] - d[7] - (d[7] >> 1), a3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  const int a5 = d[7] - d[1] + d[5] + (d[5] >> 1), a7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const int b0 = a0 + a6, b2 = a2 + a4, b4 = a2 - a4, b6 = a0 - a6;
  const int b1 = a1 + (a7 >> 2), b3 = a3 + (a5 >> 2), b5 = (a3 >> 2) - a5, b7 = a7 - (a1 >> 2);
  return {b0 + b7, b2 + b5, b4 + b3, b6 + b1, b6 - b1, b4 - b3, b2 - b5, b0 - b7};
}

// Draws a block, and adds its residual to `picture`.
void draw_block(random_source& random, i16* block, int size, bool with_ac, canvas& picture, int x0, int y0) {
  // The second limit, 1000 for 4x4 and 250 for 8x8, holds the sum of magnitudes to 16000 before
  // the DC is redrawn.
  const int limit = random.between(0, 1) ? 40 : 16000 / (size * size);
  for (int i = 0; i < (with_ac ? size * size : 1); ++i) block[i] = random.between(-limit, limit);
  // A lone DC of 16000 adds (16000 + 32) >> 6 = 250, enough to drive most samples into clipping.
  if (random.between(0, 1)) block[0] = random.between(-16000, 16000) / (with_ac ? 4 : 1);

  std::vector<values> rows;
  for (int y = 0; y < size; ++y) {
    values row;
    // Coefficients are stored column by column: block[1] lies in row 1, column 0.
    for (int x = 0; x < size; ++x) row.push_back(block[size * x + y]);
    rows.push_back(inverse(row));
  }
  for (int x = 0; x < size; ++x) {
    values column;
    for (const values& row : rows) column.push_back(row[x]);
    column = inverse(column);
    // Rounding happens once, after both passes, and clipping only on the sum with the picture.
    for (int y = 0; y < size; ++y)
      *picture.at(x0 + x, y0 + y) = clip_u8(picture(x0 + x, y0 + y) + ((column[y] + 32) >> 6));
  }
}

// Gives kernels that take and return rows the pointer signature that the 8x8 ones already have.
template <auto Kernel>
void in_picture(u8* dst, isize stride, i16* block) {
  simd::store_rows<4, 4>(dst, stride, Kernel(simd::load_rows<4, 4>(dst, stride), block));
}

TEST(h264_transform, single_blocks_are_added_and_cleared) {
  const struct {
    void (*kernel)(u8*, isize, i16*);
    int size;
    bool with_ac;
  } cases[] = {{in_picture<idct_4x4_add>, 4, true},
               {in_picture<idct_4x4_dc_add>, 4, false},
               {idct_8x8_add, 8, true},
               {idct_8x8_dc_add, 8, false}};
  random_source random;
  for (int round = 0; round < 800; ++round) {
    const auto& [kernel, size, with_ac] = cases[round % 4];
    canvas got = canvas::noise(random), expected = got;
    store blocks{};
    draw_block(random, blocks.data(), size, with_ac, expected, 0, 0);
    kernel(got.at(), canvas::stride, blocks.data());
    ASSERT_TRUE(got == expected) << "case " << round % 4;
    ASSERT_EQ(blocks, store{});
  }
}

TEST(h264_transform, planes_follow_their_masks) {
  random_source random;
  for (int round = 0; round < 400; ++round) {
    const int side = round % 2 ? 4 : 2;
    // with_ac is a subset of coded, so a coded block outside it has a DC alone.
    const u32 coded = random.between(0, 0xFFFF) & random.between(0, 0xFFFF),
              with_ac = coded & random.between(0, 0xFFFF);
    canvas got = canvas::noise(random), expected = got;
    store blocks{};
    for (int b = 0; b < side * side; ++b) {
      if (coded >> b & 1)
        draw_block(random, &blocks[16 * b], 4, with_ac >> b & 1, expected, b % side * 4, b / side * 4);
    }
    if (side == 4) {
      add_residual_luma(got.at(), canvas::stride, blocks.data(), coded, with_ac);
    } else {
      // No coded mask is passed here: blocks that have only a DC must be added all the same.
      add_residual_chroma(got.at(), canvas::stride, blocks.data(), with_ac & 15);
    }
    ASSERT_TRUE(got == expected);
    ASSERT_EQ(blocks, store{});
  }
}

TEST(h264_transform, dc_levels_reach_their_blocks) {
  constexpr int h[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  random_source random;
  for (int round = 0; round < 100; ++round) {
    // The largest results still fit 16 bits: luma 480 * 3712 >> 6 and chroma 240 * 3712 >> 5 are
    // both 27840.
    const int scale = random.between(1, 464) << random.between(0, 3);
    store luma{}, chroma{}, got{}, expected{};
    for (int i = 0; i < 16; ++i) luma[i] = random.between(-30, 30);
    for (int b = 0; b < 16; ++b) {
      int sum = 0;
      for (int i = 0; i < 16; ++i) sum += h[b / 4][i % 4] * luma[i] * h[i / 4][b % 4];
      expected[16 * b] = (sum * scale + 32) >> 6;
    }
    inverse_dc_luma(got.data(), luma.data(), scale);
    ASSERT_EQ(got, expected);

    // Blocks 4 to 15 keep their luma DCs in both stores, so a chroma kernel that touches them
    // fails.
    for (int i = 0; i < 4; ++i) chroma[i] = random.between(-60, 60);
    for (u32 b = 0; b < 4; ++b) {
      int sum = 0;
      // The sign is that of a 2x2 Hadamard transform: b = 1, i = 3 share one bit and subtract, b =
      // 3, i = 3 share two and add.
      for (u32 i = 0; i < 4; ++i) sum += std::popcount(b & i) % 2 ? -chroma[i] : chroma[i];
      expected[16 * b] = (sum * scale) >> 5;
    }
    inverse_dc_chroma(got.data(), chroma.data(), scale);
    ASSERT_EQ(got, expected);
    ASSERT_TRUE(luma == store{} && chroma == store{});
  }
}

}  // namespace
}  // namespace vzr::h264
