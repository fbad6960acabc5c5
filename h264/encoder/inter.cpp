/*
 * Picks the cheapest inter partitioning of a macroblock, then builds its prediction in the
 * reconstructed picture. The search begins with the whole macroblock and may stop there; otherwise
 * it tries one of the two-way splits and then four 8x8 blocks, each having to beat the best cost
 * so far. The best choice and the vectors in the macroblock's motion field change together, so
 * prediction afterwards can read them from there.
 */
#include "h264/encoder/inter.h"

#include "h264/encoder/motion_search.h"
#include "h264/encoder/tuning.h"
#include "h264/kernels/mc.h"

namespace vzr::h264::encoder {
namespace {

using namespace simd;

// ---- Which splits are worth a search ----

// Sum of |sample - mean|.
template <int Size>
VZR_INLINE int deviation(const u8* block) {
  // The SAD against 0 is the sum of the samples, and dividing it by the area gives the mean for
  // the second SAD. Half 10s and half 20s in an 8x8 block sum to 960, mean 15, deviation 320. A
  // stride of 0 makes one row of `flat` serve for all.
  const auto distance_from = [&](int level) VZR_INLINE_LAMBDA {
    u8 flat[16];
    u8x16::splat(level).store(flat);
    return sad<Size>(block, mb_source::stride, flat, 0);
  };
  return distance_from(distance_from(0) / (Size * Size));
}

// Whether the detail of the quadrants differs more from left to right than from top to bottom.
bool differs_sideways(const u8* y) {
  const u8* const lower = y + 8 * mb_source::stride;
  const int top_left = deviation<8>(y), top_right = deviation<8>(y + 8);
  const int bottom_left = deviation<8>(lower), bottom_right = deviation<8>(lower + 8);
  return std::abs(top_left - top_right) + std::abs(bottom_left - bottom_right) >
         std::abs(top_left - bottom_left) + std::abs(top_right - bottom_right);
}

// ---- Partitions ----

class inter_analysis {
 public:
  inter_analysis(mb_state& mb, const reference_luma& reference, motion_vector rough, int qp)
      : mb_(mb), reference_(reference), rough_(rough), qp_(qp) {}

  mode_choice run() {
    try_whole();
    // A flat macroblock has little to gain from separate vectors, so the splits are not searched.
    if (best_.type == mb_class::p_skip || deviation<16>(mb_.source.y) < least_deviation_to_split) return best_;
    if (differs_sideways(mb_.source.y)) {
      try_split<8, 16>(mb_class::p_8x16);
    } else {
      try_split<16, 8>(mb_class::p_16x8);
    }
    try_split<8, 8>(mb_class::p_8x8);
    return best_;
  }

 private:
  template <int Width, int Height>
  VZR_INLINE block_search<Width, Height> search_of(const motion_field& field, partition p) const {
    const u8* const source = mb_.source.y + 8 * (p.y * mb_source::stride + p.x);
    return {reference_, source, mb_.x + 8 * p.x, mb_.y + 8 * p.y, field.predict(p), lambda_me[qp_]};
  }

  template <int Width, int Height>
  VZR_INLINE search_result search_whole_samples(const block_search<Width, Height>& search, const motion_field& field,
                                                partition p) const {
    motion_vector candidates[5];
    usize count = 0;
    // True for all sizes but 8x8, whose search starts from the zero and rough vectors alone. Three
    // neighbours and these two fill the array at most.
    if (Width + Height > 16) {
      for (const motion_cell* neighbour : {&field.left_of(p), &field.above(p), &field.above_right(p)}) {
        if (neighbour->available) candidates[count++] = neighbour->mv;
      }
    }
    candidates[count++] = {};
    candidates[count++] = rough_;
    return search.me_ipel({candidates, count});
  }

