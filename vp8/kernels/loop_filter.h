// The loop filter of one macroblock: its left edge, its inner vertical edges, its top edge, its inner horizontal edges.
#pragma once

#include "common/base.h"

namespace vzr::vp8 {

// What a filter level means (RFC 6386 section 15.2). An edge limit of 0 leaves those edges alone.
struct filter_params {
  u8 mb_edge_limit;
  u8 subblock_edge_limit;
  u8 interior_limit;
  u8 hev_threshold;
};

struct mb_edges {
  bool left;
  bool top;
  bool inner;
};

// Both load and rewrite up to four samples left of and above the macroblock, where it has such an edge.
void loop_filter_normal(u8* y, u8* u, u8* v, isize luma_stride, const filter_params& params, mb_edges edges);
void loop_filter_simple(u8* y, isize stride, const filter_params& params, mb_edges edges);

}  // namespace vzr::vp8
