// The vector kernels against the formulas of RFC 6386, on random input.
#include <gtest/gtest.h>

#include "support/random.h"
#include "vazurizor/vp8.h"
#include "vp8/kernels/intra.h"
#include "vp8/kernels/loop_filter.h"
#include "vp8/kernels/mc.h"
#include "vp8/kernels/transform.h"

namespace vzr::vp8 {
namespace {

// Each draw advances this one generator, so the input of a test depends on which tests ran before
// it in the process.
test::random_source source;

// A block at (0, 0) with room around it.
struct canvas {
  static constexpr int stride = 48;
  // Every new canvas gets its own noise, so an expected canvas has to be copied from the actual
  // one. Comparing all samples afterwards also catches writes outside the block.
  std::vector<u8> samples = source.samples(48 * stride);

  // Valid x runs from -16 to 31 and y from -8 to 39.
  u8* at(int x, int y) { return &samples[(y + 8) * stride + x + 16]; }
  u8& operator()(int x, int y) { return *at(x, y); }
};

// ---- Transforms ----

using block = std::array<int, 16>;

// Columns first; `step` maps four values to four.
template <class Step>
block separable(block v, Step step, auto finish) {
  for (int x = 0; x < 4; ++x) {
    const std::array column = step(v[x], v[x + 4], v[x + 8], v[x + 12]);
    // The first pass wraps to 16 bits, as the kernels must for extreme coefficients; `finish`
    // rounds only after the second pass.
    for (int y = 0; y < 4; ++y) v[4 * y + x] = static_cast<i16>(column[y]);
  }
  for (int i = 0; i < 16; i += 4) std::ranges::transform(step(v[i], v[i + 1], v[i + 2], v[i + 3]), &v[i], finish);
  return v;
}

// A lone first coefficient of 8 fills column 0 with 8, then every row with (8 + 4) >> 3 = 1.
block inverse_dct(const block& coefficients) {
  const auto step = [](int a, int b, int c, int d) {
    // With 16-bit inputs the largest product is 32768 * 35468, about 1.16 billion, which still
    // fits an int.
    const int u = b + (b * 20091 >> 16) + (d * 35468 >> 16), v = (b * 35468 >> 16) - d - (d * 20091 >> 16);
    return std::array{a + c + u, a - c + v, a - c - v, a + c - u};
  };
  return separable(coefficients, step, [](int x) { return (x + 4) >> 3; });
}

block inverse_walsh(const block& coefficients) {
  const auto step = [](int a, int b, int c, int d) {
    return std::array{a + b + c + d, a + b - c - d, a - b - c + d, a - b + c - d};
  };
  // Here the rounded sum wraps to 16 bits before the shift, unlike in the DCT: 32766 + 3 becomes
  // -32767, which shifts to -4096.
  return separable(coefficients, step, [](int x) { return static_cast<i16>(x + 3) >> 3; });
}

void add_block(canvas& picture, int x, int y, const block& residual) {
  for (int i = 0; i < 16; ++i) picture(x + i % 4, y + i / 4) = clip_u8(picture(x + i % 4, y + i / 4) + residual[i]);
}

// Some blocks empty, some flat, some full.
struct random_coefficients {
  // The same coefficients in two layouts: `packed` for the kernels and `plain`, in raster order,
  // for the formulas.
  mb_coefficients packed = {};
  block plain[25] = {};

