// Each kernel against the standard's formula, on random input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "support/random.h"
#include "vc1/kernels/deblock.h"
#include "vc1/kernels/mc.h"
#include "vc1/kernels/overlap.h"
#include "vc1/kernels/sample_map.h"
#include "vc1/kernels/transform.h"

namespace vzr::vc1 {
namespace {

using test::random_source;
using block = std::array<i16, 64>;

// Runs each VC-1 sample kernel and a slow, direct model of it on the same random input and demands
// equal results. The transform, prediction and loop filter tests work in an area of 32 rows, with
// the block at `origin`, and compare the whole area, so a write outside the block fails as well.
// The models are written for one sample or one line at a time, and the tests loop them over the
// block. Input goes from the small values of ordinary streams to the limits of the types, where
// wrapping and clipping must agree too.
constexpr int stride = 64;
// Row 8, column 8. Prediction reads up to two samples before a block and two past its end, which
// stays inside the area.
constexpr int origin = 8 * stride + 8;
constexpr usize area = usize{32} * stride;

// ---- Transforms ----

int basis(int points, int k, int n) {
  // Row k is the k-th basis vector and n the sample along it.
  constexpr int four[4][4] = {{17, 17, 17, 17}, {22, 10, -10, -22}, {17, -17, -17, 17}, {10, -22, 22, -10}};
  constexpr int eight[8][8] = {{12, 12, 12, 12, 12, 12, 12, 12},     {16, 15, 9, 4, -4, -9, -15, -16},
                               {16, 6, -6, -16, -16, -6, 6, 16},     {15, -4, -16, -9, 9, 16, 4, -15},
                               {12, -12, -12, 12, 12, -12, -12, 12}, {9, -16, 4, 15, -15, -4, 16, -9},
                               {6, -16, 16, -6, -6, 16, -16, 6},     {4, -9, 15, -16, 16, -15, 9, -4}};
  return points == 4 ? four[k][n] : eight[k][n];
}

// Each stage keeps 16 bits, as the buffers between them do, also for coefficients that no valid stream has.
int plain_residual(const block& coefficients, int width, int height, int x, int y) {
  int sum = 0;
  for (int row = 0; row < height; ++row) {
    int first = 0;
    // Coefficients are stored column by column, hence the factor `height`. The horizontal stage
    // comes first, rounds with 4 and drops 3 bits.
    for (int col = 0; col < width; ++col) first += coefficients[col * height + row] * basis(width, col, x);
    sum += static_cast<i16>((first + 4) >> 3) * basis(height, row, y);
  }
  // The lower four rows of an eight-row block round with 65 instead of 64; in a block of four rows
  // y stays below 4. A lone first coefficient of 8 in an 8 x 8 block gives 96, then 12, then 144,
  // and a residual of 1.
  return static_cast<i16>((sum + 64 + (y >= 4)) >> 7);
}

template <int W, int H>
void check_inter_transform() {
  random_source random;
  for (int round = 0; round < 600; ++round) {
    const bool flat = round % 3 == 0;
    // Grows from 3 to 32767 over 14 rounds, so both ordinary and extreme coefficients occur.
    const int limit = (4 << round % 14) - 1;
    block coefficients{};
    random.fill(std::span(coefficients).first(flat ? 1 : W * H), -limit, limit);
    std::vector<u8> actual = random.samples(area), expected = actual;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        u8& sample = expected[origin + y * stride + x];
        sample = clip_u8(static_cast<i16>(sample + plain_residual(coefficients, W, H, x, y)));
      }
    }
    // With a lone first coefficient the short kernel must give what the full formula gives.
    if (flat) {
      itrans_add_dc<W, H>(&actual[origin], stride, coefficients[0]);
    } else {
      itrans_add<W, H>(&actual[origin], stride, coefficients.data());
    }
    ASSERT_EQ(actual, expected) << W << 'x' << H << ", round " << round;
  }
}

TEST(vc1_kernels, inter_transforms) {
  check_inter_transform<8, 8>();
  check_inter_transform<8, 4>();
  check_inter_transform<4, 8>();
  check_inter_transform<4, 4>();
}

