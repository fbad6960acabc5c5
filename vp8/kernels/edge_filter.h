// The loop filter's arithmetic (RFC 6386 section 15) on 16 lines at once, and the ways of getting those lines into
// vectors. Across an edge the samples are p3 p2 p1 p0 | q0 q1 q2 q3.
#pragma once

#include "common/simd/simd.h"

namespace vzr::vp8 {

using simd::i8x16;
using simd::u8x16;

// The same in every lane. `edge` is at most 193.
struct edge_limits {
  u8x16 edge;
  u8x16 interior;
  u8x16 hev_threshold;

  static edge_limits of(int edge_level, int interior, int hev_threshold) {
    return {u8x16::splat(2 * edge_level + interior), u8x16::splat(interior), u8x16::splat(hev_threshold)};
  }
};

// p3 to q3.
using edge_samples = u8x16[8];

namespace detail {

VZR_INLINE u8x16 step_is_small(const edge_samples& s, u8x16 edge_limit) {
  const auto& [p3, p2, p1, p0, q0, q1, q2, q3] = s;
  const u8x16 step = abs_diff(p0, q0);
  return le(add_sat(add_sat(step, step), abs_diff(p1, q1) >> 1), edge_limit);
}

struct line_masks {
  i8x16 filtered;
  i8x16 low_variance;
};

VZR_INLINE line_masks classify_lines(const edge_samples& s, const edge_limits& limits) {
  const auto& [p3, p2, p1, p0, q0, q1, q2, q3] = s;
  const u8x16 near = max(abs_diff(p1, p0), abs_diff(q1, q0));
  const u8x16 far = max(max(abs_diff(p3, p2), abs_diff(p2, p1)), max(abs_diff(q3, q2), abs_diff(q2, q1)));
  return {simd::as<i8>(le(max(near, far), limits.interior) & step_is_small(s, limits.edge)),
          simd::as<i8>(le(near, limits.hev_threshold))};
}

VZR_INLINE i8x16 outer_step(u8x16 p1, u8x16 q1) { return sub_sat(simd::as<i8>(p1 ^ 128), simd::as<i8>(q1 ^ 128)); }

// outer + 3 * (q0 - p0), saturated. On a line that is filtered the difference fits a byte.
VZR_INLINE i8x16 filter_value(i8x16 outer, u8x16 p0, u8x16 q0) {
  const i8x16 step = simd::as<i8>(q0 - p0);
  return add_sat(add_sat(add_sat(outer, step), step), step);
}

// What p0 gains and what q0 loses.
VZR_INLINE i8x16 p_share(i8x16 value) { return add_sat(value, i8x16::splat(3)) >> 3; }
VZR_INLINE i8x16 q_share(i8x16 value) { return add_sat(value, i8x16::splat(4)) >> 3; }

}  // namespace detail

// Each filter reads `depth` samples on either side and changes `reach` of them.

struct simple_filter {
  static constexpr int depth = 2, reach = 1;

  static VZR_INLINE void apply(edge_samples& s, const edge_limits& limits) {
    using namespace detail;
    auto& [p3, p2, p1, p0, q0, q1, q2, q3] = s;
    const i8x16 value = filter_value(outer_step(p1, q1), p0, q0) & simd::as<i8>(step_is_small(s, limits.edge));
    p0 = add_sat(p0, p_share(value));
    q0 = sub_sat(q0, q_share(value));
  }
};

struct subblock_filter {
  static constexpr int depth = 4, reach = 2;

  static VZR_INLINE void apply(edge_samples& s, const edge_limits& limits) {
    using namespace detail;
    auto& [p3, p2, p1, p0, q0, q1, q2, q3] = s;
    const auto [filtered, low_variance] = classify_lines(s, limits);
    const i8x16 value = filter_value(and_not(outer_step(p1, q1), low_variance), p0, q0) & filtered;
    const i8x16 q0_gain = -q_share(value);
    const i8x16 q1_gain = (q0_gain >> 1) & low_variance;
    p1 = sub_sat(p1, q1_gain);
    p0 = add_sat(p0, p_share(value));
    q0 = add_sat(q0, q0_gain);
    q1 = add_sat(q1, q1_gain);
  }
};

struct macroblock_filter {
  static constexpr int depth = 4, reach = 3;

