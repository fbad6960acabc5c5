/*
 * Predicts 8x8 blocks from the samples to their left and above, which the constructor of the
 * neighbourhood first gathers into one array. The array runs around the corner without a break, so
 * that an oblique direction is just an offset into it. For the blending modes, tables made at
 * compile time name two samples and their weights for each place, and one shared loop applies
 * them. The smooth mode has its own path, which weighs whole sides by distance.
 */
#include "mpeg4v3_wmv/kernels/x8_predict.h"

#include <array>

#include "common/simd/simd.h"
#include "mpeg4v3_wmv/codes/x8_constants.h"

namespace vzr::wmv {
namespace {

using namespace simd;
using around = x8_neighbourhood;

// Every mode but the smooth one blends two samples of the neighbourhood; the first weighs `eighths`.
struct sample_blend {
  // Indices into the neighbourhood's samples. With one sample given, both are the same and the
  // weights of 4 and 4 return it unchanged.
  int first;
  int second = first;
  int eighths = 4;
};

// Gives the samples for column x and row y. `left` falls as y grows, since the left side is stored
// from the bottom up: row 0 is at 15 and row 7 at 8. Mode 1 at x = 7, y = 7 would reach 24 + 14 +
// 2 = 40, which belongs to the far row, and so stops at 32, the end of the top row. Mode 9
// likewise stops at the lowest left sample.
constexpr sample_blend blend_of(int mode, int x, int y) {
  const int left = around::corner - 1 - y, top = around::top + x;
  switch (mode) {
    case 1: return {std::min(top + 2 * y + 2, around::top + 15)};
    case 2: return {top + y + 1};
    case 3: return {top + (y + 1) / 2};
    case x8_vertical: return {top, around::far_top + x};
    case 5: return {2 * x >= y ? top - (y + 1) / 2 : top + x - y};
    case 6: return {around::corner + x - y};
    case 7: return x <= 2 * y ? sample_blend{left + 1 + x / 2} : sample_blend{top - 2 * y - 2, top - 2 * y - 1};
    case x8_horizontal: return {left, left - around::left + around::far_left};
    case 9: return {std::max(left - 1 - x, around::left)};
    case x8_blend_rightwards: return {top, left, x};
    default: return {left, top, y};
  }
}

// Each of the two samples comes from 16 neighbouring ones, and so from one table look-up.
struct blend_table {
  struct source {
    // The highest start from which a 16-byte load stays within the 41 samples. In the vertical
    // mode the far row begins at 33, so its start remains 25 and its indices are 8 to 15.
    int start = around::size - 16;
    u8 index[64] = {};
    u8 weight[64] = {};
  } sources[2];

