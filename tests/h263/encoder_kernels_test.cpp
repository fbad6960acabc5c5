// The kernels of the H.263 and MPEG-4 Part 2 encoders against their plain formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "common/sad.h"
#include "h263/kernels/fdct.h"
#include "h263/kernels/quantiser.h"
#include "support/random.h"

namespace vzr::test {
namespace {

using block = std::array<i16, 64>;
using line = std::array<i64, 8>;

// All frequencies times 512.
line plain_pass(const line& x) {
  const i64 s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
  const i64 d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
  const i64 e0 = s07 + s34, e1 = s07 - s34, e2 = s16 + s25, e3 = s16 - s25;
  // 724 / 1024 stands for 1 / sqrt(2). The shift applies to the whole product and rounds down,
  // also below zero, so a kernel has to round at this same place to agree bit for bit.
  const i64 m = 724 * (d16 - d25) >> 10, n = 724 * (d16 + d25) >> 10;
  const i64 p = d07 + n, s = d07 - n, q = d34 + m, r = d34 - m;
  const i64 z = 277 * (e1 + e3), z1 = 141 * (p + q), z2 = 602 * (r + s);
  return {512 * (e0 + e2), z1 + 569 * p, z + 392 * e1, z2 - 1004 * r,
          512 * (e0 - e2), z2 - 200 * s, z - 946 * e3, z1 - 851 * q};
}

block plain_fdct(const block& residual) {
  line rows[8];
  for (int y = 0; y < 8; ++y) {
    std::copy_n(&residual[8 * y], 8, rows[y].begin());
    rows[y] = plain_pass(rows[y]);
  }
  block coefficients;
  for (int x = 0; x < 8; ++x) {
    line column;
    for (int y = 0; y < 8; ++y) column[y] = rows[y][x];
    column = plain_pass(column);
    // The two passes scale by 512 * 512 = 2^18, and 3 more bits divide by 8, as the orthonormal
    // transform does. A flat residual of 255 sums to 16320: 2^18 * 16320 no longer fits 32 bits,
    // and the shift leaves 2040. It rounds down, so at frequency 0 a lone 1 gives 0 but a lone -1
    // gives -1.
    for (int y = 0; y < 8; ++y) coefficients[8 * y + x] = static_cast<i16>(column[y] >> 21);
  }
  return coefficients;
}

double basis(int frequency, int place) {
  // One row of the orthonormal DCT matrix: the divisor is sqrt(8) for frequency 0 and 2 for the
  // others, so no scaling is left over when two of them are multiplied.
  const auto wave = [](int k, int i) { return std::cos((2 * i + 1) * k * std::numbers::pi / 16) / (k ? 2 : sqrt(8)); };
  return wave(frequency / 8, place / 8) * wave(frequency % 8, place % 8);
}

void check_fdct(const block& residual) {
  u8 source[8][11], prediction[8][9];
  int sad = 0;
  for (int i = 0; i < 64; ++i) {
    // Splits the signed residual into two unsigned blocks whose difference it is: -7 becomes
    // source 0 and prediction 7. This holds only for residuals from -255 to 255.
    source[i / 8][i % 8] = std::max<int>(residual[i], 0);
    prediction[i / 8][i % 8] = std::max(-residual[i], 0);
    sad += std::abs(residual[i]);
  }
  block found;
  // The strides 11 and 9 differ from each other and from 8, so a kernel that mixes them up or
  // ignores them reads wrong samples.
  h263::fdct(found.data(), reinterpret_cast<u8*>(source), 11, reinterpret_cast<u8*>(prediction), 9);
  ASSERT_EQ(found, plain_fdct(residual));
  for (int frequency = 0; frequency < 64; ++frequency) {
    ASSERT_LE(std::abs(found[frequency]), std::min(h263::fdct_bound(sad), h263::max_fdct_coefficient));
  }
}

// Each drives one coefficient to its extreme, where a sum of 32 bits would overflow.
TEST(fdct, patterns_of_every_frequency) {
  for (int frequency = 0; frequency < 64; ++frequency) {
    for (const int amplitude : {255, -255, 1, -1}) {
      block residual;
      double ideal = 0;
      for (int place = 0; place < 64; ++place) {
        // With the signs of the basis function every product has the same sign, so the sum is as
        // large as this amplitude allows. Frequency 0 at 255 gives 64 * 255 / 8 = 2040.
        residual[place] = basis(frequency, place) > 0 ? amplitude : -amplitude;
        ideal += residual[place] * basis(frequency, place);
      }
      check_fdct(residual);
      // Ties the integer formula itself to the real cosines. The tolerance covers its rounded
      // constants and shifts.
      EXPECT_NEAR(plain_fdct(residual)[frequency], ideal, 3) << frequency;
    }
  }
}

// Sparse blocks come closest to the bound by which the encoders skip the transform.
TEST(fdct, random_blocks) {
  random_source random;
  // A failed ASSERT leaves only check_fdct, so the loop has to look for the failure itself.
  for (int round = 0; round < 20000 && !HasFailure(); ++round) {
    const int amplitude = 255 >> round % 8;
    block residual = {};
    // Between 1 and 256 writes, where a repeated place overwrites the earlier value. Round 20
    // makes 1 << 2 = 4 writes of at most 255 >> 4 = 15.
    for (int i = 0; i < 1 << round / 8 % 9; ++i) residual[random.between(0, 63)] = random.edgy(-amplitude, amplitude);
    check_fdct(residual);
  }
}

void check_quantiser(const block& coefficients, int quant, bool intra, int max_level) {
  const auto steps =
      intra ? h263::quantiser::for_intra(quant, max_level) : h263::quantiser::for_inter(quant, max_level);
  std::array<u16, 64> expected, found = {};
  u64 positions = 0;
  for (int position = 0; position < 64; ++position) {
    const int place = h263::raster_zigzag[position];
    // Inter blocks have a dead zone of quant / 2, intra blocks none. With quant 10, an inter 25
    // gives (25 - 5) / 20 = 1 and 24 gives 19 / 20 = 0. Levels are magnitudes, so -25 gives 1 too.
    const int excess = std::max(std::abs(coefficients[place]) - (intra ? 0 : quant / 2), 0);
    expected[place] = std::min(excess / (2 * quant), max_level);
    // Levels lie in raster order, but the bits of the mask count in zigzag order.
    positions |= u64{expected[place] != 0} << position;
  }
  ASSERT_EQ(steps.quantise(found.data(), coefficients.data()), positions) << quant;
  ASSERT_EQ(found, expected) << quant;
}

TEST(quantiser, divides_every_coefficient_exactly) {
  for (int quant = 1; quant <= h263::max_quant; ++quant) {
    // Each run of 64 successive values starts with the last value of the run before it. At quant 1
    // the limit of 127 cuts inter levels from 256 on, as 256 / 2 = 128.
    for (int first = -2047; first < 2048 - 63; first += 63) {
      block coefficients;
      std::iota(coefficients.begin(), coefficients.end(), first);
      check_quantiser(coefficients, quant, true, 2047);
      check_quantiser(coefficients, quant, false, 127);
    }
  }
}

TEST(quantiser, finds_a_lone_level_at_the_edge_of_the_dead_zone) {
  for (int place = 0; place < 64; ++place) {
    for (const int value : {24, 25, -24, -25}) {
      block coefficients = {};
      coefficients[place] = value;
      check_quantiser(coefficients, 10, false, 127);
    }
  }
}

template <int Width, int Height>
void check_sad(random_source& random) {
  // The first block ends with its last sample and not with a full stride: 19 * 15 + 16 = 301
  // samples for 16x16.
  const std::vector<u8> a = random.samples(19 * (Height - 1) + Width), b = random.samples(Width * Height);
  int expected = 0;
  for (int i = 0; i < Width * Height; ++i) expected += std::abs(a[i / Width * 19 + i % Width] - b[i]);
  EXPECT_EQ((sad<Width, Height>(a.data(), 19, b.data(), Width)), expected);
}

TEST(block_measures, sad_and_variance) {
  random_source random;
  for (int round = 0; round < 200; ++round) {
    check_sad<16, 16>(random);
    check_sad<8, 8>(random);
    check_sad<4, 4>(random);

    const std::vector<u8> samples = random.samples(256);
    // The mean is rounded down before the deviations are taken, and these are summed as absolute
    // values, not squares.
    const int mean = std::accumulate(samples.begin(), samples.end(), 0) / 256;
    int expected = 0;
    for (const u8 sample : samples) expected += std::abs(sample - mean);
    EXPECT_EQ(h263::mb_variance(samples.data(), 16), expected);
  }
}

}  // namespace
}  // namespace vzr::test