  static VZR_INLINE void apply(edge_samples& s, const edge_limits& limits) {
    using namespace detail;
    auto& [p3, p2, p1, p0, q0, q1, q2, q3] = s;
    const auto [filtered, low_variance] = classify_lines(s, limits);
    const i8x16 value = filter_value(outer_step(p1, q1), p0, q0) & filtered;

    // A line takes either the sharp or the smooth correction. -((k * x + 63) >> 7) equals (-k * x + 64) >> 7.
    const i8x16 smooth = value & low_variance, sharp = value ^ smooth;
    const i8x16 q0_gain = simd::mul_q7<-27>(smooth);
    const i8x16 q1_gain = simd::mul_q7<-18>(smooth);
    const i8x16 q2_gain = simd::mul_q7<-9>(smooth);
    p2 = sub_sat(p2, q2_gain);
    p1 = sub_sat(p1, q1_gain);
    p0 = add_sat(p0, p_share(sharp) - q0_gain);
    q0 = add_sat(q0, q0_gain - q_share(sharp));
    q1 = add_sat(q1, q1_gain);
    q2 = add_sat(q2, q2_gain);
  }
};

// The 16 lines of a luma block, or 8 each of U and V, from the block's first sample.

struct luma_lines {
  static constexpr int size = 16;
  u8* y;
  isize stride;

  VZR_INLINE u8x16 load_row(int row) const { return u8x16::load(y + row * stride); }
  VZR_INLINE void store_row(int row, u8x16 samples) const { samples.store(y + row * stride); }
  VZR_INLINE u8* upper() const { return y; }
  VZR_INLINE u8* lower() const { return y + 8 * stride; }
};

struct chroma_lines {
  static constexpr int size = 8;
  u8* u;
  u8* v;
  isize stride;

  VZR_INLINE u8x16 load_row(int row) const {
    return combine(simd::u8x8::load(u + row * stride), simd::u8x8::load(v + row * stride));
  }
  VZR_INLINE void store_row(int row, u8x16 samples) const {
    low(samples).store(u + row * stride);
    store_unaligned(v + row * stride, simd::lane<1>(simd::as<u64>(samples)));
  }
  VZR_INLINE u8* upper() const { return u; }
  VZR_INLINE u8* lower() const { return v; }
};

// Filters the horizontal edge above the first row.
template <class Filter, class Lines>
VZR_INLINE void filter_horizontal_edge(Lines lines, const edge_limits& limits) {
  edge_samples s = {};
  VZR_UNROLL
  for (int i = -Filter::depth; i < Filter::depth; ++i) s[4 + i] = lines.load_row(i);
  Filter::apply(s, limits);
  VZR_UNROLL
  for (int i = -Filter::reach; i < Filter::reach; ++i) lines.store_row(i, s[4 + i]);
}

// Filters the vertical edge left of the first column.
template <class Filter, class Lines>
VZR_INLINE void filter_vertical_edge(Lines lines, const edge_limits& limits) {
  constexpr int stored = std::bit_ceil(u32{Filter::reach});
  edge_samples s = {};
  if constexpr (Filter::depth == 4) {
    load_columns(s, lines.upper() - 4, lines.lower() - 4, lines.stride);
  } else {
    u8x16 columns[4];
    load_columns(columns, lines.upper() - 2, lines.lower() - 2, lines.stride);
    VZR_UNROLL
    for (int i = 0; i < 4; ++i) s[2 + i] = columns[i];
  }
  Filter::apply(s, limits);
  u8x16 changed[2 * stored];
  VZR_UNROLL
  for (int i = 0; i < 2 * stored; ++i) changed[i] = s[4 - stored + i];
  store_columns(lines.upper() - stored, lines.lower() - stored, lines.stride, changed);
}

}  // namespace vzr::vp8