TEST(vc1_kernels, intra_transform) {
  random_source random;
  for (int round = 0; round < 600; ++round) {
    const bool flat = round % 3 == 0;
    const int mquant = random.between(1, 31), bias = round % 2 * 128;
    // The step is twice the quantiser, perhaps plus one, and the offset is either zero or the
    // quantiser itself.
    const dequantizer ac = {2 * mquant + random.between(0, 1), random.between(0, 1) * mquant};
    const int limit = round % 4 == 3 ? 2047 : 1 + round % 20, dc_limit = round % 4 == 3 ? 32767 : 2047;
    block levels{}, coefficients, residual;
    if (!flat) random.fill(levels, -limit, limit);
    for (int i = 0; i < 64; ++i) {
      const i16 product = static_cast<i16>(levels[i] * ac.step);
      // The offset follows the sign of the product after its wrap to 16 bits, not that of the
      // level. With step 12 and offset 6 a level of 2 gives 30. With step 62 a level of 2047 wraps
      // to -4158, so the offset is subtracted. A zero product gets none.
      coefficients[i] = static_cast<i16>(product + clip(int{product}, -1, 1) * ac.offset);
    }
    // The first coefficient is set after the loop because it enters the transform as it is,
    // without step or offset.
    coefficients[0] = levels[0] = static_cast<i16>(random.between(-dc_limit, dc_limit));

    flat ? itrans_intra_dc(residual.data(), levels[0]) : itrans_intra(residual.data(), levels.data(), ac);
    u8 samples[64];
    put_residual(samples, 8, residual.data(), bias);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(residual[i], plain_residual(coefficients, 8, 8, i % 8, i / 8)) << "round " << round;
      ASSERT_EQ(samples[i], clip_u8(static_cast<i16>(residual[i] + bias)));
    }
  }
}

// ---- Prediction ----

int plain_bicubic(const u8* at, int dx, int dy, int r) {
  constexpr int taps[4][4] = {{}, {-4, 53, 18, -3}, {-1, 9, 9, -1}, {-3, 18, 53, -4}};
  const auto filter = [&](int phase, auto sample) {
    return taps[phase][0] * sample(-1) + taps[phase][1] * sample(0) + taps[phase][2] * sample(1) +
           taps[phase][3] * sample(2);
  };
  const auto vertical = [&](int x) { return filter(dy, [&](int y) { return at[y * stride + x]; }); };
  // The half-sample taps add up to 16 and the quarter-sample taps to 64, hence 4 or 6 bits to
  // drop.
  const int bits_x = dx == 2 ? 4 : 6, bits_y = dy == 2 ? 4 : 6;
  if (dx == 0 && dy == 0) return *at;
  // `r` moves ties in opposite directions for the two axes. A half-sample sum of 8 gives 1 with r
  // = 0 and 0 with r = 1 when horizontal, and 0 and 1 when vertical.
  if (dy == 0) return (filter(dx, [&](int x) { return at[x]; }) + (1 << (bits_x - 1)) - r) >> bits_x;
  if (dx == 0) return (vertical(0) + (1 << (bits_y - 1)) - 1 + r) >> bits_y;
  // The vertical pass runs first and drops all but 7 bits of the joint gain, which the horizontal
  // pass then removes. With both phases at a half that is 1 bit, then 7, together the 4 + 4 of the
  // taps.
  const int shift = bits_x + bits_y - 7;
  return (filter(dx, [&](int x) { return (vertical(x) + (1 << (shift - 1)) - 1 + r) >> shift; }) + 64 - r) >> 7;
}

int plain_bilinear(const u8* at, int dx, int dy, int r) {
  return ((4 - dy) * ((4 - dx) * at[0] + dx * at[1]) + dy * ((4 - dx) * at[stride] + dx * at[stride + 1]) + 8 - r) >> 4;
}

// Cb and Cr side by side.
template <mc_store Store>
void chroma_pair(u8* dst, const u8* ref, isize pitch, motion_vector mv, int rounding) {
  // The 8 is the distance from Cb to Cr, so the pair passes for one block 16 wide and the luma
  // comparison fits it.
  mc_chroma<Store>(dst, ref, pitch, 8, mv, rounding);
}

