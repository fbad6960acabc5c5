/*
 * Derives vectors and references that the stream leaves out, from the neighbours in spatial mode
 * or from the co-located macroblock in temporal mode. Each mode puts its rule into a `derive`
 * function that turns one co-located block into motion. That is applied to four corner blocks with
 * 8x8 inference and to all sixteen blocks without, unless one motion is found to fit the whole.
 * The result goes to the site's own motion. The header's kind changes only when quadrants or
 * blocks are derived separately, so the caller has to set it beforehand, with sub_shapes zero.
 */
#include "h264/decoder/entropy/direct.h"

namespace vzr::h264 {
namespace {

using namespace simd;

// mvCol and refIdxCol (8.4.1.2.1) of four blocks: the corners of a macroblock, or all of a quadrant.
struct colocated_blocks {
  u32x4 vectors;
  u32x4 refs;

  static VZR_INLINE colocated_blocks corners(const mb_motion& mb) {
    return from(u64x2{{mb.vectors[0], mb.vectors[3]}}, u64x2{{mb.vectors[12], mb.vectors[15]}}, u32x4::load(mb.refs));
  }
  static VZR_INLINE colocated_blocks quadrant(const mb_motion& mb, int quadrant) {
    const vector_pair* const first = mb.vectors + first_block_of(quadrant);
    return from(u64x2::load(first), u64x2::load(first + 4), u32x4::splat(mb.refs[quadrant]));
  }

  // colZeroFlag, as a mask.
  VZR_INLINE u32x4 stand_still() const {
    // Adding 1 maps components -1, 0 and 1 to 0, 1 and 2, which saturate to 0; -2 wraps to 65535
    // and stays above. The reference's upper byte must be 0 too, which rules out no_reference.
    const u16x8 excess = sub_sat(as<u16>(vectors) + 1, u16x8::splat(2));
    return eq(as<u32>(excess) | refs >> 8, u32x4::zero());
  }

  VZR_INLINE bool are_alike() const { return !any((vectors ^ broadcast<0>(vectors)) | (refs ^ broadcast<0>(refs))); }

 private:
  static VZR_INLINE colocated_blocks from(u64x2 upper, u64x2 lower, u32x4 pairs) {
    // List 0 counts if it is used, list 1 otherwise. With neither, no_reference remains.
    const u32x4 list0 = pairs & no_reference, use_list1 = eq(list0, u32x4::splat(no_reference));
    return {select(use_list1, unzip_odd(as<u32>(upper), as<u32>(lower)), unzip_even(as<u32>(upper), as<u32>(lower))),
            select(use_list1, pairs >> 16, list0)};
  }
};

bool same_motion(const mb_motion& mb, int quadrant, int other) {
  // Compares first vectors only, so neither quadrant may be divided.
  return mb.vectors[first_block_of(quadrant)] == mb.vectors[first_block_of(other)] &&
         mb.refs[quadrant] == mb.refs[other];
}

// Of a macroblock whose quadrants are undivided.
VZR_INLINE mb_kind coarsest_kind(const mb_motion& mb) {
  const bool rows = same_motion(mb, 0, 1) && same_motion(mb, 2, 3);
  const bool columns = same_motion(mb, 0, 2) && same_motion(mb, 1, 3);
  return rows ? (columns ? mb_kind::inter_16x16 : mb_kind::inter_16x8)
              : (columns ? mb_kind::inter_8x16 : mb_kind::inter_8x8);
}

struct derived_motion {
  reference_pair refs;
  vector_pair vectors;
};

// `derive(blocks, i)` gives the motion that follows from block i of four co-located ones.
template <class Derive>
VZR_INLINE void derive_by_corners(const colocated_blocks& corners, mb_motion& own, mb_header& mb, Derive derive) {
  VZR_UNROLL
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const derived_motion motion = derive(corners, quadrant);
    own.refs[quadrant] = motion.refs;
    fill_vectors(own, quadrant % 2 * 2, quadrant & 2, 2, 2, to_lanes(motion.vectors));
  }
  mb.kind = coarsest_kind(own);
}

template <class Derive>
VZR_NOINLINE void derive_by_blocks(const mb_motion& colocated, mb_motion& own, mb_header& mb, Derive derive) {
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const colocated_blocks blocks = colocated_blocks::quadrant(colocated, quadrant);
    vector_pair* const first = own.vectors + first_block_of(quadrant);
    for (int i = 0; i < 4; ++i) {
      const derived_motion motion = derive(blocks, i);
      // The same for all four blocks, as a quadrant has one reference pair.
      own.refs[quadrant] = motion.refs;
      first[i / 2 * 4 + i % 2] = motion.vectors;
      if (motion.vectors != first[0]) mb.sub_shapes |= sub_4x4 << 2 * quadrant;
    }
  }
  mb.kind = mb.sub_shapes ? mb_kind::inter_8x8 : coarsest_kind(own);
}

