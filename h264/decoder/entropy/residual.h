// The residual of a macroblock (7.3.5.3), for either coding. Only planes that have coefficients take room in the store.
#pragma once

#include "h264/decoder/entropy/slice_parser.h"
#include "h264/kernels/transform.h"

namespace vzr::h264 {

// Calls `parse(quadrant, left, top)` for the quadrants of the pattern, with pointers to the two counts beside each.
template <class Parse>
VZR_INLINE void for_coded_quadrants(slice_parser& p, u32 pattern, Parse parse) {
  u8* const top_counts = p.top->counts;
#pragma GCC unroll 1
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    // Quadrants 0 and 1 use left rows 0 and 1, quadrants 2 and 3 rows 2 and 3; columns go by the
    // low bit. Quadrant 3 thus gets left + 2 and top + 2.
    u8 *const left = p.left.counts + (quadrant & 2), *const top = top_counts + quadrant % 2 * 2;
    if (pattern >> quadrant & 1) {
      parse(quadrant, left, top);
    } else {
      // An uncoded quadrant must still write zeros, or later blocks would take the counts of an
      // older neighbour for its own.
      left[0] = left[1] = top[0] = top[1] = 0;
    }
  }
}

template <class Syntax, block_kind Kind>
VZR_NOINLINE void parse_luma_4x4(slice_parser& p, u32 pattern, block_scale scale) {
  Syntax syntax(p);
  i16* const blocks = p.coefficients;
  u32 coded = 0, with_ac = 0;
  for_coded_quadrants(p, pattern, [&](int quadrant, u8* left, u8* top) VZR_INLINE_LAMBDA {
#pragma GCC unroll 1
    for (usize i = 0; i < 4; ++i) {
      // Blocks are parsed quadrant by quadrant but stored, and flagged in the masks, in raster
      // order: entry 2 is raster block 4, so its coefficients start at 64.
      const usize block = block_raster[4 * quadrant + i];
      const block_summary found = syntax.template block<Kind>(left[i / 2], top[i % 2], blocks + 16 * block, scale);
      // Stored even when it is 0, since the next block to the right or below reads it as its
      // neighbour's count.
      left[i / 2] = top[i % 2] = found.count;
      if (!found.count) continue;
      coded |= 1 << block;
      with_ac |= found.with_ac << block;
    }
  });
  p.mb->coded = coded;
  p.mb->with_ac = with_ac;
}

template <class Syntax>
VZR_NOINLINE void parse_luma_8x8(slice_parser& p, u32 pattern, block_scale scale) {
  Syntax syntax(p);
  u32 coded = 0, with_ac = 0;
  for_coded_quadrants(p, pattern, [&](int quadrant, u8* left, u8* top) VZR_INLINE_LAMBDA {
    // An 8x8 block fills 64 coefficients in a row from 64 * quadrant, not four raster 4x4 blocks,
    // yet its flags cover all four 4x4 positions.
    const block_summary found = syntax.block_8x8(left, top, p.coefficients + 64 * quadrant, scale);
    if (found.count) coded |= blocks_of(quadrant);
    if (found.with_ac) with_ac |= blocks_of(quadrant);
  });
  p.mb->coded = coded;
  p.mb->with_ac = with_ac;
}

// The counts from `first` on, which are those of luma or of chroma.
VZR_INLINE void clear_counts(slice_parser& p, int first) {
  store_unaligned<u32>(p.left.counts + first, 0);
  store_unaligned<u32>(p.top->counts + first, 0);
}

// The DC levels come first in the stream and wait in `levels` while the AC blocks are parsed. The
// AC scale starts at the second scan entry, which leaves each block's DC place to inverse_dc_luma.
template <class Syntax>
VZR_NOINLINE void parse_luma_16x16(slice_parser& p, u32 pattern) {
  const block_scale scale = p.scales.of_4x4(true, 0, p.mb->qp.y);
  alignas(16) i16 levels[16] = {};
  const bool has_dc = Syntax(p).luma_dc(levels);
  if (pattern) {
    parse_luma_4x4<Syntax, block_kind::luma_ac>(p, pattern, scale.from_first_ac());
  } else {
    clear_counts(p, 0);
    p.mb->with_ac = 0;
  }
  if (!has_dc) return;
  inverse_dc_luma(p.coefficients, levels, scale.dc_scale());
  // The DC transform can spread one level over all 16 blocks, so each counts as coded. Without DC,
  // the mask from the AC pass stands.
  p.mb->coded = 0xFFFF;
}