TEST(vc1_kernels, prediction) {
  using enum mc_store;
  const struct {
    void (*kernel)(u8*, const u8*, isize, motion_vector, int);
    int (*plain)(const u8*, int, int, int);
    int width, height;
    mc_store store;
  } cases[] = {
      {mc_bicubic<8, put>, plain_bicubic, 8, 8, put},
      {mc_bicubic<16, put>, plain_bicubic, 16, 16, put},
      {mc_bicubic<16, average>, plain_bicubic, 16, 16, average},
      {mc_bilinear<put>, plain_bilinear, 16, 16, put},
      {mc_bilinear<average>, plain_bilinear, 16, 16, average},
      {chroma_pair<put>, plain_bilinear, 16, 8, put},
      {chroma_pair<average>, plain_bilinear, 16, 8, average},
  };
  random_source random;
  for (const auto& each : cases) {
    for (int round = 0; round < 256; ++round) {
      // Sixty-four rounds visit every pair of phases, with whole steps of -1 and 0. `rounding`
      // changes every 64 rounds, so the first 128 cover all combinations on random samples and the
      // next 128 repeat them in black and white.
      const motion_vector mv(round % 8 - 4, round / 8 % 8 - 4);
      const int rounding = round / 64 % 2;
      std::vector<u8> ref = random.samples(area), actual = random.samples(area), expected = actual;
      // Only black and white reach the ends of the sums' range.
      if (round >= 128) std::ranges::generate(ref, [&] { return 255 * random.between(0, 1); });
      for (int y = 0; y < each.height; ++y) {
        for (int x = 0; x < each.width; ++x) {
          // The shift rounds down and the mask gives the phase that remains: -3 splits into -1
          // whole sample and phase 1.
          const u8* const at = &ref[origin + (y + (mv.y >> 2)) * stride + x + (mv.x >> 2)];
          const int value = clip_u8(each.plain(at, mv.x & 3, mv.y & 3, rounding));
          u8& sample = expected[origin + y * stride + x];
          sample = each.store == put ? value : (sample + value + 1) >> 1;
        }
      }
      each.kernel(&actual[origin], &ref[origin], stride, mv, rounding);
      ASSERT_EQ(actual, expected) << "case " << &each - cases << ", round " << round;
    }
  }
}

// ---- Edges ----

void plain_overlap(i16& x0, i16& x1, i16& x2, i16& x3, int line) {
  // Even lines round the outer pair of terms with 4 and 3, odd lines with 3 and 4, so that the
  // bias alternates along the edge.
  const int a = 4 - line % 2, b = 3 + line % 2;
  // The tuple holds all four results before any is stored, as each formula needs the old values.
  std::tie(x0, x1, x2, x3) = std::tuple((7 * x0 + x3 + a) >> 3, (-x0 + 7 * x1 + x2 + x3 + b) >> 3,
                                        (x0 + x1 + 7 * x2 - x3 + a) >> 3, (x0 + 7 * x3 + b) >> 3);
}

TEST(vc1_kernels, overlap) {
  random_source random;
  for (int round = 0; round < 200; ++round) {
    const int limit = round % 2 ? 32767 : 512;  // residuals of a valid stream, and any at all
    block first, second;
    random.fill(first, -limit, limit - 1);
    random.fill(second, -limit, limit - 1);
    block a = first, b = second;
    // Here `a` lies left of `b`: its last two columns meet the first two of `b`. Below, the same
    // blocks lie one above the other, and that pass starts from the results of this one.
    for (int y = 0; y < 8; ++y) plain_overlap(a[8 * y + 6], a[8 * y + 7], b[8 * y], b[8 * y + 1], y);
    oltrans_vblk(first.data(), second.data());
    ASSERT_EQ(std::tie(first, second), std::tie(a, b));

    for (int x = 0; x < 8; ++x) plain_overlap(a[48 + x], a[56 + x], b[x], b[8 + x], x);
    u8 rows[16];
    // The pointer is the first sample below the edge, so the kernel writes the 16 samples before
    // it: the last two rows of the upper block, finished and offset by 128. The lower block stays
    // a residual.
    oltrans_hblk(std::end(rows), 8, first.data(), second.data());
    ASSERT_EQ(second, b);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(rows[i], clip_u8(a[48 + i] + 128));
  }
}

