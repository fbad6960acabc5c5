#include "vc1/decoder/deblock.h"

#include "vc1/kernels/deblock.h"

namespace vzr::vc1 {
namespace {

// Each edge of a block has two segments of four samples: bit 1 of its nibble is the first, bit 0 the second.
constexpr nibbles both_segments = 3 * each_block;

struct edges {
  nibbles boundaries;
  nibbles inner;
};

// The rules of a P picture, which filters an edge only where the two sides may differ.
class p_edges {
 public:
  explicit p_edges(const picture& source)
      : main_profile_(!source.header.advanced), whole_(main_profile_ && nibble(source.row(0)->intra, y0)) {}

  VZR_INLINE edges horizontal(const macroblock& mb, const macroblock& below) const {
    constexpr nibbles in_own_mb = 0xFF0000;
    nibbles whole = mb.intra | blocks_below(mb.intra, below.intra) | forced(mb, below, in_own_mb);
    whole |= moved(mb.mv[y0], mb.mv[y2], y0) | moved(mb.mv[y1], mb.mv[y3], y1) | moved(mb.mv[y2], below.mv[y0], y2) |
             moved(mb.mv[y3], below.mv[y1], y3) | (mb.chroma_mv == below.chroma_mv ? 0 : 0xFF);
    const nibbles own = coded_at_boundaries(mb);
    const nibbles coded = own | blocks_below(own, coded_at_boundaries(below)) >> 2;
    return {(whole | coded) & both_segments, (mb.coded | mb.coded >> 2) & 3 * (mb.transforms & each_block)};
  }

  VZR_INLINE edges vertical(const macroblock& mb, const macroblock& right) const {
    constexpr nibbles in_own_mb = 0xF0F000;
    nibbles whole = mb.intra | blocks_on_right(mb.intra, right.intra) | forced(mb, right, in_own_mb);
    whole |= moved(mb.mv[y0], mb.mv[y1], y0) | moved(mb.mv[y1], right.mv[y0], y1) | moved(mb.mv[y2], mb.mv[y3], y2) |
             moved(mb.mv[y3], right.mv[y2], y3) | (mb.chroma_mv == right.chroma_mv ? 0 : 0xFF);
    const nibbles own = coded_at_boundaries(mb);
    // Main profile takes Y1 for the block on the left of Y3.
    const nibbles left = main_profile_ ? (own & 0xFF0FFF) | (own >> 4 & 0x00F000) : own;
    const nibbles coded = left | blocks_on_right(own, coded_at_boundaries(right)) >> 1;
    return {(whole & both_segments) | right_quarters(coded),
            right_quarters(mb.coded | mb.coded >> 1) & 3 * (mb.transforms >> 1 & each_block)};
  }

 private:
  static VZR_INLINE nibbles moved(motion_vector a, motion_vector b, int block) {
    return a == b ? 0 : 15 << nibble_shift(block);
  }

  // As segments.
  static VZR_INLINE nibbles right_quarters(nibbles quarters) {
    return (quarters >> 1 & 2 * each_block) | (quarters & each_block);
  }

  // Main profile counts a block of 4x4 transforms as coded all over.
  VZR_INLINE nibbles coded_at_boundaries(const macroblock& mb) const {
    return main_profile_ ? mb.coded | 15 * (mb.transforms & mb.transforms >> 1 & each_block) : mb.coded;
  }

  // When a main-profile picture begins with an intra block, each boundary before a macroblock with one vector is taken.
  VZR_INLINE nibbles forced(const macroblock& mb, const macroblock& next, nibbles in_own_mb) const {
    if (!whole_) return 0;
    return (mb.predict == prediction::four_mv ? 0 : in_own_mb) | (next.predict == prediction::four_mv ? 0 : ~in_own_mb);
  }

  const bool main_profile_;
  const bool whole_;
};

// Calls `filter(segments)` for the edge that two blocks have in line, unless it is idle.
template <int First, int Second, class Filter>
VZR_INLINE void for_edge(nibbles all, Filter filter) {
  if (all & (3 << nibble_shift(First) | 3 << nibble_shift(Second)))
    filter(nibble(all, First) << 2 | nibble(all, Second));
}

// The edges `offset` rows below the top of each block.
VZR_INLINE void filter_across(const row_samples& at, int col, nibbles all, int offset, int pquant) {
  const isize stride = at.luma_stride;
  u8* const luma = at.luma(col) + offset * stride;
  u8* const chroma = at.chroma(col) + offset * at.chroma_stride;
  for_edge<y0, y1>(all, [&](u32 segments) { df_hor16(luma, stride, segments, pquant); });
  for_edge<y2, y3>(all, [&](u32 segments) { df_hor16(luma + 8 * stride, stride, segments, pquant); });
  for_edge<cb, cr>(all,
                   [&](u32 segments) { df_hor(chroma, chroma + at.cb_to_cr, at.chroma_stride, segments, pquant); });
}

// The edges `offset` columns from the left of each block.
VZR_INLINE void filter_down(const row_samples& at, int col, nibbles all, int offset, int pquant) {
  const isize stride = at.luma_stride;
  u8* const luma = at.luma(col) + offset;
  u8* const chroma = at.chroma(col) + offset;
  for_edge<y0, y2>(all, [&](u32 segments) { df_ver(luma, luma + 8 * stride, stride, segments, pquant); });
  for_edge<y1, y3>(all, [&](u32 segments) { df_ver(luma + 8, luma + 8 + 8 * stride, stride, segments, pquant); });
  for_edge<cb, cr>(all,
                   [&](u32 segments) { df_ver(chroma, chroma + at.cb_to_cr, at.chroma_stride, segments, pquant); });
}

}  // namespace

void filter_horizontal_edges(const canvas& frames, mb_span span) {
  const picture& source = *frames.source;
  const row_samples samples(*frames.current, span.row);
  const bool has_below = span.row + 1 < source.complete_rows() && !source.starts_slice[span.row + 1];
  const nibbles existing = has_below ? both_segments : 0x330000;
  const macroblock* const mbs = source.row(span.row);
  const macroblock* const below = source.row(has_below ? span.row + 1 : -1);
  const bool is_p = source.header.type == picture_type::p;
  const p_edges rules(source);
  for (int col = span.first; col < span.end; ++col) {
    const edges chosen = is_p ? rules.horizontal(mbs[col], below[col]) : edges{both_segments, 0};
    filter_across(samples, col, chosen.boundaries & existing, 8, source.header.pquant);
    if (chosen.inner) filter_across(samples, col, chosen.inner, 4, source.header.pquant);
  }
}

void filter_vertical_edges(const canvas& frames, mb_span span) {
  const picture& source = *frames.source;
  const row_samples samples(*frames.current, span.row);
  const macroblock* const mbs = source.row(span.row);
  const bool is_p = source.header.type == picture_type::p;
  const p_edges rules(source);
  for (int col = span.first; col < span.end; ++col) {
    const nibbles existing = col + 1 < source.mb_cols ? both_segments : 0x303000;
    const edges chosen = is_p ? rules.vertical(mbs[col], mbs[col + 1]) : edges{both_segments, 0};
    filter_down(samples, col, chosen.boundaries & existing, 8, source.header.pquant);
    if (chosen.inner) filter_down(samples, col, chosen.inner, 4, source.header.pquant);
  }
}

}  // namespace vzr::vc1
