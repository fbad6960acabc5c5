// The kernels against plain formulas.
#include <gtest/gtest.h>

#include <array>
#include <span>

#include "h263/deblock.h"
#include "h263/kernels/idct.h"
#include "h263/predict.h"
#include "h263/tables.h"
#include "support/random.h"
#include "vazurizor/h263.h"

namespace vzr::h263 {
namespace {

using samples = std::vector<u8>;
// Wider than any block written here, so that a write past the right edge of a block lands in
// samples that are compared too.
constexpr isize stride = 40;

// ---- Inverse DCT ----

using line = std::array<i32, 8>;

line plain_idct_pass(const line& c, bool columns) {
  // The column pass drops three bits of each product sum early, with rounding. The row pass keeps
  // them all.
  const auto term = [&](i32 sum) { return columns ? (sum + 4) >> 3 : sum; };
  // 181 / 256 is about 1 / sqrt(2). With coefficients near 32768 the product exceeds 32 bits, so
  // it has to wrap in a defined way, as it does in the kernels.
  const auto times_181 = [](i32 v) { return wrapping_add(wrapping_mul(181, v), 128) >> 8; };
  // The added constants round the final shifts. A lone DC of 8 gives (8 * 2048 + 128) >> 8 = 64 in
  // the row pass and (64 * 256 + 8192) >> 14 = 1 in the column pass, so each sample becomes 1.
  const i32 x0 = columns ? c[0] * 256 + 8192 : c[0] * 2048 + 128, x1 = c[4] * (columns ? 256 : 2048);
  const i32 a = term(2841 * c[1] + 565 * c[7]), b = term(565 * c[1] - 2841 * c[7]);
  const i32 d = term(2408 * c[3] + 1609 * c[5]), e = term(2408 * c[5] - 1609 * c[3]);
  const i32 f = term(1108 * c[2] - 2676 * c[6]), g = term(2676 * c[2] + 1108 * c[6]);
  const i32 even[4] = {x0 + x1 + g, x0 - x1 + f, x0 - x1 - f, x0 + x1 - g};
  const i32 odd[4] = {a + d, times_181(a - d + b - e), times_181(a - d - b + e), b + e};
  line out;
  for (int i = 0; i < 4; ++i) {
    // Narrowing to 16 bits is part of the result: extreme input wraps here, and the column pass
    // goes on from the wrapped value.
    out[i] = static_cast<i16>((even[i] + odd[i]) >> (columns ? 14 : 8));
    out[7 - i] = static_cast<i16>((even[i] - odd[i]) >> (columns ? 14 : 8));
  }
  return out;
}

void plain_idct(u8* dst, const coef_block& block, bool add) {
  line rows[8];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) rows[y][x] = block[coef_index(y, x)];
    rows[y] = plain_idct_pass(rows[y], false);
  }
  for (int x = 0; x < 8; ++x) {
    line column;
    for (int y = 0; y < 8; ++y) column[y] = rows[y][x];
    column = plain_idct_pass(column, true);
    // The prediction is added before clipping. Clipping the residual first would lose its negative
    // values.
    for (int y = 0; y < 8; ++y) dst[y * stride + x] = clip_u8(column[y] + (add ? dst[y * stride + x] : 0));
  }
}

TEST(h263_idct, every_short_way_gives_the_full_transform_and_clears_the_block) {
  test::random_source random;
  for (u32 extent = 0; extent <= extent_full; ++extent) {
    for (int trial = 0; trial < 120; ++trial) {
      const bool add = trial % 2;
      // The limit changes every second trial, so that each one meets both the adding and the
      // storing kernel.
      const int limit = std::array{8, 100, 2048, 32768}[trial / 2 % 4];
      coef_block block;
      // The extent is a mask of the index bits that a non-zero coefficient may have. Extent 9
      // allows the indices 0, 1, 8 and 9 and promises the kernel that the others are zero.
      for (u32 i = 0; i < 64; ++i) block[i] = i & ~extent ? 0 : random.edgy(-limit, limit - 1);

      samples got = random.samples(8 * stride), expected = got;
      plain_idct(&expected[3], block, add);
      (add ? idct_add : idct_put)(&got[3], stride, block, extent);
      ASSERT_EQ(got, expected) << "extent " << extent << ", limit " << limit;
      // The caller reuses the block without clearing it, so a short way must leave no coefficient
      // behind either.
      ASSERT_EQ(std::ranges::count(block.at, 0), 64);
    }
  }
}

// ---- Prediction ----

frmbuf random_frame(test::random_source& random, int width, int height, int low = 0, int high = 255) {
  frmbuf frame;
  EXPECT_EQ(frame.allocate(width, height), status::ok);
  for (int c = 0; c < 3; ++c) {
    // Row by row, because a plane's stride can exceed its width. The border is made afterwards by
    // expand(), which needs the finished samples.
    for (int y = 0; y < frame[c].height; ++y) random.fill(std::span(frame[c].at(0, y), frame[c].width), low, high);
  }
  frame.expand();
  return frame;
}

