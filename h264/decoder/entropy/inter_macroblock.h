// Inter macroblocks (7.3.5.1, 7.3.5.2), for either coding. Positions and sizes are in 4x4 blocks.
#pragma once

#include "h264/decoder/entropy/intra_macroblock.h"

namespace vzr::h264 {

// The lists that a partition predicts from; none when it is direct.
enum list_set : u8 { direct_lists = 0, l0 = 1, l1 = 2, bi = 3 };

// One list set per partition. 16x16 uses the first alone, and the 8x8 kind uses neither, since
// each quadrant's sub_type has its own.
struct inter_type {
  mb_kind kind;
  list_set lists[2];
};

struct sub_type {
  sub_shape shape;
  list_set lists;
};

// Type 4 is split like type 3 but codes no reference indices; parse_quadrants takes index 0.
inline constexpr u32 p_8x8_ref0_type = 4, b_direct_type = 0;

// Tables 7-13 and 7-14.
inline constexpr auto inter_types = [] {
  using enum mb_kind;
  std::array<std::array<inter_type, 23>, 2> types{};
  types[0] = {{{inter_16x16, {l0}}, {inter_16x8, {l0, l0}}, {inter_8x16, {l0, l0}}, {inter_8x8, {}}, {inter_8x8, {}}}};
  types[1] = {{{}, {inter_16x16, {l0}}, {inter_16x16, {l1}}, {inter_16x16, {bi}}}};
  constexpr list_set halves[9][2] = {{l0, l0}, {l1, l1}, {l0, l1}, {l1, l0}, {l0, bi},
                                     {l1, bi}, {bi, l0}, {bi, l1}, {bi, bi}};
  // Types 4 to 21 take each pair of halves twice, first as 16x8: type 9 has i = 5, so 8x16 with
  // halves[2], l0 then l1.
  for (int i = 0; i < 18; ++i)
    types[1][4 + i] = {i % 2 ? inter_8x16 : inter_16x8, {halves[i / 2][0], halves[i / 2][1]}};
  types[1][22] = {inter_8x8, {}};
  return types;
}();

// Tables 7-17 and 7-18.
inline constexpr sub_type sub_types[2][13] = {{{sub_8x8, l0}, {sub_8x4, l0}, {sub_4x8, l0}, {sub_4x4, l0}},
                                              {{sub_8x8, direct_lists},
                                               {sub_8x8, l0},
                                               {sub_8x8, l1},
                                               {sub_8x8, bi},
                                               {sub_8x4, l0},
                                               {sub_4x8, l0},
                                               {sub_8x4, l1},
                                               {sub_4x8, l1},
                                               {sub_8x4, bi},
                                               {sub_4x8, bi},
                                               {sub_4x4, l0},
                                               {sub_4x4, l1},
                                               {sub_4x4, bi}}};

template <class Syntax>
VZR_INLINE reference parse_reference(slice_parser& p, int list, int x, int y, int width, int height) {
  // With one active picture the index is not coded and is 0.
  return p.references[list][p.num_ref_idx_active[list] > 1 ? Syntax(p).ref_idx(list, x, y, width, height) : 0];
}

// The difference in its list's half of a pair.
template <class Syntax>
VZR_INLINE vector_pair parse_mvd(slice_parser& p, list_set lists, int list, int x, int y, int width, int height) {
  // List 0 fills the low 32 bits and list 1 the high ones, so both differences can be ORed into
  // one pair. An unused list is still reported through no_mvd, for a coding that keeps track of
  // differences.
  if (lists >> list & 1) return u64{Syntax::mvd(p, list, x, y, width, height).word()} << 32 * list;
  Syntax::no_mvd(p, list, x, y, width, height);
  return 0;
}

// One partition of 16x16 samples, or two halves.
template <class Syntax, int Width, int Height>
VZR_NOINLINE void parse_partitions(slice_parser& p, const list_set* lists) {
  // A step is 0 along a side that is not split: 4x2 gives two partitions, step_x 0 and step_y 2,
  // so the second is at (0, 2).
  constexpr int count = 16 / (Width * Height), step_x = 4 - Width, step_y = 4 - Height;
  reference refs[count][2];
  // The stream has list 0's indices for all partitions, then list 1's, then the differences in the
  // same order, so the list loop has to be the outer one.
  VZR_UNROLL
  for (int list = 0; list < 2; ++list) {
    VZR_UNROLL
    for (int i = 0; i < count; ++i) {
      refs[i][list] =
          lists[i] >> list & 1 ? parse_reference<Syntax>(p, list, i * step_x, i * step_y, Width, Height) : no_reference;
    }
  }
  vector_pair differences[count] = {};
  VZR_UNROLL
  for (int list = 0; list < 2; ++list) {
    VZR_UNROLL
    for (int i = 0; i < count; ++i) {
      differences[i] |= parse_mvd<Syntax>(p, lists[i], list, i * step_x, i * step_y, Width, Height);
    }
  }

  const motion_site site = p.site;
  // All references are stored first, because derive_vectors gets none as an argument. The second
  // partition comes after the first, whose vector may predict it.
  VZR_UNROLL
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const int i = step_x ? quadrant % 2 : step_y ? quadrant / 2 : 0;
    site.own->refs[quadrant] = pair_of(refs[i][0], refs[i][1]);
  }
  VZR_UNROLL
  for (int i = 0; i < count; ++i) derive_vectors(site, i * step_x, i * step_y, Width, Height, differences[i]);
}

