// Every filter takes the 16 lines across an edge at once: those of the luma plane, or 8 of Cb and 8 of Cr.
#include "h264/kernels/deblock.h"

#include "common/simd/simd.h"
#include "h264/kernels/tables.h"

namespace vzr::h264 {
namespace {

using namespace simd;

// ---- Thresholds (8.7.2.2) ----

// Alpha and tC0 by bS; bS 0 has an alpha of 0, which no line passes.
struct limit_row {
  // A row is loaded as one vector, so the field order is part of the lookup: bytes 0 to 3 are
  // alpha by bS, 4 to 7 tC0 by bS, and 8 to 15 beta.
  u32 alphas, tc0s;
  u64 betas;  // the same in every byte
};

// By qPav plus an offset, with room at both ends in place of clipping.
constexpr int max_offset = 12;
// Row i serves the index i - 12, clipped to 0 to 51. A qPav of 5 with an offset of -12 lands on
// row 5, index -7, and gets the limits of index 0.
constexpr auto limit_rows = [] {
  std::array<limit_row, max_qp + 1 + 2 * max_offset> rows{};
  for (int i = 0; limit_row & row : rows) {
    const auto& [alpha, beta, tc0] = filter_limits_table[clip(i++ - max_offset, 0, max_qp)];
    row = {alpha * 0x01010100u, static_cast<u32>(tc0[0] << 8 | tc0[1] << 16 | tc0[2] << 24),
           beta * 0x0101010101010101u};
  }
  return rows;
}();

// What the samples of each line are held against.
struct line_limits {
  u8x16 alpha, beta, tc0;
};

// The limits of an edge before its strengths are known. `by_strength` holds the alphas and tC0s of a limit_row; for
// chroma, those of Cb and then those of Cr.
struct edge_limits {
  u8x16 by_strength, beta;

  VZR_INLINE line_limits of_lines(u8x16 index) const {
    return {lookup(by_strength, index), beta, lookup(by_strength, index + 4)};
  }
  // Repeats each segment's bS over its four lines: bytes s0 s1 s2 s3 become pairs after the first
  // zip and runs of four after the second.
  VZR_INLINE line_limits luma(u32 strengths) const {
    const u8x16 segments = as<u8>(u32x4::splat(strengths)), pairs = zip_lo(segments, segments);
    return of_lines(zip_lo(pairs, pairs));
  }
  // A segment spans only two chroma lines, so one zip is enough. Adding 8 in the upper half sends
  // the Cr lines to the second row in `by_strength`.
  VZR_INLINE line_limits chroma(u32 strengths) const {
    const u8x16 segments = as<u8>(u32x4::splat(strengths));
    return of_lines(zip_lo(segments, segments) + combine(u8x8::zero(), u8x8::splat(8)));
  }
  // Alpha is the same for every nonzero bS, so the entry of bS 3 also serves bS 4, which has none
  // of its own. The strong filters do not use tC0.
  VZR_INLINE line_limits strongest_luma() const { return {broadcast<3>(by_strength), beta, u8x16::zero()}; }
  VZR_INLINE line_limits strongest_chroma() const {
    return {shuffle<3, 3, 3, 3, 3, 3, 3, 3, 11, 11, 11, 11, 11, 11, 11, 11>(by_strength), beta, u8x16::zero()};
  }
};

// A slice's view of the table.
class limit_source {
 public:
  explicit limit_source(const mb_filter& filter)
      : a_(limit_rows.data() + max_offset + filter.offset_a), b_(limit_rows.data() + max_offset + filter.offset_b) {}

  VZR_INLINE edge_limits luma(usize qp) const { return {row(a_, qp), as<u8>(u64x2::splat(b_[qp].betas))}; }
  // Low halves of the A rows carry alpha and tC0, high halves of the B rows carry beta, each with
  // Cb below Cr.
  VZR_INLINE edge_limits chroma(usize cb_qp, usize cr_qp) const {
    return {as<u8>(zip_lo(as<u64>(row(a_, cb_qp)), as<u64>(row(a_, cr_qp)))),
            as<u8>(zip_hi(as<u64>(row(b_, cb_qp)), as<u64>(row(b_, cr_qp))))};
  }

 private:
  static VZR_INLINE u8x16 row(const limit_row* rows, usize qp) {
    return u8x16::load(reinterpret_cast<const u8*>(rows + qp));
  }

