/*
 * Applies the deblocking filters of a macroblock to luma and to U and V together. With inner
 * edges, a block is loaded as column vectors, filtered across its vertical edges, turned into
 * rows, filtered across its horizontal edges and stored once at the end. Without them, the left
 * and top edges are filtered directly in memory. Vertical edges come first either way, because the
 * horizontal ones must work on the samples they leave.
 */
#include "vp8/kernels/loop_filter.h"

namespace vzr::vp8 {
namespace {

using namespace simd;

// The rows or columns of a block, after the four that precede it.
template <int Size>
struct strip {
  u8x16 before[4];
  u8x16 inside[Size];

  // Index -4 is before[0] and -1 is before[3], so the edge at 0 finds its eight lines at -4 to 3
  // like any other edge.
  VZR_INLINE u8x16& operator[](int i) { return i < 0 ? before[4 + i] : inside[i]; }

  // `first` is the line just after the edge. Edges lie 4 apart but each takes eight lines: the
  // edge at 8 takes 4 to 11, of which 4 to 7 have been through the edge at 4. They must therefore
  // run in ascending order.
  template <class Filter>
  VZR_INLINE void filter_edge(int first, const edge_limits& limits) {
    edge_samples s;
    VZR_UNROLL
    for (int i = 0; i < 8; ++i) s[i] = (*this)[first - 4 + i];
    Filter::apply(s, limits);
    VZR_UNROLL
    for (int i = 0; i < 8; ++i) (*this)[first - 4 + i] = s[i];
  }
};

VZR_INLINE void load_block_columns(u8x16 (&columns)[16], luma_lines lines) {
  VZR_UNROLL
  for (int y = 0; y < 16; ++y) columns[y] = lines.load_row(y);
  transpose(columns);
}
VZR_INLINE void load_block_columns(u8x16 (&columns)[8], chroma_lines lines) {
  load_columns(columns, lines.u, lines.v, lines.stride);
}

VZR_INLINE void columns_to_rows(u8x16 (&luma)[16]) { transpose(luma); }
VZR_INLINE void columns_to_rows(u8x16 (&chroma)[8]) {
  // Three rounds leave two rows of a single plane in each vector, U in the first four and V in the
  // last four. The round on 64-bit halves then puts row y of U beside row y of V.
  interleave_rows<3>(chroma);
  u64x2 row_pairs[8];
  VZR_UNROLL
  for (int i = 0; i < 8; ++i) row_pairs[i] = as<u64>(chroma[i]);
  interleave_rows<1>(row_pairs);
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) chroma[y] = as<u8>(row_pairs[y]);
}

// The block stays in registers from its first edge to its last.
template <class OuterFilter, class InnerFilter, class Lines>
VZR_INLINE void filter_all_edges(Lines lines, const filter_params& params, bool left_edge, bool top_edge) {
  const auto& [outer, inner] = params;
  strip<Lines::size> s;

  load_block_columns(s.inside, lines);
  if (VZR_LIKELY(left_edge)) {
    load_columns(s.before, lines.upper() - 4, lines.lower() - 4, lines.stride);
    s.template filter_edge<OuterFilter>(0, outer);
    store_columns(lines.upper() - 4, lines.lower() - 4, lines.stride, s.before);
  }
  VZR_UNROLL
  for (int x = 4; x < Lines::size; x += 4) s.template filter_edge<InnerFilter>(x, inner);

  columns_to_rows(s.inside);
  if (VZR_LIKELY(top_edge)) {
    VZR_UNROLL
    for (int y = -4; y < 0; ++y) s[y] = lines.load_row(y);
    s.template filter_edge<OuterFilter>(0, outer);
    VZR_UNROLL
    for (int y = -OuterFilter::reach; y < 0; ++y) lines.store_row(y, s[y]);
  }
  VZR_UNROLL
  for (int y = 4; y < Lines::size; y += 4) s.template filter_edge<InnerFilter>(y, inner);
  VZR_UNROLL
  for (int y = 0; y < Lines::size; ++y) lines.store_row(y, s[y]);
}

template <bool InnerEdges, class OuterFilter, class InnerFilter, class Lines>
VZR_INLINE void filter_block(Lines lines, const filter_params& params, bool left_edge, bool top_edge) {
  if constexpr (InnerEdges) {
    filter_all_edges<OuterFilter, InnerFilter>(lines, params, left_edge, top_edge);
  } else {
    if (VZR_LIKELY(left_edge)) filter_vertical_edge<OuterFilter>(lines, params.outer);
    if (VZR_LIKELY(top_edge)) filter_horizontal_edge<OuterFilter>(lines, params.outer);
  }
}

}  // namespace

template <bool InnerEdges>
void loop_filter_normal(u8* y, u8* u, u8* v, isize luma_stride, const filter_params& params, bool left_edge,
                        bool top_edge) {
  filter_block<InnerEdges, macroblock_filter, subblock_filter>(luma_lines{y, luma_stride}, params, left_edge, top_edge);
  // Chroma rows are half as far apart as luma rows, and a chroma block has one inner edge, at 4,
  // where luma has three.
  filter_block<InnerEdges, macroblock_filter, subblock_filter>(chroma_lines{u, v, luma_stride >> 1}, params, left_edge,
                                                               top_edge);
}

template <bool InnerEdges>
void loop_filter_simple(u8* y, isize stride, const filter_params& params, bool left_edge, bool top_edge) {
  filter_block<InnerEdges, simple_filter, simple_filter>(luma_lines{y, stride}, params, left_edge, top_edge);
}

// The header only declares the templates, so callers link against these four instantiations.
template void loop_filter_normal<false>(u8*, u8*, u8*, isize, const filter_params&, bool, bool);
template void loop_filter_normal<true>(u8*, u8*, u8*, isize, const filter_params&, bool, bool);
template void loop_filter_simple<false>(u8*, isize, const filter_params&, bool, bool);
template void loop_filter_simple<true>(u8*, isize, const filter_params&, bool, bool);

}  // namespace vzr::vp8
