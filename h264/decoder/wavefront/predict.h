// Inter prediction (8.4.2), straight into the picture.
#pragma once

#include "h264/decoder/wavefront/recon.h"
#include "h264/kernels/mc.h"

namespace vzr::h264 {

// Walks along a row of macroblocks. All pictures of a sequence have the same geometry.
class inter_predictor {
 public:
  // `reported` says whether the picture has printed that a reference is missing; the threads of a picture share it.
  inter_predictor(const frmbuf& frame, int mb_x, int mb_y, bool& reported)
      : at_(mb_samples::of(frame, mb_x, mb_y)),
        cb_offset_(frame.u.origin - frame.y.origin),
        cr_offset_(frame.v.origin - frame.u.origin),
        x_(4 * mb_size * mb_x),
        y_(4 * mb_size * mb_y),
        span_x_(4 * frame.y.width + reach_before + reach_after),
        span_y_(4 * frame.y.height + reach_before + reach_after),
        reported_(&reported) {}

  const mb_samples& samples() const { return at_; }
  VZR_INLINE void advance() {
    prefetch_ahead(at_.y, at_.cb);
    at_.y += mb_size;
    at_.cb += mb_size / 2;
    at_.cr += mb_size / 2;
    x_ += 4 * mb_size;
  }

  VZR_INLINE void predict(const mb_record& mb, const mb_motion& motion, const slice_prediction& slice) const {
    if (mb.kind == mb_kind::inter_16x16) {
      predict_partition(slice, motion.refs[0], motion.vectors[0], 0, 0, 16, 16);
    } else {
      predict_divided(mb, motion, slice);
    }
  }

 private:
  // How far outside the picture a block may begin, in quarter samples. From there on it sees only replicated samples,
  // and up to there it stays within the border.
  static constexpr int reach_before = 80, reach_after = 16;

  // Positions and sizes are in luma samples, within the macroblock.
  VZR_INLINE void predict_partition(const slice_prediction& slice, reference_pair refs, vector_pair vectors, int x,
                                    int y, int width, int height) const {
    if (slice.mode != weighting::none && has_weights(slice, refs)) {
      return predict_weighted(slice, refs, vectors, x, y, width, height);
    }
    const mb_samples dst = at_.moved(x, y);
    const mc_kernels* kernels = &mc_for(blend::put, width);
    if (of_list(refs, 0) != no_reference) {
      fetch(*kernels, dst, slice, 0, of_list(refs, 0), of_list(vectors, 0), x, y, height);
      if (of_list(refs, 1) == no_reference) return;
      kernels = &mc_for(blend::average, width);
    }
    fetch(*kernels, dst, slice, 1, of_list(refs, 1), of_list(vectors, 1), x, y, height);
  }

  VZR_INLINE void fetch(const mc_kernels& kernels, const mb_samples& dst, const slice_prediction& slice, int list,
                        reference ref, motion_vector mv, int x, int y, int height) const {
    const u8* origin = slice.origins[list][index_of(ref)];
    if (VZR_UNLIKELY(!origin) && !(origin = substitute(slice, list, ref))) return fetch_grey(kernels, dst, height);
    const isize from_x = within(x_ + 4 * x + mv.x, span_x_), from_y = within(y_ + 4 * y + mv.y, span_y_);
    const u8* const cb = origin + cb_offset_ + (from_y >> 3) * at_.chroma_stride + (from_x >> 3);
    const u8* const luma = origin + (from_y >> 2) * at_.stride + (from_x >> 2);
    if (x == 0 && y == 0) prefetch_ahead(luma + luma_reach_after * at_.stride, cb + at_.chroma_stride);
    kernels.luma[luma_phase(mv)](dst.y, dst.stride, luma, at_.stride, height);
    kernels.chroma(dst.cb, dst.cr, dst.chroma_stride, cb, cb + cr_offset_, at_.chroma_stride, height / 2, mv);
  }

  // Neighbours tend to move alike. Each macroblock asks for its share of the rows of the next cache lines.
  VZR_INLINE void prefetch_ahead(const u8* luma, const u8* cb) const {
    constexpr int line = 64;
    const usize turn = static_cast<usize>(x_) / (4 * mb_size);
    luma += turn % 4 * 4 * at_.stride + line + mb_size;
    cb += turn % 8 * at_.chroma_stride + line;
    VZR_UNROLL
    for (int row = 0; row < 4; ++row) __builtin_prefetch(luma + row * at_.stride);
    __builtin_prefetch(cb);
    __builtin_prefetch(cb + cr_offset_);
  }

  static VZR_INLINE int within(int position, int span) {
    if (VZR_LIKELY(static_cast<u32>(position + reach_before) <= static_cast<u32>(span))) return position;
    return position < 0 ? -reach_before : span - reach_before;
  }

  // False where the weights come to a copy or the plain mean.
  static VZR_INLINE bool has_weights(const slice_prediction& slice, reference_pair refs) {
    const u32 index0 = index_of(of_list(refs, 0)), index1 = index_of(of_list(refs, 1));
    if (slice.mode == weighting::implicit_weights) {
      return (index0 | index1) < max_references && slice.implicit_weight1[index0][index1] != 32;
    }
    const auto& weighted = slice.table.weighted;
    return (u32(weighted[0][0] | weighted[0][1]) >> index0 % 32 | u32(weighted[1][0] | weighted[1][1]) >> index1 % 32) &
           1;
  }

  void predict_divided(const mb_record& mb, const mb_motion& motion, const slice_prediction& slice) const;
  void predict_weighted(const slice_prediction& slice, reference_pair refs, vector_pair vectors, int x, int y,
                        int width, int height) const;

  // For an index that has no picture the list's first stands in, and the picture says so once. Null when there are no
  // samples.
  VZR_COLD const u8* substitute(const slice_prediction& slice, int list, reference ref) const;
  static VZR_COLD void fetch_grey(const mc_kernels& kernels, mb_samples dst, int height);

  mb_samples at_;
  isize cb_offset_, cr_offset_;  // from the luma plane to Cb, and from there to Cr
  int x_, y_;                    // in quarter samples
  int span_x_, span_y_;
  bool* reported_;
};

}  // namespace vzr::h264