  constexpr blend_table() = default;
  constexpr explicit blend_table(int mode) {
    for (int i = 0; i < 64; ++i) {
      const sample_blend blend = blend_of(mode, i % 8, i / 8);
      sources[0].start = std::min(sources[0].start, blend.first);
      sources[1].start = std::min(sources[1].start, blend.second);
    }
    // A second pass is needed because indices are relative to the lowest sample used, known only
    // after the first.
    for (int i = 0; i < 64; ++i) {
      const sample_blend blend = blend_of(mode, i % 8, i / 8);
      sources[0].index[i] = blend.first - sources[0].start;
      sources[1].index[i] = blend.second - sources[1].start;
      sources[0].weight[i] = blend.eighths;
      sources[1].weight[i] = 8 - blend.eighths;
    }
  }
};

// Entry `mode - 1` serves `mode`, as mode 0 has no table.
constexpr auto blend_tables = [] {
  std::array<blend_table, x8_modes - 1> tables;
  for (int mode = 1; mode < x8_modes; ++mode) tables[mode - 1] = blend_table(mode);
  return tables;
}();

void predict_blend(u8* dst, isize stride, const u8* samples, const blend_table& table) {
  const auto& [first, second] = table.sources;
  const u8x16 first_samples = u8x16::load(samples + first.start), second_samples = u8x16::load(samples + second.start);
  // One turn makes two rows of eight. The two weights of a place add up to 8, so the sum is at
  // most 2040 and a rounded shift by 3 restores the scale.
  for (int i = 0; i < 64; i += 16, dst += 2 * stride) {
    const i16x16 part = mul_wide(lookup(first_samples, u8x16::load(first.index + i)), u8x16::load(first.weight + i));
    const i16x16 sum =
        mla_wide(part, lookup(second_samples, u8x16::load(second.index + i)), u8x16::load(second.weight + i));
    store_rows<8, 2>(dst, stride, round_pack_u8<3>(sum));
  }
}

// What sample i of a side gives to place j: 16, falling by sqrt(2) with each step between them. The weights at odd
// distances are kept apart and lack their factor of 1 / sqrt(2). Samples beyond the block reach its last places only.
constexpr auto smoothing_weights = [] {
  std::array<std::array<std::array<i16, 8>, 2>, 12> weights{};
  for (int i = 0; i < 12; ++i) {
    // Samples 8 and 9 reach places 5 to 7, and samples 10 and 11 place 7 alone.
    for (int j = i < 8 ? 0 : i < 10 ? 5 : 7; j < 8; ++j) {
      const int distance = i < j ? j - i : i - j;
      weights[i][distance % 2][j] = static_cast<i16>(16 >> distance / 2);
    }
  }
  return weights;
}();

// Adds up the side's weighted samples for eight places at once. `Step` is -1 for the left side,
// whose row 0 has the highest index.
template <int Count, int Step>
VZR_INLINE i16x8 smooth_side(const u8* first) {
  i16x8 even = i16x8::zero(), odd = i16x8::zero();
  VZR_UNROLL
  for (int i = 0; i < Count; ++i) {
    even += i16x8::load(smoothing_weights[i][0].data()) * first[i * Step];
    odd += i16x8::load(smoothing_weights[i][1].data()) * first[i * Step];
  }
  // 181 * 128 / 32768 is about 0.7070, the factor that the odd distances still lack. One
  // multiplication after the sum rounds once, not once per sample.
  return even + mul_q15(odd, i16x8::splat(181 * 128));
}

void predict_smooth(u8* dst, isize stride, const u8* samples) {
  const i16x8 top = smooth_side<12, 1>(samples + around::top);
  i16 left[8];
  smooth_side<8, -1>(samples + around::corner - 1).store(left);
  for (int y = 0; y < 8; ++y, dst += stride) {
    const i32x8 from_top = mul_wide(top, i16x8::load(x8_smooth_top_weights[y]));
    const i32x8 sum = mla_wide(from_top, i16x8::splat(left[y]), i16x8::load(x8_smooth_left_weights[y]));
    // The mask keeps the low byte before the saturating pack: 256 becomes 0, not 255.
    pack_u8(round_pack_i16<16>(sum) & 255).store(dst);
  }
}

}  // namespace

x8_neighbourhood::x8_neighbourhood(const u8* block, isize stride, x8_place place) {
  if (!place.has_left && !place.has_above) {
    std::memset(samples, mean = 128, size);
    range = 0;
    return;
  }

  int sum = 0;
  u8 lowest = 255, highest = 0;
  // Takes in the eight samples next to the block on one side. The corner, the samples above right
  // and the far ones do not count towards `range`.
  const auto take_side = [&](int first) {
    for (int i = first; i < first + 8; ++i) {
      sum += samples[i];
      lowest = std::min(lowest, samples[i]);
      highest = std::max(highest, samples[i]);
    }
  };
  if (place.has_left) {
    for (int y = 0; y < 8; ++y) {
      samples[far_left + 7 - y] = block[y * stride - 2];
      samples[left + 7 - y] = block[y * stride - 1];
    }
    take_side(left);
  }
  if (place.has_above) {
    // Sixteen samples are read even if the block above right is missing, so that memory must be
    // readable. Its half is then overwritten with the last sample above the block.
    std::memcpy(samples + top, block - stride, 16);
    if (!place.has_above_right) std::memset(samples + top + 8, samples[top + 7], 8);
    std::memcpy(samples + far_top, block - 2 * stride, 8);
    take_side(top);
  }
  range = highest - lowest;

  if (place.has_left && place.has_above) {
    sum += samples[corner] = block[-stride - 1];
  } else {
    const int side_mean = (sum + 4) >> 3;
    // With only the left side, the fill covers the corner and both upper rows; with only the upper
    // one, both left columns and the corner.
    std::memset(samples + (place.has_left ? corner : 0), side_mean, place.has_left ? size - corner : corner + 1);
    // Stands for the eight samples of the missing side and the corner.
    sum += 9 * side_mean;
  }
  sum += samples[top + 8] + samples[top + 9];
  // Division by 19, rounded to nearest: 6899 / 2^17 is about 1 / 19, and 62091 is 9 * 6899. A sum
  // of 1900 gives 1909 * 6899 >> 17 = 100.
  mean = (sum * 6899 + 62091) >> 17;  // of 19 samples
}

// `mode` must be 0 to 11, as it indexes the tables unchecked.
void x8_predict(u8* dst, isize stride, const x8_neighbourhood& neighbourhood, int mode) {
  if (mode == x8_smooth) return predict_smooth(dst, stride, neighbourhood.samples);
  predict_blend(dst, stride, neighbourhood.samples, blend_tables[mode - 1]);
}

void x8_fill(u8* dst, isize stride, u8 value) {
  for (int y = 0; y < 8; ++y) u8x8::splat(value).store(dst + y * stride);
}

void x8_add_constant(u8* dst, isize stride, int residual) {
  const i16x8 residuals = i16x8::splat(static_cast<i16>(residual));
  // The sum is formed in 16 bits and clipped on packing, so 250 + 20 gives 255.
  for (int y = 0; y < 8; ++y, dst += stride) pack_u8(add_wide(residuals, u8x8::load(dst))).store(dst);
}

}  // namespace vzr::wmv
