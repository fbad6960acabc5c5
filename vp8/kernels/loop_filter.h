// The loop filter of one macroblock: its left edge, its inner vertical edges, its top edge, its inner horizontal edges.
#pragma once

#include "vp8/kernels/edge_filter.h"

namespace vzr::vp8 {

// What a filter level means (RFC 6386 section 15.2) on the edges between macroblocks and within one.
struct filter_params {
  edge_limits outer;
  edge_limits inner;
};

// Both load and rewrite up to four samples beyond the left and the top edge, where those are to be filtered.
template <bool InnerEdges>
void loop_filter_normal(u8* y, u8* u, u8* v, isize luma_stride, const filter_params& params, bool left_edge,
                        bool top_edge);
template <bool InnerEdges>
void loop_filter_simple(u8* y, isize stride, const filter_params& params, bool left_edge, bool top_edge);

}  // namespace vzr::vp8