// `at` is the first sample behind the edge.
bool plain_filter(u8* at, int step, int pquant) {
  // p(1) to p(4) lie before the edge and p(5) to p(8) behind it.
  const auto p = [&](int i) -> u8& { return at[(i - 5) * step]; };
  const auto activity = [&](int i) { return (2 * (p(i) - p(i + 3)) - 5 * (p(i + 1) - p(i + 2)) + 4) >> 3; };
  const int a0 = activity(3), a3 = std::min(std::abs(activity(1)), std::abs(activity(5))), limit = (p(4) - p(5)) / 2;
  if (limit == 0 || std::abs(a0) >= pquant || a3 >= std::abs(a0)) return false;
  // The clip keeps the correction between zero and half the step, so the two sides approach but do
  // not cross. Four samples of 100 against four of 108 give a0 = 3, a3 = 0 and a limit of -4. Then
  // d is -15 / 8 = -1, and the edge becomes 101 and 107.
  const int d = clip(5 * ((a0 < 0 ? -a3 : a3) - a0) / 8, std::min(limit, 0), std::max(limit, 0));
  p(4) -= d;
  p(5) += d;
  return true;
}

TEST(vc1_kernels, loop_filter) {
  random_source random;
  for (int round = 0; round < 3000; ++round) {
    const bool vertical = round % 3 == 0, joined = round % 3 == 1;
    const int along = vertical ? stride : 1, across = vertical ? 1 : stride, second = origin + (joined ? 8 : 24);
    // A narrow spread makes small steps, which the filter acts on; wide ones mostly exceed its
    // threshold.
    const int pquant = random.between(1, 31), spread = 255 >> round % 7, darkest = random.edgy(0, 255 - spread);
    const u32 segments = random.between(0, 15);
    std::vector<u8> actual(area);
    random.fill(actual, darkest, darkest + spread);
    std::vector<u8> expected = actual;
    for (int i = 0; i < 4; ++i) {
      u8* const at = &expected[(i < 2 ? origin : second) + i % 2 * 4 * along];
      if (!(segments & 8 >> i) || !plain_filter(at + isize{2} * along, across, pquant)) continue;
      for (const isize line : {0, 1, 3}) plain_filter(at + line * along, across, pquant);
    }
    if (joined) {
      df_hor16(&actual[origin], stride, segments, pquant);
    } else {
      (vertical ? df_ver : df_hor)(&actual[origin], &actual[second], stride, segments, pquant);
    }
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

// ---- Whole frames ----

TEST(vc1_kernels, sample_maps) {
  frmbuf from, to;
  ASSERT_EQ(from.allocate(16, 16), status::ok);
  ASSERT_EQ(to.allocate(16, 16), status::ok);
  // The last 256 samples of each plane, which are border.
  const auto tail = [](const plane& samples) {
    // The address is one row past the lower border, so stepping back 256 lands in the last samples
    // of the plane. A map that stopped at the picture would miss them.
    return samples.at(-samples.border, samples.height + samples.border) - 256;
  };
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) tail(from[c])[v] = v;
  }
  const auto check = [&](const frame_map& map, auto luma, auto chroma) {
    map_frame(to, from, map);
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) ASSERT_EQ(tail(to[c])[v], clip_u8(c ? chroma(v) : luma(v))) << map.luma.scale;
    }
  };

  // 200 goes down to 164, and `up` brings it back to 200.
  const auto down = [](int v) { return ((v - 128) >> 1) + 128; };
  const auto up = [](int v) { return 2 * v - 128; };
  check(range_reduction, down, down);
  check(range_expansion, up, up);
  for (int code = 0; code < 8; ++code) {
    // The factor runs from 9/8 for code 0 to 2 for code 7, around the chroma centre of 128. The
    // default luma map must leave luma as it is.
    check({{}, range_mapping(code)}, std::identity{}, [&](int v) { return (((v - 128) * (code + 9) + 4) >> 3) + 128; });
  }
  for (int lumscale = 0; lumscale < 64; ++lumscale) {
    for (const int lumshift : {-32, -1, 31}) {
      // Scale 0 is a special case that inverts: with a shift of -1, v becomes 257 - v before the
      // clip. Otherwise 64 is a factor of one, so a `lumscale` of 32 just adds `lumshift`.
      const int scale = lumscale ? lumscale + 32 : -64, shift = lumscale ? 64 * lumshift : 255 * 64 - 128 * lumshift;
      const auto luma = [&](int v) { return (scale * v + shift + 32) >> 6; };
      // Chroma is scaled around 128 and takes no part in the shift.
      check(intensity_compensation(lumscale, lumshift), luma,
            [&](int v) { return (scale * (v - 128) + 128 * 64 + 32) >> 6; });
    }
  }
}

}  // namespace
}  // namespace vzr::vc1
