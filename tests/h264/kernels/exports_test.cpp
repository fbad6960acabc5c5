/*
 * Exercises the exported motion tables and picture buffer calls. Motion results are compared with
 * the sample formulas, borders with clipped coordinates, and allocation is made to fail to see
 * which planes remain.
 */
#include <gtest/gtest.h>

#include <span>

#include "interpolation.h"
#include "support/faults.h"
#include "vazurizor/h264.h"

namespace vzr::h264 {
namespace {

TEST(h264_exports, motion_tables_take_absolute_positions) {
  random_source random;
  canvas ref = canvas::noise(random), got{};
  for (int round = 0; round < 500; ++round) {
    const int x = random.between(-24, 8), y = random.between(-24, 8), size = 4 << round % 3;
    // The destination has a stride of its own: every other row of the canvas.
    const int rows_apart = 2;
    // The horizontal fraction is the major index here: x = -3, y = 2 picks entry 4 * 1 + 2 = 6.
    // The kernel gets the unreduced position and finds the whole samples itself.
    k264_mc_l[4 * (x & 3) + (y & 3)](ref.at(), x, y, canvas::stride, rows_apart * canvas::stride, got.at(), size, size);
    // Only the diagonal is compared; row i of the block lies on canvas row 2 * i.
    for (int i = 0; i < size; ++i) ASSERT_EQ(got(i, rows_apart * i), luma_sample(ref, x + 4 * i, y + 4 * i));
    k264_mc_c[2 * ((x & 7) != 0) + ((y & 7) != 0)](ref.at(), x, y, canvas::stride, rows_apart * canvas::stride,
                                                   got.at(), size / 2, size / 2);
    for (int i = 0; i < size / 2; ++i) ASSERT_EQ(got(i, rows_apart * i), chroma_sample(ref, x + 8 * i, y + 8 * i));
  }
}

TEST(h264_exports, a_picture_buffer_repeats_its_edges_into_its_border) {
  k264_picbuf p = {};
  p.poc = 7;
  ASSERT_EQ(k264_picbuf_alloc(&p, 16, 16), KCMN_OK);
  // Borders are 32 samples for luma and 16 for chroma: 16 + 64 = 80, 32 * 80 + 32 = 2592, 16 * 40
  // + 16 = 656.
  EXPECT_EQ(std::tuple(p.stride, p.cstride, p.y - p.buf_y, p.v - p.buf_v), std::tuple(80u, 40u, 2592, 656));
  random_source random;
  random.fill(std::span(p.buf_y, 80 * 80));
  random.fill(std::span(p.buf_u, 40 * 40));
  random.fill(std::span(p.buf_v, 40 * 40));

  // Cb once more, edge by edge.
  std::vector<u8> cb(p.buf_u, p.buf_u + 40 * 40);
  // The sides go first. The row copies below are 40 wide and take the corners from the sides just
  // filled; in the other order the corners would keep noise.
  k264_expand_pic_edge_ver_c(&cb[656], &cb[640], 8, 40, 16);
  k264_expand_pic_edge_ver_c(&cb[663], &cb[664], 8, 40, 16);
  k264_expand_pic_edge_hor_c(&cb[640], &cb[0], 40, 16);
  k264_expand_pic_edge_hor_c(&cb[23 * 40], &cb[24 * 40], 40, 16);

  k264_picbuf_expand(&p);
  EXPECT_TRUE(std::equal(cb.begin(), cb.end(), p.buf_u));
  for (int i = 0; i < 80 * 80; ++i)
    ASSERT_EQ(p.buf_y[i], p.y[clip(i / 80 - 32, 0, 15) * 80 + clip(i % 80 - 32, 0, 15)]);
  for (int i = 0; i < 40 * 40; ++i) ASSERT_EQ(p.buf_v[i], p.v[clip(i / 40 - 16, 0, 7) * 40 + clip(i % 40 - 16, 0, 7)]);
  k264_picbuf_free(&p);
  EXPECT_TRUE(!p.buf_y && !p.v && !p.cheight && p.poc == 7);
}

TEST(h264_exports, only_a_bordered_buffer_keeps_planes_after_a_failure) {
  // The third allocation fails for both. The free call below must therefore accept a partly filled
  // buffer.
  for (const auto allocate : {k264_picbuf_alloc, k264_picbuf_alloc_no_pad}) {
    const test::faults injected({.failing_allocation = 3});
    k264_picbuf p = {};
    EXPECT_EQ(allocate(&p, 32, 16), KCMN_FAIL);
    EXPECT_EQ(p.buf_u != nullptr, allocate == k264_picbuf_alloc);
    k264_picbuf_free(&p);
  }
}

}  // namespace
}  // namespace vzr::h264
