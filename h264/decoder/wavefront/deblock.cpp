// Boundary strengths (8.7.2.1). They are gathered as raster masks of the blocks whose left or top edge has one.
#include "h264/decoder/wavefront/deblock.h"

#include "h264/decoder/wavefront/recon.h"

namespace vzr::h264 {
namespace {

using namespace simd;

// The edges of one direction.
template <bool Vertical>
struct edges {
  static constexpr int across = Vertical ? 1 : 4;  // from a block to the one beyond its far edge
  static constexpr int along = Vertical ? 4 : 1;
  static constexpr u32 boundary = Vertical ? 0x1111 : 0x000F;
  // The first two blocks along the boundary: 0x0011 for vertical edges, 0x0003 for horizontal
  // ones.
  static constexpr u32 half_boundary = 1 | 1 << along;
  static constexpr u32 of_8x8_blocks = boundary | boundary << 2 * across;

  // The shape that has one motion along every such edge.
  static constexpr mb_kind strips = Vertical ? mb_kind::inter_8x16 : mb_kind::inter_16x8;
  static constexpr bool is_uniform(mb_kind kind) { return kind == mb_kind::inter_16x16 || kind == strips; }
};

// Whether the two blocks predict from different pictures, or with vectors a sample or more apart.
VZR_INLINE bool motion_differs(const mb_motion& p, int p_block, const mb_motion& q, int q_block) {
  // Keeps the low byte of each reference, the place in the picture buffer, since two indexes can
  // name the same picture.
  constexpr u32 places = 0x00FF00FF;
  const u32 p_refs = p.refs[quadrant_of(p_block)], q_refs = q.refs[quadrant_of(q_block)];
  const i16x4 p_vectors = to_lanes(p.vectors[p_block]), q_vectors = to_lanes(q.vectors[q_block]);
  // Close means that each component differs by at most 3 quarter samples: the mask finds any bit
  // from 4 upwards.
  const auto is_close = [&](i16x4 other)
                            VZR_INLINE_LAMBDA { return !(to_pair(abs_diff(p_vectors, other)) & 0xFFFCFFFCFFFCFFFC); };
  if (!((p_refs ^ q_refs) & places) && is_close(q_vectors)) return false;
  // The lists may name the same pictures in swapped order, so list 0 of one block is also compared
  // with list 1 of the other. When both lists use one picture, either pairing may succeed.
  return (p_refs ^ std::rotl(q_refs, 16)) & places || !is_close(extract<2>(q_vectors, q_vectors));
}

// Along the edge of q's blocks from `q_first` on, in `Parts` equal parts.
template <bool Vertical, int Parts>
VZR_INLINE u32 moved_along(const mb_motion& p, int p_first, const mb_motion& q, int q_first) {
  using e = edges<Vertical>;
  constexpr u32 part = Parts == 1 ? e::boundary : Parts == 2 ? e::half_boundary : 1;
  u32 moved = 0;
  // One comparison stands for a whole part: with vertical edges, two parts and q_first 2, the
  // second step is 8, and block 10 sets bits 10 and 14.
  VZR_UNROLL
  for (int step = 0; step < 4 * e::along; step += 4 / Parts * e::along) {
    if (motion_differs(p, p_first + step, q, q_first + step)) moved |= part << (q_first + step);
  }
  return moved;
}

template <bool Vertical>
VZR_NOINLINE u32 moved_block_by_block(const mb_motion& p, int p_first, const mb_motion& q, int q_first) {
  return moved_along<Vertical, 4>(p, p_first, q, q_first);
}

template <bool Vertical>
VZR_INLINE u32 moved_inside(const mb_record& mb, const mb_motion& motion) {
  using e = edges<Vertical>;
  if (mb.kind == e::strips) return moved_along<Vertical, 1>(motion, e::across, motion, 2 * e::across);
  // A partition of the other strip shape spans these edges, so no motion changes across them.
  if (mb.kind != mb_kind::inter_8x8) return 0;
  if (!mb.sub_shapes) return moved_along<Vertical, 2>(motion, e::across, motion, 2 * e::across);
  u32 moved = 0;
  // With divided quadrants all three inner edges are tested; those inside an undivided partition
  // find equal motion.
  for (int first = e::across; first < 4 * e::across; first += e::across) {
    moved |= moved_block_by_block<Vertical>(motion, first - e::across, motion, first);
  }
  return moved;
}

template <bool Vertical>
VZR_INLINE u32 moved_at_boundary(const mb_record& other, const mb_motion& p, const mb_record& mb, const mb_motion& q) {
  using e = edges<Vertical>;
  constexpr int last = 3 * e::across;
  if (e::is_uniform(mb.kind) && e::is_uniform(other.kind)) return moved_along<Vertical, 1>(p, last, q, 0);
  if (!(mb.sub_shapes | other.sub_shapes)) return moved_along<Vertical, 2>(p, last, q, 0);
  return moved_block_by_block<Vertical>(p, last, q, 0);
}

struct edge_masks {
  u32 coded = 0;       // bS 2
  u32 moved = 0;       // bS 1 unless coded
  u32 intra_edge = 0;  // the boundary's four strengths, when they are 4