template <class Syntax>
VZR_NOINLINE void parse_chroma(slice_parser& p, bool with_ac) {
  Syntax syntax(p);
  mb_record& mb = *p.mb;
  const auto scale_of = [&](int plane) VZR_INLINE_LAMBDA {
    return p.scales.of_4x4(is_intra(mb.kind), 1 + plane, plane ? mb.qp.cr : mb.qp.cb);
  };
  i16* const blocks = p.coefficients;
  u32 coded_planes = 0;
#pragma GCC unroll 1
  for (int plane = 0; plane < 2; ++plane) {
    mb.chroma_with_ac[plane] = 0;
    alignas(8) i16 levels[4] = {};
    if (!syntax.chroma_dc(plane, levels)) continue;
    inverse_dc_chroma(blocks + plane * chroma_coefficients, levels, scale_of(plane).dc_scale());
    coded_planes |= 1 << plane;
  }
#pragma GCC unroll 1
  // The stream holds the DC of both planes before the AC of either, hence two loops.
  for (int plane = 0; with_ac && plane < 2; ++plane) {
    const block_scale scale = scale_of(plane).from_first_ac();
    // Cb uses counts 4 and 5, Cr 6 and 7.
    u8* const left = p.left.counts + edge_context::chroma_counts + 2 * plane;
    u8* const top = p.top->counts + edge_context::chroma_counts + 2 * plane;
#pragma GCC unroll 1
    for (usize i = 0; i < 4; ++i) {
      i16* const block = blocks + plane * chroma_coefficients + 16 * i;
      const int count = syntax.template block<block_kind::chroma_ac>(left[i / 2], top[i % 2], block, scale).count;
      left[i / 2] = top[i % 2] = count;
      if (!count) continue;
      mb.chroma_with_ac[plane] |= 1 << i;
      coded_planes |= 1 << plane;
    }
  }
  mb.chroma_coded = coded_planes;
  // Room is taken for both planes as soon as one is coded, which keeps Cr at a fixed offset from
  // Cb. If neither is, the next macroblock starts at the same place.
  if (coded_planes) p.coefficients += 2 * chroma_coefficients;
}

template <class Syntax>
VZR_INLINE void parse_qp_delta(slice_parser& p) {
  constexpr int qp_count = max_qp + 1;
  Syntax syntax(p);
  const int delta = syntax.qp_delta();
  if (delta == 0) return;
  if (delta < -qp_count / 2 || delta >= qp_count / 2) return void(syntax.spoil());
  // The QP wraps around, and adding qp_count keeps the sum from going negative. With 52 values, QP
  // 50 and delta 5 give 107 % 52 = 3; QP 3 and delta -5 give 50.
  p.set_qp((p.blank.qp.y + delta + qp_count) % qp_count);
  // The record was copied from `blank` before the delta was known, so it needs the new QP too.
  // Later macroblocks get it from `blank`.
  p.mb->qp = p.blank.qp;
}

// From mb_qp_delta on, which the macroblock has.
template <class Syntax>
VZR_NOINLINE void parse_residual(slice_parser& p, u32 pattern) {
  // Has to come first, both in the stream and because the scales below are chosen by mb.qp.
  parse_qp_delta<Syntax>(p);
  mb_record& mb = *p.mb;
  mb.coefficients = static_cast<u32>(p.coefficients - p.store);

  const u32 luma = pattern & 15, chroma = pattern >> 4;
  // Tested before `!luma`, because a 16x16 macroblock can have DC levels with a luma pattern of 0.
  if (mb.kind == mb_kind::intra_16x16) {
    parse_luma_16x16<Syntax>(p, luma);
  } else if (!luma) {
    clear_counts(p, 0);
  } else if (mb.transform_8x8) {
    parse_luma_8x8<Syntax>(p, luma, p.scales.of_8x8(is_intra(mb.kind), mb.qp.y));
  } else {
    parse_luma_4x4<Syntax, block_kind::luma_4x4>(p, luma, p.scales.of_4x4(is_intra(mb.kind), 0, mb.qp.y));
  }
  // Chroma follows luma only if luma was coded; otherwise it starts where luma would have.
  if (mb.coded) p.coefficients += luma_coefficients;

  // With AC, parse_chroma overwrites all four counts on each edge itself; below that they have to
  // be cleared here.
  if (chroma < 2) clear_counts(p, edge_context::chroma_counts);
  if (chroma) parse_chroma<Syntax>(p, chroma == 2);
}

template <class Syntax>
VZR_INLINE void no_residual(slice_parser& p, u8 count = 0) {
  p.left.set_counts(count);
  p.top->set_counts(count);
  Syntax::no_qp_delta(p);
}

}  // namespace vzr::h264
