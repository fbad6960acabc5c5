// The loop filter of one macroblock: its left edge, its inner vertical edges, its top edge, its inner horizontal edges.
#pragma once

#include "vp8/kernels/edge_filter.h"

namespace vzr::vp8 {

// What a filter level means (RFC 6386 section 15.2), the same in every lane.
struct filter_params {
  u8x16 interior_limit;
  u8x16 hev_threshold;
  u8x16 mb_edge_limit;
  u8x16 subblock_edge_limit;
};

// Both load and rewrite up to four samples beyond the left and the top edge, where those are to be filtered.
template <bool InnerEdges>
void loop_filter_normal(u8* y, u8* u, u8* v, isize luma_stride, const filter_params& params, bool left_edge,
                        bool top_edge);
template <bool InnerEdges>
void loop_filter_simple(u8* y, isize stride, const filter_params& params, bool left_edge, bool top_edge);

}  // namespace vzr::vp8
