#include "vp8/kernels/loop_filter.h"

#include "vp8/kernels/edge_filter.h"

namespace vzr::vp8 {
namespace {

template <class OuterFilter, class InnerFilter, class Lines>
VZR_INLINE void filter_block(Lines lines, const filter_params& params, mb_edges edges) {
  const u8x16 interior = u8x16::splat(params.interior_limit), hev_threshold = u8x16::splat(params.hev_threshold);
  const edge_limits outer{u8x16::splat(params.mb_edge_limit), interior, hev_threshold};
  const edge_limits inner{u8x16::splat(params.subblock_edge_limit), interior, hev_threshold};

  if (edges.left) filter_vertical_edge<OuterFilter>(lines, 0, outer);
  if (edges.inner) {
    for (int x = 4; x < Lines::size; x += 4) filter_vertical_edge<InnerFilter>(lines, x, inner);
  }
  if (edges.top) filter_horizontal_edge<OuterFilter>(lines, 0, outer);
  if (edges.inner) {
    for (int y = 4; y < Lines::size; y += 4) filter_horizontal_edge<InnerFilter>(lines, y, inner);
  }
}

}  // namespace

void loop_filter_normal(u8* y, u8* u, u8* v, isize luma_stride, const filter_params& params, mb_edges edges) {
  filter_block<macroblock_filter, subblock_filter>(luma_lines{y, luma_stride}, params, edges);
  filter_block<macroblock_filter, subblock_filter>(chroma_lines{u, v, luma_stride >> 1}, params, edges);
}

void loop_filter_simple(u8* y, isize stride, const filter_params& params, mb_edges edges) {
  filter_block<simple_filter, simple_filter>(luma_lines{y, stride}, params, edges);
}

}  // namespace vzr::vp8
