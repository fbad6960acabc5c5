/*
 * Builds the inter prediction of a span of macroblocks in the current frame, onto which the
 * residuals are added later. One predictor is set up for the row, with its places in the current
 * frame and in both anchors, and then goes through the columns by the rules of P or of B pictures.
 * Luma vectors are pulled back towards the picture before a kernel reads through them.
 */
#include "vc1/decoder/predict.h"

#include "vc1/decoder/vectors.h"
#include "vc1/kernels/mc.h"

namespace vzr::vc1 {
namespace {

using enum mc_store;

class row_predictor {
 public:
  row_predictor(const canvas& frames, int row)
      : header_(frames.source->header),
        to_(*frames.current, row),
        forward_(*frames.forward, row),
        backward_(*frames.backward, row),
        y_(mb_size * row),
        width_(frames.current->y.width),
        height_(frames.current->y.height),
        // In simple and main profile the limit is part of the result. Advanced profile has none, and from -18 on even
        // the bicubic taps see nothing but border.
        nearest_(header_.advanced ? -18 : -16) {}

  VZR_INLINE void predict_p(const macroblock& mb, int col) const {
    if (mb.predict == prediction::forward) {
      luma<put>(forward_, col, pulled_back(mb.mv[0], col));
    } else if (mb.predict == prediction::four_mv) {
      luma_blocks(mb, col);
    }
    // One chroma vector serves the macroblock even when luma has four. It is used as the parser
    // left it, without a pull back, and the nibble of Cb decides for Cr too.
    if (!nibble(mb.intra, cb)) chroma<put>(forward_, col, mb.chroma_mv);
  }

  VZR_INLINE void predict_b(const macroblock& mb, int col) const {
    if (mb.predict == prediction::none) return;
    const bool backward = mb.predict == prediction::backward;
    from_one_anchor<put>(backward ? backward_ : forward_, col, mb.mv[backward ? backward_mv : forward_mv]);
    // Averaging combines with what the frame already holds, so the forward prediction has to be
    // put there first. For `both`, `backward` is false, which made the call above choose the
    // forward anchor.
    if (mb.predict == prediction::both) from_one_anchor<average>(backward_, col, mb.mv[backward_mv]);
  }

 private:
  // Always by the macroblock's position. This is what keeps every read within the border.
  VZR_INLINE motion_vector pulled_back(motion_vector mv, int col) const {
    // A zero vector reads the macroblock's own place, so there is nothing to limit.
    if (mv.is_zero()) return mv;
    return {pull_back(mv.x, mb_size * col, nearest_, width_), pull_back(mv.y, y_, nearest_, height_)};
  }

  template <mc_store Store>
  VZR_INLINE void luma(const row_samples& from, int col, motion_vector mv) const {
    const auto kernel = header_.bilinear ? mc_bilinear<Store> : mc_bicubic<16, Store>;
    kernel(to_.luma(col), from.luma(col), to_.luma_stride, mv, header_.rounding);
  }

  VZR_INLINE void luma_blocks(const macroblock& mb, int col) const {
    for (int block = y0; block <= y3; ++block) {
      if (nibble(mb.intra, block)) continue;
      mc_bicubic<8, put>(to_.block(col, block), forward_.block(col, block), to_.luma_stride,
                         pulled_back(mb.mv[block], col), header_.rounding);
    }
  }

  template <mc_store Store>
  VZR_INLINE void chroma(const row_samples& from, int col, motion_vector mv) const {
    mc_chroma<Store>(to_.chroma(col), from.chroma(col), to_.chroma_stride, to_.cb_to_cr, mv, header_.rounding);
  }

  template <mc_store Store>
  VZR_INLINE void from_one_anchor(const row_samples& from, int col, motion_vector mv) const {
    // The pull back comes before the chroma vector is derived, so chroma follows the limited luma
    // vector.
    mv = pulled_back(mv, col);
    luma<Store>(from, col, mv);
    chroma<Store>(from, col, chroma_vector(mv, header_.tools.fast_uvmc));
  }

  const picture_header& header_;
  const row_samples to_, forward_, backward_;
  const int y_, width_, height_, nearest_;
};

}  // namespace

// Intra pictures must not come here: whatever is not a P picture is taken by the B rules.
void predict_mbs(const canvas& frames, mb_span span) {
  const row_predictor predictor(frames, span.row);
  const macroblock* const mbs = frames.source->row(span.row);
  if (frames.source->header.type == picture_type::p) {
    for (int col = span.first; col < span.end; ++col) predictor.predict_p(mbs[col], col);
  } else {
    for (int col = span.first; col < span.end; ++col) predictor.predict_b(mbs[col], col);
  }
}

}  // namespace vzr::vc1