  const limit_row *a_, *b_;
};

// ---- Lines (8.7.2.3, 8.7.2.4). `q` points at q0 in an array of vectors, so that p0 is q[-1]. ----

VZR_INLINE u8x16 filtered_lines(const u8x16* q, const line_limits& limits) {
  // The comparison is strict, so the alpha of 0 at bS 0 fails on every line, and segments without
  // strength need no branch.
  return lt(abs_diff(q[-1], q[0]), limits.alpha) & lt(max(abs_diff(q[-2], q[-1]), abs_diff(q[1], q[0])), limits.beta);
}

// Moves p0 and q0 by up to `tc`. The step is (((p1 - q1) >> 2) + (q0 - p0) + 1) >> 1 in bytes: where q0 - p0 saturates
// it exceeds every tC all the same.
VZR_INLINE void move_inner_samples(u8x16* q, u8x16 tc) {
  // Flipping the top bit makes the samples signed. Averaging with -1, rounded up, is a shift right
  // by 1, which turns the half difference into a quarter. With p1, p0, q0, q1 of 60, 62, 70, 72
  // the step is (-3 + 8 + 1) >> 1 = 3; a tC of 2 limits it, giving 64 and 68.
  const i8x16 inner = sub_sat(as<i8>(q[0] ^ 0x80), as<i8>(q[-1] ^ 0x80));
  const i8x16 outer = avg_up(half_difference(q[-2], q[1]), i8x16::splat(-1));
  const i8x16 step = clamp(avg_up(outer, inner), -as<i8>(tc), as<i8>(tc));
  q[-1] = add_sat(q[-1], step);
  q[0] = sub_sat(q[0], step);
}

VZR_INLINE void filter_luma(u8x16* q, const line_limits& limits) {
  // With beta masked to 0 on unfiltered lines, neither side can count as flat there, and every
  // reach below becomes 0, which leaves the samples as they are.
  const u8x16 filtered = filtered_lines(q, limits), beta = limits.beta & filtered;
  const u8x16 p_flat = lt(abs_diff(q[-3], q[-1]), beta), q_flat = lt(abs_diff(q[2], q[0]), beta);
  // Taken before p0 and q0 move, as the outer samples are steered by the unfiltered middle. They
  // are themselves changed last, because move_inner_samples still reads the old p1 and q1.
  const u8x16 middle = avg_up(q[-1], q[0]);
  const auto move_outer = [&](u8x16 sample, u8x16 beyond, u8x16 reach) VZR_INLINE_LAMBDA {
    return clamp(avg_down(beyond, middle), sub_sat(sample, reach), add_sat(sample, reach));
  };
  // A true mask is -1 in each byte, so subtracting it adds 1 to tC: a tC0 of 2 with both sides
  // flat gives 4.
  move_inner_samples(q, (limits.tc0 & filtered) - p_flat - q_flat);
  q[-2] = move_outer(q[-2], q[-3], limits.tc0 & p_flat);
  q[1] = move_outer(q[1], q[2], limits.tc0 & q_flat);
}

VZR_INLINE void filter_chroma(u8x16* q, const line_limits& limits) {
  move_inner_samples(q, (limits.tc0 + 1) & filtered_lines(q, limits));
}

// (2 p1 + p0 + q1 + 2) >> 2.
VZR_INLINE u8x16 soften(u8x16 p1, u8x16 p0, u8x16 q1) { return avg_up(avg_down(p0, q1), p1); }

VZR_INLINE void filter_luma_strong(u8x16* q, const line_limits& limits) {
  const u8x16 filtered = filtered_lines(q, limits);
  // Flat lines also need a small step across the edge; with an alpha of 40 it must be below 12.
  // Other filtered lines change only p0 and q0.
  const u8x16 beta = limits.beta & filtered & lt(abs_diff(q[-1], q[0]), (limits.alpha >> 2) + 2);
  const i16x16 inner = add_wide(q[-1], q[0]);
  // Written for the p side.
  const auto side = [&](u8x16 p3, u8x16& p2, u8x16& p1, u8x16& p0, u8x16 q1) VZR_INLINE_LAMBDA {
    const u8x16 flat = lt(abs_diff(p2, p0), beta);
    const i16x16 three = add_wide(inner, p1), four = add_wide(three, p2), outer = add_wide(p3, p2);
    p0 = select(flat, round_pack_u8<3>(add_wide(three + four, q1)), select(filtered, soften(p1, p0, q1), p0));
    p1 = select(flat, round_pack_u8<2>(four), p1);
    p2 = select(flat, round_pack_u8<3>(outer + outer + four), p2);
  };
  // The first call overwrites p1, but the q side needs its unfiltered value. `inner` was summed
  // beforehand for the same reason.
  const u8x16 p1 = q[-2];
  side(q[-4], q[-3], q[-2], q[-1], q[1]);
  side(q[3], q[2], q[1], q[0], p1);
}

VZR_INLINE void filter_chroma_strong(u8x16* q, const line_limits& limits) {
  const u8x16 filtered = filtered_lines(q, limits);
  q[-1] = select(filtered, soften(q[-2], q[-1], q[1]), q[-1]);
  q[0] = select(filtered, soften(q[1], q[0], q[-2]), q[0]);
}

// ---- Edges ----

constexpr bool is_strong(u32 strengths) { return strengths & 4; }

VZR_NOINLINE void luma_vertical_edge(u8* at, isize stride, u32 strengths, edge_limits limits) {
  u8* const lower = at + 8 * stride;
  u8x16 v[8];
  load_columns(v, at - 4, lower - 4, stride);
  if (is_strong(strengths)) {
    filter_luma_strong(v + 4, limits.strongest_luma());
    store_columns(at - 4, lower - 4, stride, v);
  } else {
    filter_luma(v + 4, limits.luma(strengths));
    // The normal filter changes p1 to q1 at most, so four columns go back instead of eight.
    store_columns<4>(at - 2, lower - 2, stride, {v[2], v[3], v[4], v[5]});
  }
}

// All three inner edges between one pair of transposes.
VZR_NOINLINE void luma_vertical_inner_edges(u8* at, isize stride, const u8 (&bs)[4][4], edge_limits limits) {
  // Once transposed, columns are rows and an edge is a step of four vectors. The edges go left to
  // right, as each reads samples that the one before may have changed. An edge with no strength
  // passes through unchanged.
  u8x16 v[16];
  const u8* from = at;
  VZR_UNROLL
  for (u8x16& row : v) row = load_and_step<16>(from, stride);
  transpose(v);
  VZR_UNROLL
  for (int edge = 1; edge < 4; ++edge) filter_luma(v + 4 * edge, limits.luma(load_unaligned<u32>(bs[edge])));
  transpose(v);
  VZR_UNROLL
  for (const u8x16 row : v) store_and_step(at, stride, row);
}

// Lets `filter` change the `Changed` rows on either side of a horizontal edge, of the `Read` rows that it sees.
template <int Read, int Changed, class Load, class Store, class Filter>
VZR_INLINE void filter_rows(isize stride, Load load, Store store, Filter filter) {
  u8x16 v[2 * Read];
  VZR_UNROLL
  for (int y = -Read; y < Read; ++y) v[Read + y] = load(y * stride);
  filter(v + Read);
  VZR_UNROLL
  for (int y = -Changed; y < Changed; ++y) store(y * stride, v[Read + y]);
}

VZR_INLINE void luma_horizontal(u8* at, isize stride, u32 strengths, edge_limits limits, bool may_be_strong) {
  const auto load = [&](isize offset) VZR_INLINE_LAMBDA { return u8x16::load(at + offset); };
  const auto store = [&](isize offset, u8x16 row) VZR_INLINE_LAMBDA { row.store(at + offset); };
  if (may_be_strong && is_strong(strengths)) {
    filter_rows<4, 3>(stride, load, store,
                      [&](u8x16* q) VZR_INLINE_LAMBDA { filter_luma_strong(q, limits.strongest_luma()); });
  } else {
    filter_rows<3, 2>(stride, load, store, [&](u8x16* q) VZR_INLINE_LAMBDA { filter_luma(q, limits.luma(strengths)); });
  }
}

VZR_INLINE void filter_chroma_edge(u8x16* q, u32 strengths, edge_limits limits, bool may_be_strong) {
  if (may_be_strong && is_strong(strengths)) {
    filter_chroma_strong(q, limits.strongest_chroma());
  } else {
    filter_chroma(q, limits.chroma(strengths));
  }
}

// Cb fills the low half of each vector and Cr the high half; the distance between the planes
// serves as the stride that stores both.
VZR_INLINE void chroma_horizontal(u8* cb, u8* cr, isize stride, u32 strengths, edge_limits limits, bool may_be_strong) {
  filter_rows<2, 1>(
      stride, [&](isize offset) VZR_INLINE_LAMBDA { return combine(u8x8::load(cb + offset), u8x8::load(cr + offset)); },
      [&](isize offset, u8x16 rows) VZR_INLINE_LAMBDA { store_rows<8, 2>(cb + offset, cr - cb, rows); },
      [&](u8x16* q) VZR_INLINE_LAMBDA { filter_chroma_edge(q, strengths, limits, may_be_strong); });
}

// ---- Macroblocks ----

// qPav of the three planes at once.
VZR_INLINE mb_qps mean_qps(const mb_qps& a, const mb_qps& b) {
  // Adds all bytes in one word. A sum is at most 51 + 51 + 1 = 103, so nothing carries into the
  // next byte, and & 63 removes the bit that the shift brings down from it. QPs of 26 and 31 give
  // 58 >> 1 = 29.
  const u32 means = (load_unaligned<u32>(&a) + load_unaligned<u32>(&b) + 0x010101) >> 1;
  return {static_cast<u8>(means & 63), static_cast<u8>(means >> 8 & 63), static_cast<u8>(means >> 16 & 63)};
}

struct edge_strengths {
  // One word per edge, so a test against 0 covers all four segments. is_strong looks at a single
  // segment, which is enough because a bS of 4 holds for the whole edge.
  u32 of[4];

