/*
 * Checks motion compensation and weighted prediction against formulas for single samples. Each
 * test fills canvases with noise or chosen extremes, runs a kernel over them and lets predicted
 * build the expected canvas from the same start. Since the whole canvas is compared in most tests,
 * samples around the block must stay untouched.
 */
#include "h264/kernels/mc.h"

#include <gtest/gtest.h>

#include "canvas.h"
#include "interpolation.h"

namespace vzr::h264 {
namespace {

constexpr std::pair<int, int> shapes[] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}};

// The picture arrives by value, so the caller's stays as it was. Averaging reads the old sample
// before it is replaced and rounds halves up: 10 and 13 give 12.
template <class Formula>
canvas predicted(canvas picture, int width, int height, blend how, Formula formula) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      *picture.at(x, y) = how == blend::put ? formula(x, y) : (formula(x, y) + picture(x, y) + 1) >> 1;
    }
  }
  return picture;
}

TEST(h264_mc, luma_follows_the_formula_in_every_phase) {
  random_source random;
  for (int round = 0; round < 8; ++round) {
    canvas ref = canvas::noise(random);
    const canvas before = canvas::noise(random);
    for (const auto& shape : shapes) {
      for (const blend how : {blend::put, blend::average}) {
        for (int phase = 0; phase < 16; ++phase) {
          canvas got = before;
          // The low two bits of the phase are the horizontal quarter and the upper two the
          // vertical: phase 6 is 2 across and 1 down.
          mc_for(how, shape.first).luma[phase](got.at(), canvas::stride, ref.at(), canvas::stride, shape.second);
          const auto formula = [&](int x, int y) { return luma_sample(ref, 4 * x + phase % 4, 4 * y + phase / 4); };
          ASSERT_TRUE(got == predicted(before, shape.first, shape.second, how, formula))
              << shape.first << 'x' << shape.second << " phase " << phase;
        }
      }
    }
  }
}

TEST(h264_mc, centre_sample_survives_the_largest_sums) {
  constexpr bool positive_tap[6] = {true, false, true, true, false, true};
  // Each bit of rows decides whether a row is white under the positive taps or under the negative
  // ones. At rows = 45 the row sums are 42 * 255 = 10710 and -10 * 255 = -2550, and the total is
  // 42 * 10710 + 10 * 2550 = 475320, far beyond 16 bits. The transposed pattern does the same to a
  // kernel that filters in the other direction first.
  for (int rows = 0; rows < 64; ++rows) {
    for (const bool transposed : {false, true}) {
      canvas ref{}, got{};
      for (int i = 0; i < 36; ++i) {
        const int x = i % 6, y = i / 6;
        *(transposed ? ref.at(y - 2, x - 2) : ref.at(x - 2, y - 2)) = positive_tap[x] == (rows >> y & 1) ? 255 : 0;
      }
      for (const int width : {8, 16}) {
        mc_for(blend::put, width).luma[luma_phase({2, 2})](got.at(), canvas::stride, ref.at(), canvas::stride, 8);
        ASSERT_EQ(got(0, 0), luma_sample(ref, 2, 2));
      }
    }
  }
}

TEST(h264_mc, chroma_follows_the_formula_in_every_phase) {
  random_source random;
  for (int phase = 0; phase < 64; ++phase) {
    canvas ref[2] = {canvas::noise(random), canvas::noise(random)};
    const canvas before = canvas::noise(random);
    for (const auto& shape : shapes) {
      for (const blend how : {blend::put, blend::average}) {
        canvas got[2] = {before, before};
        // The vector carries whole samples, -2 across and 1 down, which the formula below leaves
        // out: the kernel must take only the fraction from it, as the reference pointer already
        // stands at the block. Phase 5 passes -11 across, whose low three bits are 5.
        mc_for(how, shape.first)
            .chroma(got[0].at(), got[1].at(), canvas::stride, ref[0].at(), ref[1].at(), canvas::stride,
                    shape.second / 2, {phase % 8 - 16, phase / 8 + 8});
        for (int c = 0; c < 2; ++c) {
          const auto formula = [&](int x, int y) {
            return chroma_sample(ref[c], 8 * x + phase % 8, 8 * y + phase / 8);
          };
          ASSERT_TRUE(got[c] == predicted(before, shape.first / 2, shape.second / 2, how, formula))
              << shape.first << 'x' << shape.second << " phase " << phase;
        }
      }
    }
  }
}

TEST(h264_mc, weights_follow_the_formula) {
  random_source random;
  // The wider range is clipped so that the extremes -128 and 128 come up often.
  const auto weight = [&] { return clip(random.between(-160, 160), -128, 128); };
  for (int round = 0; round < 1500; ++round) {
    const int subsampling = random.between(0, 1);
    // Halving the luma shapes brings in chroma blocks down to 2x2.
    const int width = shapes[round % 7].first >> subsampling, height = shapes[round % 7].second >> subsampling;
    const canvas first = canvas::noise(random);
    canvas second = canvas::noise(random);
    // Two rounds in three use explicit weights, the third implicit ones.
    const bi_weights w =
        round % 3 ? bi_weights{i16(random.between(0, 7)), i16(weight()), i16(weight()), i16(random.between(-128, 127))}
                  : bi_weights::implicit(random.between(-64, 128));
    const int shift = w.log_denominator;

    canvas got = first;
    weight_block(got.at(), canvas::stride, width, height, shift, w.weight0, w.offset);
    ASSERT_TRUE(got == predicted(first, width, height, blend::put, [&](int x, int y) {
                  // The rounding term is half the divisor, and 0 when the shift is 0, where 1 << 0
                  // >> 1 leaves nothing.
                  return clip_u8(((first(x, y) * w.weight0 + (1 << shift >> 1)) >> shift) + w.offset);
                }));

    got = first;
    // The destination is also the first input. Two weights add one bit to the shift: at shift 5
    // with weights of 32, samples 100 and 101 give (6432 + 32) >> 6 = 101 before the offset.
    weight_block_bi(got.at(), canvas::stride, second.at(), canvas::stride, width, height, w);
    ASSERT_TRUE(got == predicted(first, width, height, blend::put, [&](int x, int y) {
                  const int sum = first(x, y) * w.weight0 + second(x, y) * w.weight1;
                  return clip_u8(((sum + (1 << shift)) >> (shift + 1)) + w.offset);
                }));
  }
}

}  // namespace
}  // namespace vzr::h264