  bool any() const { return coded | moved | intra_edge; }
};

// Of an inter macroblock. `other` is null when the boundary is not filtered.
template <bool Vertical>
VZR_INLINE edge_masks inter_masks(const mb_record& mb, const mb_motion* motion, const mb_record* other, isize back) {
  using e = edges<Vertical>;
  edge_masks masks;
  if (mb.coded) {
    // An edge counts when the block on either side has coefficients. For vertical edges the shift
    // also carries bits out of the last column into the next row's first, block 3 into block 4 for
    // instance, and removing the boundary drops them.
    masks.coded = (mb.coded | mb.coded << e::across) & (mb.transform_8x8 ? e::of_8x8_blocks : 0xFFFF) & ~e::boundary;
  }
  if (mb.kind != mb_kind::inter_16x16) masks.moved = moved_inside<Vertical>(mb, *motion);
  if (!other) return masks;
  if (is_intra(other->kind)) {
    masks.intra_edge = 0x04040404;
    return masks;
  }
  // The shift brings the neighbour's far column or row onto the boundary: for vertical edges, bits
  // 3, 7, 11 and 15 become 0, 4, 8 and 12.
  const u32 coded = (mb.coded | other->coded >> 3 * e::across) & e::boundary;
  masks.coded |= coded;
  // Motion is not compared when all four blocks already have strength 2. It is stored without the
  // records' border, hence the separate stride.
  if (coded != e::boundary) masks.moved |= moved_at_boundary<Vertical>(*other, motion[-back], mb, *motion);
  return masks;
}

template <bool Vertical>
VZR_INLINE void store_strengths(const edge_masks& masks, u8 (&bs)[4][4]) {
  using e = edges<Vertical>;
  static constexpr auto lanes = [] {
    std::array<std::array<u8, 16>, 2> byte_and_bit{};
    for (int i = 0; i < 16; ++i) {
      // Strength i is edge i / 4 at position i % 4: for vertical edges, 6 is block 9, so byte 1
      // and bit value 2.
      const int block = i / 4 * e::across + i % 4 * e::along;
      byte_and_bit[0][i] = block / 8;
      byte_and_bit[1][i] = 1 << block % 8;
    }
    return byte_and_bit;
  }();
  // Turns each mask bit into a byte of 0 or 1; the sum below then gives 2 for coded blocks and 1
  // for those that only moved.
  const auto spread = [](u32 mask) VZR_INLINE_LAMBDA {
    const u8x16 bytes = lookup(as<u8>(u32x4::splat(mask)), u8x16::load(lanes[0].data()));
    return min(bytes & u8x16::load(lanes[1].data()), u8x16::splat(1));
  };
  (spread(masks.coded) + spread(masks.coded | masks.moved)).store(bs[0]);
  // Has to follow the store above, as it overwrites the boundary's four bytes.
  if (masks.intra_edge) store_unaligned(bs[0], masks.intra_edge);
}

VZR_INLINE void store_intra_strengths(const mb_record& mb, bool with_boundary, u8 (&bs)[4][4]) {
  // With an 8x8 transform the first and third inner edges are not transform edges, so they get 0.
  const u32 odd = mb.transform_8x8 ? 0 : 0x03030303;
  const u32 strengths[4] = {with_boundary ? 0x04040404u : 0, odd, 0x03030303, odd};
  std::memcpy(bs, strengths, sizeof bs);
}

}  // namespace

void deblock(const mb_slot& slot, int row, int first_col, int end_col) {
  const mb_samples origin = mb_samples::of(*slot.frame, 0, row);
  const isize cols = slot.mb_cols, up = slot.record_stride();
  const mb_record* mb = slot.record_at(first_col, row);
  const mb_motion* motion = slot.motion_at(first_col, row);
  // Only column 0 lacks a left neighbour: the loop's increment adds nb_left, also after a
  // continue.
  u32 in_picture = (first_col ? nb_left : 0) | (row ? nb_top : 0);
  for (isize x = first_col; x < end_col; ++x, ++mb, ++motion, in_picture |= nb_left) {
    if (mb->filter == filter_mode::off) continue;
    const u32 sides = mb->filter == filter_mode::everywhere ? in_picture : mb->avail;
    mb_filter filter;
    if (is_intra(mb->kind)) {
      store_intra_strengths(*mb, sides & nb_left, filter.bs.vertical);
      store_intra_strengths(*mb, sides & nb_top, filter.bs.horizontal);
    } else {
      const edge_masks vertical = inter_masks<true>(*mb, motion, sides & nb_left ? mb - 1 : nullptr, 1);
      const edge_masks horizontal = inter_masks<false>(*mb, motion, sides & nb_top ? mb - up : nullptr, cols);
      if (!vertical.any() && !horizontal.any()) continue;
      store_strengths<true>(vertical, filter.bs.vertical);
      store_strengths<false>(horizontal, filter.bs.horizontal);
    }
    filter.qp = mb->qp;
    // At the picture's edges these are the records that are never decoded; the strengths there are
    // 0.
    filter.left_qp = mb[-1].qp;
    filter.top_qp = mb[-up].qp;
    filter.offset_a = mb->filter_offset_a;
    filter.offset_b = mb->filter_offset_b;
    deblock_mb(origin.y + 16 * x, origin.stride, origin.cb + 8 * x, origin.cr + 8 * x, origin.chroma_stride, filter);
  }
}

}  // namespace vzr::h264
