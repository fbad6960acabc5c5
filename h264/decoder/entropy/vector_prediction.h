// Motion vector prediction (8.4.1.3), for both lists at once: lanes 0 and 1 belong to list 0, lanes 2 and 3 to list 1.
// Positions and sizes are in 4x4 blocks; where they are constants, so are the neighbours' addresses.
#pragma once

#include "common/simd/simd.h"
#include "h264/decoder/records.h"
#include "h264/kernels/tables.h"

namespace vzr::h264 {

// A macroblock's motion and that around it.
struct motion_site {
  mb_motion* own;
  isize stride;
  u32 avail;

  VZR_INLINE const mb_motion& left() const { return avail & nb_left ? own[-1] : no_motion; }
  VZR_INLINE const mb_motion& top() const { return avail & nb_top ? own[-stride] : no_motion; }
  VZR_INLINE const mb_motion& top_left() const { return avail & nb_top_left ? own[-stride - 1] : no_motion; }
  VZR_INLINE const mb_motion& top_right() const { return avail & nb_top_right ? own[-stride + 1] : no_motion; }
};

// Each list's reference in both of its lanes.
VZR_INLINE simd::u16x4 reference_lanes(reference_pair refs) {
  const simd::u16x4 both = simd::as<u16>(simd::u32x2::splat(refs));
  return zip_lo(both, both);
}

struct block_motion {
  simd::i16x4 vectors;
  simd::u16x4 refs;

  VZR_INLINE block_motion(const mb_motion& mb, int block)
      : vectors(to_lanes(mb.vectors[block])), refs(reference_lanes(mb.refs[quadrant_of(block)])) {}

  VZR_INLINE simd::i16x4 uses(simd::u16x4 wanted) const { return simd::as<i16>(eq(refs, wanted)); }
};

// A, B and C of 8.4.1.3.2.
struct motion_neighbours {
  block_motion a, b, c;
};

VZR_INLINE motion_neighbours neighbours_of(const motion_site& site, int x, int y, int width) {
  const int block = 4 * y + x, right = x + width;
  const block_motion a = x ? block_motion(*site.own, block - 1) : block_motion(site.left(), block + 3);
  if (y > 0) {
    const bool right_is_decoded = right < 4 && block_raster[block - 4 + width] < block_raster[block];
    return {a, block_motion(*site.own, block - 4),
            right_is_decoded ? block_motion(*site.own, block - 4 + width)
            : x              ? block_motion(*site.own, block - 5)
                             : block_motion(site.left(), block - 1)};
  }
  const u32 c_side = right < 4 ? nb_top : nb_top_right, d_side = x ? nb_top : nb_top_left;
  const block_motion b(site.top(), 12 + x);
  if (VZR_LIKELY(site.avail & c_side)) {
    return {a, b, block_motion(site.own[-site.stride + right / 4], 12 + right % 4)};
  }
  if (!(site.avail & (nb_top | d_side))) return {a, a, a};
  return {a, b, x ? block_motion(site.top(), 11 + x) : block_motion(site.top_left(), 15)};
}

// The vector of the one neighbour that uses the reference, or else the median.
VZR_INLINE simd::i16x4 median_prediction(const motion_neighbours& around, simd::u16x4 refs) {
  const auto& [a, b, c] = around;
  const simd::i16x4 in_a = a.uses(refs), in_b = b.uses(refs), in_c = c.uses(refs);
  const simd::i16x4 median = max(min(a.vectors, b.vectors), min(max(a.vectors, b.vectors), c.vectors));
  const simd::i16x4 only_one = and_not(in_a ^ in_b ^ in_c, in_a & in_b);
  return select(only_one, select(in_a, a.vectors, select(in_b, b.vectors, c.vectors)), median);
}

VZR_INLINE simd::i16x4 without_unused_lists(simd::i16x4 vectors, simd::u16x4 refs) {
  return and_not(vectors, simd::as<i16>(eq(refs, simd::u16x4::splat(no_reference))));
}

VZR_INLINE void fill_vectors(mb_motion& mb, int x, int y, int width, int height, simd::i16x4 vectors) {
  i16* row = reinterpret_cast<i16*>(mb.vectors + 4 * y + x);
  for (int i = 0; i < height; ++i, row += 16) {
    if (width == 1) {
      vectors.store(row);
    } else {
      for (int j = 0; j < width; j += 2) combine(vectors, vectors).store(row + 4 * j);
    }
  }
}

VZR_INLINE void fill_motion(mb_motion& mb, reference_pair refs, simd::i16x4 vectors) {
  fill_vectors(mb, 0, 0, 4, 4, vectors);
  simd::u32x4::splat(refs).store(mb.refs);
}

// Gives a partition, whose references are in place, its prediction plus the coded differences.
VZR_INLINE void derive_vectors(const motion_site& site, int x, int y, int width, int height, vector_pair differences) {
  const simd::u16x4 refs = reference_lanes(site.own->refs[quadrant_of(4 * y + x)]);
  const motion_neighbours around = neighbours_of(site, x, y, width);
  simd::i16x4 predicted = median_prediction(around, refs);
  if (width * height == 8) {
    const block_motion& preferred = width == 4 ? (y ? around.a : around.b) : (x ? around.c : around.a);
    predicted = select(preferred.uses(refs), preferred.vectors, predicted);
  }
  fill_vectors(*site.own, x, y, width, height, without_unused_lists(predicted, refs) + to_lanes(differences));
}

// P_Skip (8.4.1.1). `refs` names the first picture of list 0.
VZR_INLINE void derive_skip_motion(const motion_site& site, reference_pair refs) {
  const auto stands_still = [&](const mb_motion& mb, int block) {
    return mb.vectors[block] == 0 && mb.refs[quadrant_of(block)] == refs;
  };
  const bool still = (~site.avail & (nb_left | nb_top)) || stands_still(site.left(), 3) || stands_still(site.top(), 12);
  // No neighbour in a P slice has a vector in list 1.
  fill_motion(*site.own, refs,
              still ? simd::i16x4::zero() : median_prediction(neighbours_of(site, 0, 0, 4), reference_lanes(refs)));
}

}  // namespace vzr::h264
