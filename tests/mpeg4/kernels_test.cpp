// The MPEG-4 vector kernels against the formulas of ISO/IEC 14496-2.
#include <gtest/gtest.h>

#include "mpeg4/kernels/dequant.h"
#include "mpeg4/kernels/qpel.h"
#include "support/random.h"

namespace vzr::mpeg4 {
namespace {

// The value `phase` quarters after sample `at` of a line of `size` + 1 samples that lie `step` apart.
int interpolate(const u8* line, isize step, int size, int at, int phase, int rounding) {
  constexpr int taps[] = {-1, 3, -6, 20, 20, -6, 3, -1};
  if (phase == 0) return line[at * step];
  int sum = 16 - rounding;
  for (int i = 0; i < 8; ++i) {
    const int index = at + i - 3;
    // Beyond either end the line is mirrored with its end sample repeated: -1 reads 0 and -2 reads
    // 1; for size 8, 9 reads 8 and 10 reads 7.
    sum += taps[i] * line[(index < 0 ? -1 - index : index > size ? 2 * size + 1 - index : index) * step];
  }
  const int half = clip_u8(sum >> 5);
  // Phase 1 averages with the sample before the half position, phase 3 with the one after. For 10
  // and 11 the result is 11, or 10 with `rounding` set.
  return phase == 2 ? half : (half + line[(at + phase / 2) * step] + 1 - rounding) >> 1;
}

TEST(qpel, every_position_follows_the_formula) {
  constexpr isize ref_stride = 23, dst_stride = 19;
  test::random_source random;
  for (const qpel_kernels* kernels : {&qpel_put[0], &qpel_put[1], &qpel_average}) {
    const int rounding = kernels == &qpel_put[1];
    for (int trial = 0; trial < 640; ++trial) {
      // The phase is 4 * horizontal + vertical quarters. 32 trials cover each phase in both sizes,
      // so 640 cover them 20 times.
      const int phase = trial % 16, size = trial / 16 % 2 ? 16 : 8;
      const std::vector<u8> ref = random.samples(17 * ref_stride);
      // Both start with the same noise and are larger than the block, so a write outside it shows.
      std::vector<u8> actual = random.samples(17 * dst_stride), expected = actual;

      u8 filtered[17][16];
      // One row more than the block has, because the vertical pass reads `size` + 1 samples.
      // Horizontal must come first, as each pass rounds and clips.
      for (int y = 0; y <= size; ++y) {
        for (int x = 0; x < size; ++x)
          filtered[y][x] = interpolate(&ref[y * ref_stride], 1, size, x, phase / 4, rounding);
      }
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const int sample = interpolate(&filtered[0][x], 16, size, y, phase % 4, rounding);
          u8& target = expected[y * dst_stride + x];
          target = kernels == &qpel_average ? (target + sample + 1) >> 1 : sample;
        }
      }
      (size == 16 ? kernels->block16 : kernels->block8)[phase](actual.data(), dst_stride, ref.data(), ref_stride);
      ASSERT_EQ(actual, expected) << "size " << size << ", phase " << phase << ", rounding " << rounding;
    }
  }
}

TEST(dequant, both_methods_follow_the_formula_and_saturate) {
  test::random_source random;
  for (int trial = 0; trial < 2000; ++trial) {
    const int quant = random.edgy(1, 31), limit = trial % 2 ? 2048 : 40;
    const u32 extent = random.between(0, 63);
    h263::coef_block levels, weights;
    random.fill(weights.at, 1, 255);
    // Nonzero levels appear only at positions whose bits all lie in `extent`: 9 allows 0, 1, 8 and
    // 9.
    for (u32 i = 0; i < 64; ++i)
      levels[i] = (i & ~extent) || random.between(0, 2) == 0 ? 0 : random.edgy(-limit, limit - 1);

    h263::coef_block by_h263 = levels, by_mpeg = levels;
    dequantise_intra_h263(by_h263, extent, quant);
    dequantise_intra_mpeg(by_mpeg, extent, quant, weights);
    for (int i = 0; i < 64; ++i) {
      const int magnitude = std::abs(levels[i]), sign = (levels[i] > 0) - (levels[i] < 0);
      // Level 3 gives 4 * 7 - 1 = 27 at quantiser 4, and 5 * 7 = 35 at 5. The sign factor keeps 0
      // at 0.
      ASSERT_EQ(by_h263[i], clip(sign * (quant * (2 * magnitude + 1) - (quant % 2 == 0)), -2048, 2047));
      // The shift works on the magnitude and so truncates towards zero: level -1, quantiser 3 and
      // weight 17 give -(51 >> 3) = -6, where shifting -51 would give -7.
      ASSERT_EQ(by_mpeg[i], clip(sign * (magnitude * quant * weights[i] >> 3), -2048, 2047));
    }
  }
}

}  // namespace
}  // namespace vzr::mpeg4