  explicit edge_strengths(const u8 (&bs)[4][4]) { std::memcpy(of, bs, sizeof of); }
};

VZR_INLINE void deblock_luma(u8* y, isize stride, const mb_filter& filter) {
  limit_source source(filter);
  const usize qp = filter.qp.y;

  edge_strengths across(filter.bs.vertical);
  if (across.of[0]) luma_vertical_edge(y, stride, across.of[0], source.luma(mean_qps(filter.qp, filter.left_qp).y));
  // One pair of 16x16 transposes replaces a load and store for each edge, so it is used only when
  // edge 1 and at least one more have strengths.
  if (across.of[1] && (across.of[2] | across.of[3])) {
    luma_vertical_inner_edges(y, stride, filter.bs.vertical, source.luma(qp));
  } else {
    VZR_UNROLL
    for (int edge = 1; edge < 4; ++edge) {
      if (across.of[edge]) luma_vertical_edge(y + 4 * edge, stride, across.of[edge], source.luma(qp));
    }
  }

  edge_strengths down(filter.bs.horizontal);
  if (down.of[0]) luma_horizontal(y, stride, down.of[0], source.luma(mean_qps(filter.qp, filter.top_qp).y), true);
  VZR_UNROLL
  for (int edge = 1; edge < 4; ++edge) {
    if (down.of[edge]) luma_horizontal(y + 4 * edge * stride, stride, down.of[edge], source.luma(qp), false);
  }
}

VZR_INLINE void deblock_chroma(u8* cb, u8* cr, isize stride, const mb_filter& filter) {
  limit_source source(filter);
  const auto inner = [&]() VZR_INLINE_LAMBDA { return source.chroma(filter.qp.cb, filter.qp.cr); };
  const auto boundary = [&](const mb_qps& other) VZR_INLINE_LAMBDA {
    const mb_qps mean = mean_qps(filter.qp, other);
    return source.chroma(mean.cb, mean.cr);
  };

  // Columns -2 to 5 hold both vertical edges.
  edge_strengths across(filter.bs.vertical);
  u8x16 v[8];
  // Chroma has edges only at luma edges 0 and 2. The inner one reads v[4] to v[7] and the left one
  // v[0] to v[3], so they share no column and may be filtered in either order.
  if (across.of[2]) {
    load_columns(v, cb - 2, cr - 2, stride);
    filter_chroma_edge(v + 6, across.of[2], inner(), false);
    if (across.of[0]) {
      filter_chroma_edge(v + 2, across.of[0], boundary(filter.left_qp), true);
      store_columns(cb - 2, cr - 2, stride, v);
    } else {
      store_columns<2>(cb + 3, cr + 3, stride, {v[5], v[6]});
    }
  } else if (across.of[0]) {
    load_columns(v, cb - 2, cr - 2, stride);
    filter_chroma_edge(v + 2, across.of[0], boundary(filter.left_qp), true);
    store_columns<2>(cb - 1, cr - 1, stride, {v[1], v[2]});
  }

  // Must follow the vertical edges, whose output these filters read.
  edge_strengths down(filter.bs.horizontal);
  if (down.of[0]) chroma_horizontal(cb, cr, stride, down.of[0], boundary(filter.top_qp), true);
  if (down.of[2]) chroma_horizontal(cb + 4 * stride, cr + 4 * stride, stride, down.of[2], inner(), false);
}

}  // namespace

void deblock_mb(u8* y, isize stride, u8* cb, u8* cr, isize chroma_stride, const mb_filter& filter) {
  deblock_chroma(cb, cr, chroma_stride, filter);
  deblock_luma(y, stride, filter);
}

}  // namespace vzr::h264