// 8.4.1.2.2.
VZR_INLINE void derive_spatial(const direct_tables& direct, const motion_site& site, isize address, mb_header& mb) {
  const motion_neighbours around = neighbours_of(site, 0, 0, 4);
  // Unsigned, so no_reference loses to any real reference. Each list fills two lanes, one per
  // vector component, and the even lanes form the pair.
  const u16x4 ref_lanes = min(around.a.refs, min(around.b.refs, around.c.refs));
  const reference_pair refs = lane<0>(as<u32>(unzip_even(ref_lanes, ref_lanes)));
  if (refs == no_references) return fill_motion(*site.own, direct.first_refs, i16x4::zero());

  const i16x4 moving = without_unused_lists(median_prediction(around, ref_lanes), ref_lanes);
  // Where the co-located block stands still, a list whose reference has a zero upper byte gets a
  // zero vector.
  const i16x4 still = and_not(moving, as<i16>(eq(ref_lanes >> 8, u16x4::zero())));
  // If standing still changes nothing, or cannot apply, one motion does for all and the co-located
  // blocks are not read.
  if (to_pair(moving) == to_pair(still) || !direct.colocated_is_short_term) return fill_motion(*site.own, refs, moving);

  const auto derive = [=](const colocated_blocks& blocks, int i) VZR_INLINE_LAMBDA {
    return derived_motion{refs, blocks.stand_still().raw[i] ? to_pair(still) : to_pair(moving)};
  };
  if (!direct.inference_8x8) return derive_by_blocks(direct.colocated[address], *site.own, mb, derive);
  const colocated_blocks corners = colocated_blocks::corners(direct.colocated[address]);
  // True lanes are -1, so this counts the still corners. 0 or 4 means that all agree.
  const int still_corners = -sum_lanes(as<i32>(corners.stand_still()));
  if (still_corners % 4 == 0) return fill_motion(*site.own, refs, still_corners ? still : moving);
  derive_by_corners(corners, *site.own, mb, derive);
}

// 8.4.1.2.3.
VZR_NOINLINE void derive_temporal(const direct_tables& direct, mb_motion& own, isize address, mb_header& mb) {
  const auto derive = [&direct](const colocated_blocks& blocks, int i) VZR_INLINE_LAMBDA {
    // no_reference, all ones, gives 63, the last entry.
    const auto [refs, factor] = direct.by_place[blocks.refs.raw[i] % direct_tables::places];
    const auto whole = std::bit_cast<motion_vector>(u32{blocks.vectors.raw[i]});
    // List 1 gets the scaled vector less the whole one: factor 128 turns 10 into (1280 + 128) >> 8
    // = 5 for list 0 and -5 for list 1.
    const motion_vector scaled((factor * whole.x + 128) >> 8, (factor * whole.y + 128) >> 8);
    return derived_motion{refs, scaled.word() | u64{(scaled - whole).word()} << 32};
  };
  const mb_motion& colocated = direct.colocated ? direct.colocated[address] : no_motion;
  if (!direct.inference_8x8) return derive_by_blocks(colocated, own, mb, derive);
  const colocated_blocks corners = colocated_blocks::corners(colocated);
  if (!corners.are_alike()) return derive_by_corners(corners, own, mb, derive);
  const derived_motion motion = derive(corners, 0);
  fill_motion(own, motion.refs, to_lanes(motion.vectors));
}

}  // namespace

void derive_direct_motion(const direct_tables& direct, const motion_site& site, isize address, mb_header& mb) {
  if (direct.spatial) {
    derive_spatial(direct, site, address, mb);
  } else {
    derive_temporal(direct, *site.own, address, mb);
  }
}

}  // namespace vzr::h264
