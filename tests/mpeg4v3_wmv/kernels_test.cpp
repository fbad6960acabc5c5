// The vector kernels against plain formulas.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "mpeg4v3_wmv/codes/x8_constants.h"
#include "mpeg4v3_wmv/kernels/deblock.h"
#include "mpeg4v3_wmv/kernels/idct.h"
#include "mpeg4v3_wmv/kernels/mpel.h"
#include "mpeg4v3_wmv/kernels/x8_predict.h"
#include "support/random.h"
#include "vazurizor/mpeg4v3_wmv.h"

namespace vzr::wmv {
namespace {

constexpr isize stride = 48;
constexpr isize origin = 8 * stride + 8;
constexpr int rounds = 400;

class wmv_kernels : public testing::Test {
 protected:
  // Noise of a random height around a random level, so that filters meet both smooth and rough lines.
  void new_picture() {
    const int level = random.edgy(0, 255), noise = 1 << random.between(0, 8);
    actual.resize(stride * stride);
    for (u8& sample : actual) sample = clip_u8(level + random.between(-noise, noise));
    expected = actual;
  }

  test::random_source random;
  std::vector<u8> actual, expected;
};

// `p` is the first sample after the edge.
void filter_line(u8* p, isize step, int quantiser) {
  const auto activity = [&](int i) {
    return (2 * (p[i * step] - p[(i + 3) * step]) - 5 * (p[(i + 1) * step] - p[(i + 2) * step]) + 4) >> 3;
  };
  const int a0 = activity(-2), a3 = std::min(std::abs(activity(-4)), std::abs(activity(0)));
  if (std::abs(a0) >= quantiser || a3 >= std::abs(a0)) return;
  const int limit = (p[-step] - p[0]) / 2;
  const int d = clip(5 * ((a0 < 0 ? -a3 : a3) - a0) / 8, std::min(limit, 0), std::max(limit, 0));
  p[-step] -= d;
  p[0] += d;
}

void x8_filter_line(u8* p, isize step, int quantiser) {
  int s[10], level_pairs = 0;
  for (int i = 0; i < 10; ++i) s[i] = p[(i - 5) * step];
  for (int i = 0; i < 9; ++i) level_pairs += std::abs(s[i] - s[i + 1]) <= (quantiser + 10) >> 3;
  const auto [lowest, highest] = std::minmax_element(s + 1, s + 9);
  if (level_pairs < 6 || *highest - *lowest >= 2 * quantiser) return filter_line(p, step, quantiser);
  for (int i = 0; i < 4; ++i) p[(i - 2) * step] = ((4 - i) * s[2] + 3 * s[3 + i] + (1 + i) * s[7] + 4) >> 3;
}

TEST_F(wmv_kernels, edge_filters) {
  for (int round = 0; round < rounds; ++round) {
    new_picture();
    const int q = random.edgy(1, 31), count = random.between(1, 3);
    constexpr isize far = 20 * stride;
    u8 *const got = &actual[origin], *const want = &expected[origin];
    const auto lines = [&](auto filter, isize first, int length, isize along, isize across) {
      for (int i = 0; i < length; ++i) filter(want + first + i * along, across, q);
    };

    df_hor_luma(got, stride, 2, q);
    lines(filter_line, 0, 32, 1, stride);
    df_hor_chroma(got + 8 * stride, got + far, stride, count, q);
    for (const isize first : {8 * stride, far}) lines(filter_line, first, 8 * count, 1, stride);
    df_ver(got, got + far, stride, count, q);
    for (isize edge = 0; edge < count; ++edge) {
      for (const isize first : {isize{0}, far}) lines(filter_line, first + 8 * edge, 8, stride, 1);
    }
    ASSERT_EQ(actual, expected) << "loop filter, round " << round;

    x8_df_hor(got, stride, q);
    lines(x8_filter_line, 0, 8, 1, stride);
    x8_df_ver(got, stride, q);
    lines(x8_filter_line, 0, 8, stride, 1);
    ASSERT_EQ(actual, expected) << "X8 filter, round " << round;
  }
}

int mpel_sample(const u8* p, int quarters, bool half_row) {
  const auto taps = [](auto at) { return (9 * (at(0) + at(1)) - at(-1) - at(2) + 8) >> 4; };
  const auto vertically = [&](auto row) { return half_row ? taps(row) : row(0); };
  const int whole = vertically([&](int y) { return int{p[y * stride + quarters / 2]}; });
  const int half = vertically([&](int y) { return taps([&](int x) { return p[y * stride + x]; }); });
  return clip_u8(quarters == 0 ? whole : quarters == 2 ? half : (whole + half + 1) >> 1);
}

TEST_F(wmv_kernels, mpel_prediction) {
  for (int round = 0; round < rounds; ++round) {
    new_picture();
    const std::vector<u8> reference = random.samples(stride * stride);
    const int quarters = round % 4, half_row = round / 4 % 2;
    mc_mpel16x16[half_row][quarters](&actual[origin], stride, &reference[origin], stride);
    for (int i = 0; i < 256; ++i) {
      const isize at = origin + i / 16 * stride + i % 16;
      expected[at] = mpel_sample(&reference[at], quarters, half_row);
    }
    ASSERT_EQ(actual, expected) << quarters << " quarters, " << half_row << " halves";
  }
}

// In 64 bits, wrapped where 32 can overflow.
void idct8(i16* x, isize step, bool columns) {
  const auto rotate = [&](int i, i64 a, int j, i64 b) {
    const i64 sum = a * x[i * step] + b * x[j * step];
    return columns ? (sum + 4) >> 3 : sum;
  };
  const i64 a = rotate(1, 2841, 7, 565), b = rotate(1, 565, 7, -2841);
  const i64 c = rotate(3, 2408, 5, 1609), d = rotate(5, 2408, 3, -1609);
  const i64 t = rotate(2, 2676, 6, 1108), u = rotate(2, 1108, 6, -2676);
  const auto diagonal = [](i64 v) { return (i64{static_cast<i32>(181 * v)} + 128) >> 8; };
  const i64 scale = columns ? 256 : 2048, dc = x[0] * scale + (columns ? 8192 : 128), middle = x[4 * step] * scale;
  const i64 even[4] = {dc + middle + t, dc - middle + u, dc - middle - u, dc + middle - t};
  const i64 odd[4] = {a + c, diagonal(a - c + b - d), diagonal(a - c - b + d), b + d};
  for (int i = 0; i < 4; ++i) {
    x[i * step] = static_cast<i16>((even[i] + odd[i]) >> (columns ? 14 : 8));
    x[(7 - i) * step] = static_cast<i16>((even[i] - odd[i]) >> (columns ? 14 : 8));
  }
}

void idct4(i16* x, isize step, int shift) {
  const int z[4] = {x[0], x[step], x[2 * step], x[3 * step]};
  const int even[2] = {1448 * (z[0] + z[2]), 1448 * (z[0] - z[2])};
  const int odd[2] = {1892 * z[1] + 784 * z[3], 784 * z[1] - 1892 * z[3]};
  for (int i = 0; i < 2; ++i) {
    x[i * step] = static_cast<i16>((even[i] + odd[i] + (1 << (shift - 1))) >> shift);
    x[(3 - i) * step] = static_cast<i16>((even[i] - odd[i] + (1 << (shift - 1))) >> shift);
  }
}

TEST_F(wmv_kernels, half_transforms) {
  for (int round = 0; round < rounds; ++round) {
    new_picture();
    const bool wide = round % 2;
    const int limit = (1 << random.between(2, 15)) - 1;
    i16 values[64];
    random.fill(values, -limit - 1, limit);
    h263::coef_block block;
    for (int i = 0; i < 64; ++i) block[h263::coef_index(i / 8, i % 8)] = values[i];
    (wide ? idct8x4_add : idct4x8_add)(&actual[origin], stride, block);

    for (i16* row = values; row < values + 64; row += 8) {
      wide ? idct8(row, 1, false) : (idct4(row, 1, 7), idct4(row + 4, 1, 7));
    }
    for (i16* column = values; column < values + 8; ++column) {
      wide ? (idct4(column, 8, 16), idct4(column + 32, 8, 16)) : idct8(column, 8, true);
    }
    for (int i = 0; i < 64; ++i) {
      u8& sample = expected[origin + i / 8 * stride + i % 8];
      sample = clip_u8(sample + values[i]);
    }
    ASSERT_EQ(actual, expected) << (wide ? "8x4" : "4x8") << " up to " << limit;
  }
}

int x8_smooth_sum(const u8* first, isize step, int count, int place) {
  int sums[2] = {};
  for (int i = 0; i < count; ++i) {
    const int distance = std::abs(i - place);
    if (i < 8 || place >= (i < 10 ? 5 : 7)) sums[distance % 2] += first[i * step] << 4 >> distance / 2;
  }
  return sums[0] + ((sums[1] * 181 + 128) >> 8);
}

// `p` is the block's first sample.
int x8_sample(const u8* p, int mode, int x, int y) {
  const auto top = [&](int k) { return p[k - stride]; };
  const auto left = [&](int r) { return p[r * stride - 1]; };
  const auto rim = [&](int from_corner) { return from_corner >= 0 ? top(from_corner - 1) : left(-from_corner - 1); };
  switch (mode) {
    case 0:
      return (x8_smooth_sum(p - stride, 1, 12, x) * x8_smooth_top_weights[y][x] +
              x8_smooth_sum(p - 1, stride, 8, y) * x8_smooth_left_weights[y][x] + 32768) >>
             16;
    case 1: return top(std::min(x + 2 * y + 2, 15));
    case 2: return top(x + y + 1);
    case 3: return top(x + (y + 1) / 2);
    case 4: return (top(x) + p[x - 2 * stride] + 1) >> 1;
    case 5: return 2 * x >= y ? rim(1 + x - (y + 1) / 2) : rim(1 + 2 * x - y);
    case 6: return rim(x - y);
    case 7: return x <= 2 * y ? rim(x / 2 - y) : (rim(x - 2 * y - 1) + rim(x - 2 * y) + 1) >> 1;
    case 8: return (left(y) + p[y * stride - 2] + 1) >> 1;
    case 9: return left(std::min(x + y + 1, 7));
    case 10: return ((8 - x) * left(y) + x * top(x) + 4) >> 3;
    default: return ((8 - y) * top(x) + y * left(y) + 4) >> 3;
  }
}

TEST_F(wmv_kernels, x8_prediction) {
  for (int round = 0; round < rounds; ++round) {
    new_picture();
    const int mode = round % x8_modes;
    x8_predict(&actual[origin], stride, x8_neighbourhood(&actual[origin], stride, {true, true, true}), mode);
    for (int i = 0; i < 64; ++i) {
      expected[origin + i / 8 * stride + i % 8] = x8_sample(&expected[origin], mode, i % 8, i / 8);
    }
    ASSERT_EQ(actual, expected) << "mode " << mode;
  }
}

TEST_F(wmv_kernels, exported_dequantiser) {
  for (int round = 0; round < rounds; ++round) {
    const int q = random.edgy(1, 31), intra = round % 2, pattern = random.between(0, 63), dc_scale = q / 2 + 6;
    std::array<i16, 384> got{};
    // Mostly small levels, and in every fourth round levels of any size, whose products pass 16 bits.
    const int largest = round % 4 == 3 ? INT16_MAX : 300;
    for (i16& level : got) level = static_cast<i16>(random.between(-largest, largest) / random.between(1, 300));
    std::array<i16, 384> want = got;
    for (int i = 0; i < 384; ++i) {
      const int level = want[i], block = i / 128 * 2 + i % 16 / 8;
      if (level == 0 || !(intra || pattern & 32 >> block)) continue;
      const int magnitude = (2 * std::abs(level) + 1) * q - (q % 2 == 0);
      const bool is_dc = intra && i % 128 % 8 == 0 && i % 128 < 16;
      want[i] = static_cast<i16>(is_dc ? clip(level * dc_scale, INT16_MIN, INT16_MAX)
                                       : clip(level < 0 ? -magnitude : magnitude, -2048, 2047));
    }
    kwmv8_dq_mb(got.data(), q, intra, pattern, dc_scale);
    ASSERT_EQ(got, want);
  }
}

}  // namespace
}  // namespace vzr::wmv