  void try_whole() {
    const auto search = search_of<16, 16>(mb_.motion, whole_mb);
    const search_result found = search.me_spel(search_whole_samples(search, mb_.motion, whole_mb));
    mb_.motion.set(whole_mb, found.mv);
    best_ = {mb_class::p_16x16, found.cost};

    // The P_Skip vector costs no bits.
    mb_.skip_mv = mb_.motion.predict_skip();
    if (!search.window().holds(mb_.skip_mv)) return;
    // When the search ended on the skip vector, its SAD is already known.
    const int cost = mb_.skip_mv == found.mv ? found.sad : search.sad_at(mb_.skip_mv);
    if (cost >= best_.cost) return;
    mb_.motion.set(whole_mb, mb_.skip_mv);
    // Only a cost within the early limit ends the analysis as P_Skip. Otherwise the vector is kept
    // as 16x16 and the splits still compete with its cost.
    best_ = {cost <= early_skip_cost(qp_) ? mb_class::p_skip : mb_class::p_16x16, cost};
  }

  template <int Width, int Height>
  void try_split(mb_class type) {
    constexpr auto& parts = partitions<Width, Height>;
    // Works on a copy, so that an abandoned split leaves the vectors of the best choice untouched.
    motion_field field = mb_.motion;
    search_result found[parts.size()];
    int cost = 0;
    VZR_UNROLL
    for (usize i = 0; i < parts.size(); ++i) {
      found[i] = search_whole_samples(search_of<Width, Height>(field, parts[i]), field, parts[i]);
      field.set(parts[i], found[i].mv);
      // Whole-sample costs may exceed the best by the margin, as refinement can still bring them
      // down.
      if ((cost += found[i].cost) > best_.cost + refinement_margin) return;
    }
    cost = 0;
    VZR_UNROLL
    for (usize i = 0; i < parts.size(); ++i) {
      // The search is set up anew because refining earlier partitions may have moved this one's
      // predicted vector, and with it the vector's cost.
      found[i] = search_of<Width, Height>(field, parts[i]).me_spel(found[i]);
      field.set(parts[i], found[i].mv);
      // A tie keeps the earlier choice, which has fewer vectors to send.
      if ((cost += found[i].cost) >= best_.cost) return;
    }
    mb_.motion = field;
    best_ = {type, cost};
  }

  mb_state& mb_;
  const reference_luma& reference_;
  motion_vector rough_;
  int qp_;
  mode_choice best_ = {};
};

}  // namespace

mode_choice analyze_inter(mb_state& mb, const reference_luma& reference, motion_vector rough, int qp) {
  return inter_analysis(mb, reference, rough, qp).run();
}

void predict_inter(const mb_state& mb, mb_class type, const reference_luma& luma, const frmbuf& reference) {
  const mb_samples& dst = mb.recon;
  for (const partition& p : partitions_of(type)) {
    const motion_vector mv = mb.motion.vector(p);
    const int x = mb.x + 8 * p.x, y = mb.y + 8 * p.y;
    u8* const block = dst.y + 8 * (p.y * dst.stride + p.x);
    if (p.width == 2) {
      luma.predict<16>(block, dst.stride, 8 * p.height, x, y, mv);
    } else {
      luma.predict<8>(block, dst.stride, 8 * p.height, x, y, mv);
    }

    const isize offset = 4 * (p.y * dst.chroma_stride + p.x);
    // Quarter samples of luma are eighths of chroma, so the shift leaves whole chroma samples,
    // rounded down: -5 gives -1, with 3 eighths remaining in the low bits.
    const int chroma_x = x / 2 + (mv.x >> 3), chroma_y = y / 2 + (mv.y >> 3);
    mc_for(blend::put, 8 * p.width)
        .chroma(dst.chroma[0] + offset, dst.chroma[1] + offset, dst.chroma_stride, reference.u.at(chroma_x, chroma_y),
                reference.v.at(chroma_x, chroma_y), reference.u.stride, 4 * p.height, mv);
  }
}

}  // namespace vzr::h264::encoder