  // `most` caps the kinds in this macroblock: 0 leaves a block empty, 1 gives it only its first
  // coefficient and 2 gives it all sixteen.
  random_coefficients(int limit, bool has_y2) {
    const int most = source.between(0, 2);
    for (int b = 0; b < 24 + has_y2; ++b) {
      // Block 24, the second-order luma block, is always full. With it present, luma blocks start
      // at coefficient 1, so one of kind 1 stays empty.
      const int kind = b == 24 ? 2 : source.between(0, most), first = has_y2 && b < 16;
      for (int i = first; i < (kind == 2 ? 16 : kind); ++i) {
        packed.block(b)[mb_coefficients::offset_of(i)] = plain[b][i] = source.edgy(-limit - 1, limit);
        // One bit stands for two neighbouring blocks: blocks 4 and 5 share bit 2. It is set even
        // when the drawn value is zero.
        packed.coded |= 1 << b / 2;
        packed.with_ac |= (i > 0) << b / 2;
      }
    }
    // Only `plain` gets the first luma coefficients filled in; the kernels must derive them from
    // block 24 themselves.
    for (int b = 0; has_y2 && b < 16; ++b) plain[b][0] = inverse_walsh(plain[24])[b];
  }

  // Compares with a fresh object: the residual kernels must leave the coefficients zeroed for the
  // next macroblock.
  bool consumed() const { return std::memcmp(packed.pairs, mb_coefficients{}.pairs, sizeof packed.pairs) == 0; }
};

TEST(vp8_kernels, residual_is_exact_over_the_whole_coefficient_range) {
  // Every third round draws from the full 16-bit range, where wrapping matters, and every second
  // one has a second-order block.
  for (int round = 0; round < 600; ++round) {
    random_coefficients coef(round % 3 == 0 ? 32767 : 200, round % 2);
    canvas actual, expected = actual;
    add_luma_residual(actual.at(0, 0), canvas::stride, coef.packed);
    add_chroma_residual(actual.at(16, 0), actual.at(16, 8), canvas::stride, coef.packed);
    for (int b = 0; b < 16; ++b) add_block(expected, b % 4 * 4, b / 4 * 4, inverse_dct(coef.plain[b]));
    // The four U blocks fill rows 0 to 7 and the four V blocks rows 8 to 15, matching the two
    // pointers passed above.
    for (int b = 0; b < 8; ++b) add_block(expected, 16 + b % 2 * 4, b / 2 * 4, inverse_dct(coef.plain[16 + b]));
    ASSERT_EQ(actual.samples, expected.samples) << round;
    ASSERT_TRUE(coef.consumed());
  }
}

// ---- Intra prediction ----

int block_sample(const intra_edges& edges, int size, block_mode mode, int x, int y) {
  const int left = edges.left[y * edges.left_step];
  if (mode == block_mode::vertical) return edges.above[x];
  if (mode == block_mode::horizontal) return left;
  if (mode == block_mode::true_motion) return clip_u8(left + edges.above[x] - edges.above[-1]);
  int sum = 0;
  for (int i = 0; i < size; ++i)
    sum += edges.has_above * edges.above[i] + edges.has_left * edges.left[i * edges.left_step];
  // DC averages whichever edges exist, with rounding: only the row above of a 16-sample block
  // gives (sum + 8) / 16. With neither edge the prediction is 128.
  const int count = size * (edges.has_above + edges.has_left);
  return count ? (sum + count / 2) / count : 128;
}

TEST(vp8_kernels, whole_block_prediction) {
  // The low bits of `round` pick the case: two for the mode, then one each for the row above, the
  // left column and the size. The 320 rounds run all 32 combinations ten times.
  for (int round = 0; round < 320; ++round) {
    const auto mode = static_cast<block_mode>(round % 4);
    const int size = round & 16 ? 8 : 16;
    // The extra sample in `above` is the corner, which true motion reads at index -1.
    const std::vector<u8> above = source.samples(size + 1), left = source.samples(size);
    const intra_edges edges = {&above[1], left.data(), 1, (round & 4) != 0, (round & 8) != 0};
    canvas actual, expected = actual;
    if (size == 8) {
      predict_block<8>(actual.at(0, 0), canvas::stride, mode, edges);
    } else {
      // Takes the mode as a plain number, so the values of `block_mode` must match those of the
      // exported function.
      kvp8_mt_ipred_16x16_l(edges.above, edges.left, actual.at(0, 0), canvas::stride, round % 4, round & 4, round & 8);
    }
    for (int i = 0; i < size * size; ++i)
      expected(i % size, i / size) = block_sample(edges, size, mode, i % size, i / size);
    ASSERT_EQ(actual.samples, expected.samples) << round;
  }
}

// e(0) is the corner, e(1 + x) the row above and e(-1 - y) the left column.
int subblock_sample(subblock_mode mode, auto e, int x, int y) {
  const auto two = [&](int k) { return (e(k) + e(k + 1) + 1) >> 1; };
  const auto three = [&](int k) { return (e(k - 1) + 2 * e(k) + e(k + 1) + 2) >> 2; };
  switch (mode) {
    case subblock_mode::dc: return (e(1) + e(2) + e(3) + e(4) + e(-1) + e(-2) + e(-3) + e(-4) + 4) >> 3;
    case subblock_mode::true_motion: return clip_u8(e(-1 - y) + e(1 + x) - e(0));
    case subblock_mode::vertical: return three(1 + x);
    case subblock_mode::horizontal: return three(-1 - y);
    case subblock_mode::ld: return three(2 + x + y);
    case subblock_mode::rd: return three(x - y);
    case subblock_mode::vr: return x == 0 && y > 1 ? three(1 - y) : y % 2 ? three(x - y / 2) : two(x - y / 2);
    case subblock_mode::vl: return x == 3 && y > 1 ? three(4 + y) : y % 2 ? three(2 + x + y / 2) : two(1 + x + y / 2);
    case subblock_mode::hd: return y == 0 && x > 1 ? three(x - 1) : x % 2 ? three(x / 2 - y) : two(x / 2 - y - 1);
    case subblock_mode::hu: return x % 2 ? three(-2 - y - x / 2) : two(-2 - y - x / 2);
  }
  return 0;
}

TEST(vp8_kernels, subblock_prediction_and_residual) {
  for (int round = 0; round < 200; ++round) {
    random_coefficients coef(300, false);
    subblock_mode modes[16];
    source.fill(modes, 0, subblock_modes - 1);
    canvas actual, expected = actual;

    i16 residual[16][16];
    store_luma_residual(residual, coef.packed);
    reconstruct_subblocks(actual.at(0, 0), canvas::stride, actual.at(0, -1), modes, residual, coef.packed.coded);

    for (int b = 0; b < 16; ++b) {
      const int x0 = b % 4 * 4, y0 = b / 4 * 4;
      // Past either end the last sample repeats: k = 9, which `ld` needs at its last sample, reads
      // as 8, and k = -5 as -4. To the right of the macroblock all four block rows use the row
      // above the macroblock: block 7 starts at (12, 4), and its k = 5 reads (16, -1), not (16,
      // 3).
      const auto edge = [&](int k) -> int {
        const int x = x0 + std::min(k, 8) - 1;
        return k < 0 ? expected(x0 - 1, y0 - 1 - std::max(k, -4)) : expected(x, x < 16 ? y0 - 1 : -1);
      };
      // The edges come from `expected`, so each block must have its residual added before the next
      // one is predicted from it.
      for (int i = 0; i < 16; ++i) expected(x0 + i % 4, y0 + i / 4) = subblock_sample(modes[b], edge, i % 4, i / 4);
      add_block(expected, x0, y0, inverse_dct(coef.plain[b]));
    }
    ASSERT_EQ(actual.samples, expected.samples) << round;
  }
}

// ---- Motion compensation ----

// `sample` takes the offset from the whole-sample position.
int interpolated(bool bilinear, int fraction, auto sample) {
  static constexpr int taps[8][6] = {{0, 0, 128, 0, 0, 0},     {0, -6, 123, 12, -1, 0},  {2, -11, 108, 36, -8, 1},
                                     {0, -9, 93, 50, -6, 0},   {3, -16, 77, 77, -16, 3}, {0, -6, 50, 93, -9, 0},
                                     {1, -8, 36, 108, -11, 2}, {0, -1, 12, 123, -6, 0}};
  if (bilinear) return ((128 - 16 * fraction) * sample(0) + 16 * fraction * sample(1) + 64) >> 7;
  int sum = 64;
  for (int i = 0; i < 6; ++i) sum += taps[fraction][i] * sample(i - 2);
  return clip_u8(sum >> 7);
}

void check_phases(const mc_phases& kernels, bool bilinear, int width, int planes) {
  constexpr int v_row = 18;
  for (int phase = 0; phase < 64; ++phase) {
    const int fx = phase % 8, fy = phase / 8, rows = 4 << source.between(0, 2);
    canvas reference, actual, expected = actual;
    // The source starts one sample right and down, and the vector is -8 to -1 eighths. For fx = 3
    // that is 1 - 5/8 = 3/8, so negative vectors must round down to the whole sample. The last
    // argument is the distance to the second plane.
    kernels(actual.at(0, 0), reference.at(1, 1), canvas::stride, rows, fx - 8, fy - 8, v_row * canvas::stride);
    for (int i = 0; i < planes * rows * width; ++i) {
      // Runs through the first plane and then the second, which starts 18 rows down and so clears
      // even 16 rows of the first.
      const int x = i % width, y = i / width % rows + i / width / rows * v_row;
      expected(x, y) = interpolated(bilinear, fy, [&](int dy) {
        // The horizontal result is rounded and clipped before the vertical filter uses it; the
        // reverse order could give other samples.
        return interpolated(bilinear, fx, [&](int dx) { return reference(x + dx, y + dy); });
      });
    }
    ASSERT_EQ(actual.samples, expected.samples) << width << " wide, " << planes << " planes, " << fx << ", " << fy;
  }
}

TEST(vp8_kernels, interpolation_at_every_phase) {
  for (const bool bilinear : {false, true}) {
    const mc_kernels& kernels = bilinear ? mc_2t : mc_6t;
    // Dividing by 8 turns widths 4, 8 and 16 into table indices 0, 1 and 2.
    for (const int width : {4, 8, 16}) check_phases(kernels.luma[width / 8], bilinear, width, 1);
    for (const int width : {4, 8}) check_phases(kernels.chroma[width / 8], bilinear, width, 2);
  }
}

// ---- Loop filter, against its exported one-line forms ----

enum class filter_kind { macroblock, subblock, simple };

struct filter_case {
  u8 level = source.edgy(1, 63), interior = source.edgy(1, 63), threshold = source.between(0, 3);
  canvas actual, expected;