VZR_NOINLINE inline void derive_divided_quadrant(const motion_site& site, int quadrant, sub_shape shape,
                                                 const vector_pair* differences) {
  for_sub_partitions(quadrant, shape, [&](int x, int y, int width, int height) VZR_INLINE_LAMBDA {
    derive_vectors(site, x, y, width, height, differences[4 * y + x]);
  });
}

// True when no partition is smaller than 8x8 samples as far as the syntax can tell.
template <class Syntax>
VZR_NOINLINE bool parse_quadrants(slice_parser& p, bool first_references_only) {
  const int list_count = p.type == slice_type::b ? 2 : 1;
  sub_type types[4];
  u32 shapes = 0, direct_quadrants = 0;
  {
    // Has to end before the reads further down, which go through p and would start from an old
    // position.
    Syntax syntax(p);
#pragma GCC unroll 1
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      types[quadrant] = sub_types[list_count - 1][syntax.sub_mb_type()];
      shapes |= types[quadrant].shape << 2 * quadrant;
      // Covers the two bits that the quadrant has in sub_shapes: quadrant 1 gives 12.
      if (types[quadrant].lists == direct_lists) direct_quadrants |= 3 << 2 * quadrant;
    }
  }
  // Writes the whole macroblock and may set kind and sub_shapes, so it has to precede everything
  // stored for the coded quadrants. Below, the derived shapes are kept for direct quadrants alone.
  if (direct_quadrants) derive_direct_motion(p.direct, p.site, p.address, *p.mb);
  p.mb->kind = mb_kind::inter_8x8;
  p.mb->sub_shapes = (p.mb->sub_shapes & direct_quadrants) | shapes;

  reference refs[4][2];
  // All ones is no_reference, which stays for lists that are not used.
  std::memset(refs, 0xFF, sizeof refs);
  for (int list = 0; list < list_count; ++list) {
#pragma GCC unroll 1
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      if (!(types[quadrant].lists >> list & 1)) continue;
      refs[quadrant][list] = first_references_only
                                 ? p.references[list][0]
                                 : parse_reference<Syntax>(p, list, quadrant % 2 * 2, quadrant & 2, 2, 2);
    }
  }

  vector_pair differences[16] = {};
  for (int list = 0; list < list_count; ++list) {
#pragma GCC unroll 1
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      // Direct quadrants pass through too; having no lists, they only reach no_mvd.
      for_sub_partitions(quadrant, types[quadrant].shape, [&](int x, int y, int width, int height) VZR_INLINE_LAMBDA {
        differences[4 * y + x] |= parse_mvd<Syntax>(p, types[quadrant].lists, list, x, y, width, height);
      });
    }
  }

  const motion_site site = p.site;
  // Quadrants go in order because later ones may predict from the vectors of earlier ones.
  VZR_UNROLL
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    if (types[quadrant].lists == direct_lists) continue;
    site.own->refs[quadrant] = pair_of(refs[quadrant][0], refs[quadrant][1]);
    if (types[quadrant].shape == sub_8x8) {
      derive_vectors(site, quadrant % 2 * 2, quadrant & 2, 2, 2, differences[first_block_of(quadrant)]);
    } else {
      derive_divided_quadrant(p.site, quadrant, types[quadrant].shape, differences);
    }
  }
  // Without 8x8 inference a direct quadrant may be divided into 4x4 blocks, though its type does
  // not show it.
  return !shapes && (!direct_quadrants || p.direct.inference_8x8);
}

template <class Syntax>
VZR_INLINE void parse_inter_mb(slice_parser& p, u32 type) {
  mb_record& mb = *p.mb;
  const bool b_slice = p.type == slice_type::b;
  // The type must be an inter one, 0 to 4 in P slices and 0 to 22 in B slices.
  const auto& [kind, lists] = inter_types[b_slice][type];
  bool may_use_8x8 = true;
  // Set before the direct derivation, which leaves it alone when one motion fits the whole
  // macroblock.
  mb.kind = kind;
  if (b_slice && type == b_direct_type) {
    derive_direct_motion(p.direct, p.site, p.address, mb);
    for (int list = 0; list < 2; ++list) Syntax::no_mvd(p, list, 0, 0, 4, 4);
    may_use_8x8 = p.direct.inference_8x8;
  } else if (kind == mb_kind::inter_16x16) {
    parse_partitions<Syntax, 4, 4>(p, lists);
  } else if (kind == mb_kind::inter_16x8) {
    parse_partitions<Syntax, 4, 2>(p, lists);
  } else if (kind == mb_kind::inter_8x16) {
    parse_partitions<Syntax, 2, 4>(p, lists);
  } else {
    may_use_8x8 = parse_quadrants<Syntax>(p, !b_slice && type == p_8x8_ref0_type);
  }
  set_intra_modes_to_dc(p);

  u32 pattern = 0;
  {
    Syntax syntax(p);
    pattern = syntax.coded_block_pattern(false);
    // The flag is coded only when luma has a residual and no partition is smaller than 8x8. This
    // reader has to go before the residual is parsed through p.
    if (pattern & 15 && p.transform_8x8_mode && may_use_8x8) mb.transform_8x8 = syntax.transform_8x8();
  }
  pattern ? parse_residual<Syntax>(p, pattern) : no_residual<Syntax>(p);
}

}  // namespace vzr::h264