frmbuf copy_of(const frmbuf& frame) {
  frmbuf copy;
  EXPECT_EQ(copy.allocate(frame.y.width, frame.y.height), status::ok);
  copy.copy_from(frame);
  return copy;
}

samples samples_of(const frmbuf& frame) {
  // Whole strides from the row above the picture to the row below it. This takes in the side
  // borders, so a write outside the picture is noticed.
  samples all;
  for (int c = 0; c < 3; ++c) all.insert(all.end(), frame[c].at(0, -1), frame[c].at(0, frame[c].height + 1));
  return all;
}

// From a reference whose edge samples go on for ever.
void plain_predict(const plane& dst, const plane& ref, int x0, int y0, int size, motion_vector mv, int rounding,
                   bool average) {
  const auto at = [&](int x, int y) {
    // Coordinates are in half samples. The shift rounds down for negative ones too, and clipping
    // repeats the edge samples.
    return *ref.at(clip(x >> 1, 0, ref.width - 1), clip(y >> 1, 0, ref.height - 1));
  };
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      const int u = 2 * x + mv.x, v = 2 * y + mv.y;
      // At an even coordinate both reads hit the same sample, so one formula serves full, half and
      // diagonal positions. Between 10 and 13 the sum is 46: (46 + 2) >> 2 = 12, or 11 with
      // rounding 1.
      const int value = (at(u, v) + at(u + 1, v) + at(u, v + 1) + at(u + 1, v + 1) + 2 - rounding) >> 2;
      *dst.at(x, y) = average ? (*dst.at(x, y) + value + 1) >> 1 : value;
    }
  }
}