  // Noise of any strength, also against black and white, so that every mask goes both ways.
  filter_case() {
    const int centre = source.edgy(0, 255), spread = 1 << source.between(0, 6);
    for (u8& sample : actual.samples) sample = clip_u8(centre + source.edgy(-spread, spread));
    // Must follow the loop, since the default initializers gave the two canvases different noise.
    expected = actual;
  }

  // `q0` is the first sample behind the edge. `pitch` steps across the edge, while the loop steps
  // along it, so a vertical edge has pitch 1 and advances by a whole stride.
  void expect_edge(filter_kind kind, int edge_level, bool vertical, u8* q0, int lines,
                   int stride = canvas::stride) const {
    const int pitch = vertical ? 1 : stride;
    for (int i = 0; i < lines; ++i, q0 += vertical ? stride : 1) {
      if (kind == filter_kind::simple) {
        kvp8_simple_filter(kvp8_simple_filter_mask(interior, edge_level, q0, pitch), q0, pitch);
      } else {
        (kind == filter_kind::macroblock ? kvp8_normal_filter_mb : kvp8_normal_filter_sb)(
            kvp8_normal_filter_mask(interior, edge_level, q0, pitch), kvp8_normal_filter_hevmask(threshold, q0, pitch),
            q0, pitch);
      }
    }
  }
};

TEST(vp8_kernels, exported_edge_filters) {
  const struct {
    filter_kind kind;
    bool vertical;
    decltype(&kvp8_loop_filt_hor_edge_luma) luma;
    decltype(&kvp8_loop_filt_hor_edge_chroma) chroma;
  } edges[] = {
      {filter_kind::macroblock, false, kvp8_mbloop_filt_hor_edge_luma, kvp8_mbloop_filt_hor_edge_chroma},
      {filter_kind::macroblock, true, kvp8_mbloop_filt_ver_edge_luma, kvp8_mbloop_filt_ver_edge_chroma},
      {filter_kind::subblock, false, kvp8_loop_filt_hor_edge_luma, kvp8_loop_filt_hor_edge_chroma},
      {filter_kind::subblock, true, kvp8_loop_filt_ver_edge_luma, kvp8_loop_filt_ver_edge_chroma},
      {filter_kind::simple, false, kvp8_loop_filt_simple_hor_edge, nullptr},
      {filter_kind::simple, true, kvp8_loop_filt_simple_ver_edge, nullptr},
  };
  for (int round = 0; round < 1800; ++round) {
    const auto& [kind, vertical, luma, chroma] = edges[round % 6];
    filter_case c;
    // Reaches 65, the highest edge level that a macroblock edge can get from a level of 63.
    c.level += 2;
    luma(c.actual.at(0, 0), canvas::stride, &c.level, &c.interior, &c.threshold);
    c.expect_edge(kind, c.level, vertical, c.expected.at(0, 0), 16);
    if (chroma) {
      // U and V lie side by side at row 24, below the luma rows that the first call can reach.
      chroma(c.actual.at(0, 24), canvas::stride, &c.level, &c.interior, &c.threshold, c.actual.at(16, 24));
      for (const int x : {0, 16}) c.expect_edge(kind, c.level, vertical, c.expected.at(x, 24), 8);
    }
    ASSERT_EQ(c.actual.samples, c.expected.samples) << round;
  }
}

TEST(vp8_kernels, macroblock_filters_keep_the_order_of_edges) {
  for (int round = 0; round < 960; ++round) {
    const bool left = round & 1, top = round & 2, inner = round & 4, simple = round & 8;
    filter_case c;
    const filter_params params = {edge_limits::of(c.level + 2, c.interior, c.threshold),
                                  edge_limits::of(c.level, c.interior, c.threshold)};
    // All vertical edges come before the horizontal ones, which then read samples already
    // filtered. Edge 0 needs its neighbour flag and gets level + 2; the edges at 4, 8 and 12 need
    // `inner`. With neither, the loop runs from 4 to 4 and does nothing.
    const auto expect_block = [&](u8* first, int size, int stride) {
      for (const bool vertical : {true, false}) {
        for (int i = (vertical ? left : top) ? 0 : 4; i < (inner ? size : 4); i += 4) {
          const filter_kind kind = simple   ? filter_kind::simple
                                   : i == 0 ? filter_kind::macroblock
                                            : filter_kind::subblock;
          c.expect_edge(kind, c.level + (i == 0 ? 2 : 0), vertical, first + (vertical ? i : i * stride), size, stride);
        }
      }
    };
    u8* const y = c.actual.at(0, 0);
    expect_block(c.expected.at(0, 0), 16, canvas::stride);
    if (simple) {
      (inner ? loop_filter_simple<true> : loop_filter_simple<false>)(y, canvas::stride, params, left, top);
    } else {
      (inner ? loop_filter_normal<true> : loop_filter_normal<false>)(y, c.actual.at(0, 20), c.actual.at(0, 30),
                                                                     canvas::stride, params, left, top);
      // Chroma uses half the luma stride, 24, so the eight lines of a plane take up only four
      // canvas rows.
      for (const int row : {20, 30}) expect_block(c.expected.at(0, row), 8, canvas::stride / 2);
    }
    ASSERT_EQ(c.actual.samples, c.expected.samples) << round;
  }
}

}  // namespace
}  // namespace vzr::vp8
