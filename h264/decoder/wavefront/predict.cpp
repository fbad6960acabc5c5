/*
 * The out-of-line part of inter prediction: partitions smaller than a macroblock, weighted
 * blending, and the fallbacks for references without samples. Divided macroblocks are split here,
 * and each partition goes back through the header's predict_partition, which returns here only
 * when its weights matter. Every route ends in fetch, and the results go straight to the
 * macroblock that at_ points to, so the walk must stand on the right one before a call.
 */
#include "h264/decoder/wavefront/predict.h"

#include <atomic>
#include <cstdio>

namespace vzr::h264 {
namespace {

struct plane_block {
  u8* samples;
  isize stride;
  int width, height;
};

VZR_INLINE plane_block block_of(const mb_samples& at, int plane, int width, int height) {
  if (plane == 0) return {at.y, at.stride, width, height};
  return {plane == 1 ? at.cb : at.cr, at.chroma_stride, width / 2, height / 2};
}

// Implicit weights do not depend on the plane. Explicit ones share a denominator between both
// lists, and the two offsets become one mean, rounded up: 3 and 4 give 4.
VZR_INLINE bi_weights weights_of(const slice_prediction& slice, int index0, int index1, int plane) {
  if (slice.mode == weighting::implicit_weights) return bi_weights::implicit(slice.implicit_weight1[index0][index1]);
  const plane_weight first = slice.table.weights[0][index0][plane], second = slice.table.weights[1][index1][plane];
  return {static_cast<i16>(slice.table.log_denominator[plane > 0]), first.weight, second.weight,
          static_cast<i16>((first.offset + second.offset + 1) >> 1)};
}

}  // namespace

void inter_predictor::predict_divided(const mb_record& mb, const mb_motion& motion,
                                      const slice_prediction& slice) const {
  // References are kept per 8x8 quadrant and vectors per 4x4 block in raster order, so the lower
  // half reads refs[2] and vectors[8].
  if (mb.kind == mb_kind::inter_16x8) {
    for (int i = 0; i < 2; ++i) predict_partition(slice, motion.refs[2 * i], motion.vectors[8 * i], 0, 8 * i, 16, 8);
    return;
  }
  if (mb.kind == mb_kind::inter_8x16) {
    for (int i = 0; i < 2; ++i) predict_partition(slice, motion.refs[i], motion.vectors[2 * i], 8 * i, 0, 8, 16);
    return;
  }
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const reference_pair refs = motion.refs[quadrant];
    if (mb.shape_of(quadrant) == sub_8x8) {
      const vector_pair vectors = motion.vectors[first_block_of(quadrant)];
      predict_partition(slice, refs, vectors, quadrant % 2 * 8, quadrant / 2 * 8, 8, 8);
      continue;
    }
    // The callback counts in 4x4 blocks from the macroblock's corner, hence the factors of 4.
    // Sub-partitions have their own vectors but share the quadrant's references.
    for_sub_partitions(quadrant, mb.shape_of(quadrant), [&](int x, int y, int width, int height) VZR_INLINE_LAMBDA {
      predict_partition(slice, refs, motion.vectors[4 * y + x], 4 * x, 4 * y, 4 * width, 4 * height);
    });
  }
}

// 8.4.2.3.
void inter_predictor::predict_weighted(const slice_prediction& slice, reference_pair refs, vector_pair vectors, int x,
                                       int y, int width, int height) const {
  const mb_samples dst = at_.moved(x, y);
  const mc_kernels& kernels = mc_for(blend::put, width);
  // `list` is 1 only when list 0 is unused, so one path serves single prediction from either list.
  const int list = of_list(refs, 0) == no_reference, index = index_of(of_list(refs, list));
  fetch(kernels, dst, slice, list, of_list(refs, list), of_list(vectors, list), x, y, height);

  if (list == 1 || of_list(refs, 1) == no_reference) {
    VZR_UNROLL
    for (int plane = 0; plane < 3; ++plane) {
      // A plane whose bit is clear keeps the plain copy that was just fetched.
      if (!(slice.table.weighted[list][plane > 0] >> index & 1)) continue;
      const plane_block block = block_of(dst, plane, width, height);
      const auto [weight, offset] = slice.table.weights[list][index][plane];
      weight_block(block.samples, block.stride, block.width, block.height, slice.table.log_denominator[plane > 0],
                   weight, offset);
    }
    return;
  }

  // The blend needs both predictions unmixed, so the second gets its own buffer, large enough for
  // a whole macroblock.
  alignas(16) u8 luma[16 * 16], chroma[2][8 * 8];
  const mb_samples other{luma, chroma[0], chroma[1], 16, 8};
  fetch(kernels, other, slice, 1, of_list(refs, 1), of_list(vectors, 1), x, y, height);
  VZR_UNROLL
  for (int plane = 0; plane < 3; ++plane) {
    const plane_block first = block_of(dst, plane, width, height), second = block_of(other, plane, width, height);
    weight_block_bi(first.samples, first.stride, second.samples, second.stride, first.width, first.height,
                    weights_of(slice, index, index_of(of_list(refs, 1)), plane));
  }
}

const u8* inter_predictor::substitute(const slice_prediction& slice, int list, reference ref) const {
  // Null sends fetch on to fetch_grey.
  if (!(slice.missing[list] >> index_of(ref) & 1)) return nullptr;
  // A damaged stream may lack a reference in every partition: the message is bounded by the pictures.
  if (!std::atomic_ref(*reported_).exchange(true, std::memory_order_relaxed)) std::puts("unexpected reference picture");
  return slice.origins[list][0];
}

void inter_predictor::fetch_grey(const mc_kernels& kernels, mb_samples dst, int height) {
  // With a stride of 0 each row reads this same line, so one line serves any height.
  u8 grey[mb_size + mc_overread];
  std::memset(grey, 128, sizeof grey);
  kernels.luma[0](dst.y, dst.stride, grey, 0, height);
  kernels.chroma(dst.cb, dst.cr, dst.chroma_stride, grey, grey, 0, height / 2, {});
}

}  // namespace vzr::h264