TEST(h263_predictor, matches_bilinear_interpolation_for_any_vector) {
  constexpr int sixteenths_to_halves[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
  // The sum of four luma vectors counts sixteenths of a chroma sample, and the result is in
  // halves. Four vectors of 3 give 12, thus 0 * 2 + 1 = 1. A sum of -2 gives -1 * 2 + 2 = 0, since
  // the shift rounds down and the mask gives 14.
  const auto chroma_of = [&](int sum) { return (sum >> 4) * 2 + sixteenths_to_halves[sum & 15]; };

  test::random_source random;
  const frmbuf ref = random_frame(random, 48, 32);
  const frmbuf got = random_frame(random, 48, 32), expected = copy_of(got);
  for (int trial = 0; trial < 3000; ++trial) {
    // Six successive trials go through each pairing of one or four vectors with the three modes:
    // put, put with the other rounding, and average. Averaging is combined with rounding 0 only.
    const bool four = trial % 2, average = trial % 3 == 2;
    const int rounding = trial % 3 == 1, reach = std::array{4, 40, 120, 32767}[random.between(0, 3)];
    const int mb_x = random.between(0, 2), mb_y = random.between(0, 1);
    mb_vectors mvs;
    int sum_x = 0, sum_y = 0;
    for (int b = 0; b < 4; ++b) {
      motion_vector& mv = mvs.block[b];
      // A single vector is repeated for the other blocks, so the sum for chroma is four times the
      // vector and the same formulas serve both overloads.
      mv = four || b == 0 ? motion_vector(random.between(-reach, reach), random.between(-reach, reach)) : mvs.block[0];
      sum_x += mv.x;
      sum_y += mv.y;
      plain_predict(expected.y, ref.y, 16 * mb_x + b % 2 * 8, 16 * mb_y + b / 2 * 8, 8, mv, rounding, average);
    }
    for (int c = 1; c < 3; ++c) {
      plain_predict(expected[c], ref[c], 8 * mb_x, 8 * mb_y, 8, {chroma_of(sum_x), chroma_of(sum_y)}, rounding,
                    average);
    }

    const predictor from(ref, average ? hpel_average : hpel_put[rounding]);
    const mb_samples dst(got, mb_x, mb_y);
    four ? from.macroblock(dst, mb_x, mb_y, mvs) : from.macroblock(dst, mb_x, mb_y, mvs.block[0]);
    ASSERT_EQ(samples_of(got), samples_of(expected)) << "trial " << trial;
  }
}

TEST(h263_predictor, copies_exactly_the_run_of_macroblocks) {
  test::random_source random;
  const frmbuf ref = random_frame(random, 112, 32);
  for (int mbs = 1; mbs <= 5; ++mbs) {
    const frmbuf got = random_frame(random, 112, 32), expected = copy_of(got);
    // The frame is seven macroblocks wide and the run starts at column 1, so even the longest run
    // leaves a column untouched on either side, where a copy that goes too far would show.
    for (int mb_x = 1; mb_x <= mbs; ++mb_x) {
      for (int c = 0; c < 3; ++c) {
        const int size = c ? 8 : 16;
        // With a zero vector the formula is (4 * s + 2) >> 2 = s, a plain copy.
        plain_predict(expected[c], ref[c], size * mb_x, size, size, {}, 0, false);
      }
    }
    copy_macroblocks(got, ref, 1, 1, mbs);
    EXPECT_EQ(samples_of(got), samples_of(expected)) << mbs;
  }
}

// ---- Deblocking ----

// H.263 J.3; `s` is the first sample after the edge.
void plain_filter(u8* s, isize step, int strength) {
  const int a = s[-2 * step], b = s[-step], c = s[0], d = s[step];
  const int delta = (a - d + 4 * (c - b)) / 8, size = std::abs(delta);
  // The correction grows with the step up to the strength, then falls to zero at twice the
  // strength, so that real edges stay. With strength 5, a size of 3 stays 3, 7 becomes 3 and 10
  // becomes 0.
  const int ramp = std::max(0, size - std::max(0, 2 * (size - strength)));
  // For 100, 100 | 108, 108 and strength 5, delta is (-8 + 32) / 8 = 3, so d1 = 3 and d2 = -2 is
  // limited to -1. The samples become 101, 103 | 105, 107. The outer two move by at most a quarter
  // of their distance, towards each other, and need no clipping.
  const int d1 = delta < 0 ? -ramp : ramp, d2 = clip((a - d) / 4, -ramp / 2, ramp / 2);
  s[-2 * step] = a - d2;
  s[-step] = clip_u8(b + d1);
  s[0] = clip_u8(c - d1);
  s[step] = d + d2;
}

void plain_deblock(const plane& p, int mb_samples, const samples& quants, bool map_quant) {
  const auto quant_at = [&](int x, int y) { return quants[y / mb_samples * (p.width / mb_samples) + x / mb_samples]; };
  // Horizontal edges come first, over the whole plane, as the vertical ones are filtered from
  // those results. Swapping the passes changes samples near the corners of blocks.
  for (const auto& [dx, dy] : {std::pair{0, 1}, {1, 0}}) {
    for (int y = 8 * dy; y < p.height; y += dy ? 8 : 1) {
      for (int x = 8 * dx; x < p.width; x += dx ? 8 : 1) {
        // The block after the edge decides. If its quantiser is 0, the one before the edge is
        // taken instead.
        const int quant = quant_at(x, y) ? quant_at(x, y) : quant_at(x - dx, y - dy);
        plain_filter(p.at(x, y), dy * p.stride + dx, tbl_df_st[map_quant ? tbl_mq_qp_chroma[quant] : quant]);
      }
    }
  }
}

TEST(h263_deblock, matches_two_passes_of_the_plain_filter) {
  test::random_source random;
  for (int trial = 0; trial < 300; ++trial) {
    // Fifteen successive trials cover each size from 1x1 to 5x3 macroblocks with one spread. A
    // narrow spread keeps the steps small enough for the filter to act; a wide one has steps that
    // it should leave alone.
    const int mb_cols = 1 + trial % 5, mb_rows = 1 + trial % 3, spread = std::array{12, 60, 255}[trial / 15 % 3];
    const int low = random.edgy(0, 255 - spread);
    const frmbuf got = random_frame(random, 16 * mb_cols, 16 * mb_rows, low, low + spread), expected = copy_of(got);
    samples quants(mb_cols * mb_rows);
    random.fill(quants, 0, max_quant);
    const bool modified_quant = trial % 2;

    // Luma has 16 samples to a macroblock, so every other edge lies inside one. Only chroma
    // quantisers go through the table.
    for (int c = 0; c < 3; ++c) plain_deblock(expected[c], c ? 8 : 16, quants, c && modified_quant);
    deblock(got, quants.data(), modified_quant);
    ASSERT_EQ(samples_of(got), samples_of(expected)) << "trial " << trial;
  }
}

// ---- Exported kernels ----

TEST(h263_recon, writes_one_clipped_block) {
  test::random_source random;
  std::array<i16, 256> coef;
  random.fill(coef, -400, 400);
  // A host may pass any residual; with a bright prediction these would wrap in 16 bits.
  coef[0] = 32767;
  // Index 17 is column 1 of row 1, as rows are 16 apart even for 8x8 blocks. Here 32600 + 200 =
  // 32800 would wrap to -32736 and clip to 0 instead of 255.
  coef[17] = 32600;
  coef[34] = -32768;
  samples pred = random.samples(256);
  pred[0] = pred[17] = 200;
  // The factors 0 and 1 choose which inputs enter the sum. The kernel starts from the same random
  // samples as the expectation, so writes outside the block show.
  const auto check = [&](int size, int with_coef, int with_pred, auto kernel) {
    samples got = random.samples(16 * stride), expected = got;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        expected[y * stride + x] = clip_u8(with_coef * coef[16 * y + x] + with_pred * pred[16 * y + x]);
      }
    }
    kernel(got.data());
    EXPECT_EQ(got, expected);
  };
  check(8, 1, 0, [&](u8* dst) { k263_recon_mb_cpy8x8_coef(coef.data(), stride, dst); });
  check(16, 1, 0, [&](u8* dst) { k263_recon_mb_cpy16x16_coef(coef.data(), stride, dst); });
  check(8, 0, 1, [&](u8* dst) { k263_recon_mb_cpy8x8_pred(pred.data(), stride, dst); });
  check(8, 1, 1, [&](u8* dst) { k263_recon_mb_add8x8(coef.data(), pred.data(), stride, dst); });
}

}  // namespace
}  // namespace vzr::h263
