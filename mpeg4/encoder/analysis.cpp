#include "mpeg4/encoder/analysis.h"

#include "mpeg4/motion.h"

namespace vzr::mpeg4::encoder {
namespace {

using core::block_search;
using core::match;
using core::mb_choice;
using core::mb_mode;
using point = block_search::point;

// SADs up to which a macroblock is left uncoded, and up to which a vector is taken without a search.
constexpr int skip_sad = 256;
constexpr int good_sad = 512;
constexpr int good_block_sad_per_quant = good_sad / 4;

// Taken off the cost that rate control sees for an intra macroblock.
constexpr int intra_rebate = 256;

constexpr core::direction clockwise[] = {core::up, core::right, core::down, core::left};

// Among equal costs, `a`.
const point* cheaper(const point* a, const point* b) { return b->cost < a->cost ? b : a; }

// Moves to the cheapest neighbour for as long as there is one. After the first step it does not look back.
const point* search_whole_samples(block_search& search, const point* start) {
  const point* best = start;
  for (u32 first = 0, count = 4;; count = 3) {
    const point* const centre = best;
    u32 heading = 0;
    for (u32 turn = first; turn != first + count; ++turn) {
      const point* const next = search.beside(centre, clockwise[turn % 4]);
      if (next->cost >= best->cost) continue;
      best = next;
      heading = turn % 4;
    }
    if (best == centre) return best;
    first = heading + 3;
  }
}

class picture_analysis {
 public:
  picture_analysis(core::mb_decisions& decisions, const frmbuf& reference, int quant, int rounding)
      : decisions_(decisions), quant_(quant), search_(reference.y, rounding, quant, true) {}

  // Returns the cost of the macroblock.
  int analyse(const core::source_picture& source, int mb_x, int mb_y) {
    vectors_ = decisions_.vectors.at(mb_x, mb_y);
    neighbours_ = mb_neighbours(mb_x, decisions_.mb_cols, mb_y * decisions_.mb_cols + mb_x);
    search_.begin_macroblock(source.luma(mb_x, mb_y), source.stride, mb_x, mb_y);

    mb_choice choice = search_macroblock();
    if (choice.mode != mb_mode::not_coded) {
      const int variance = search_.variance();
      if (variance < choice.cost) choice = {mb_mode::intra, variance - intra_rebate};
    }
    decisions_.record(mb_x, mb_y, choice.mode);
    return choice.cost;
  }

 private:
  // Video packets are not known yet.
  motion_vector predict(int block) const {
    return predict_vector(vectors_, decisions_.vectors.stride(), block, neighbours_);
  }

  match search_16x16(const point* zero) {
    if (zero->sad <= good_sad) return *zero;
    const point* const predicted = search_.at(search_.origin());
    const point* const start = cheaper(zero, predicted);
    if (predicted->sad <= good_sad) return {predicted->mv, predicted->sad, start->cost};
    return search_.refine(search_whole_samples(search_, start));
  }

  // `whole` is the macroblock's vector in whole samples.
  match search_8x8(int block, motion_vector whole) {
    search_.begin_8x8(block, predict(block));
    const point* const zero = search_.at({});
    if (zero->sad <= good_block_sad_per_quant * quant_) return *zero;
    const point* const start = cheaper(cheaper(zero, search_.at(search_.origin())), search_.at(whole));
    return search_.refine(search_whole_samples(search_, start));
  }

  mb_choice search_macroblock() {
    search_.begin_16x16(predict(0));
    const point* const zero = search_.at({});
    if (zero->sad <= skip_sad) {
      vectors_->fill({});
      return {mb_mode::not_coded, zero->sad};
    }

    const match one = search_16x16(zero);
    const motion_vector whole = core::to_whole_samples(one.mv);
    if (search_.dispersion_at(whole).exceeds(quant_)) {
      const auto four =
          core::search_four_vectors(*vectors_, one.cost, [&](int block) { return search_8x8(block, whole); });
      if (four) return *four;
    }
    vectors_->fill(one.mv);
    return {mb_mode::inter, one.sad};
  }

  core::mb_decisions& decisions_;
  const int quant_;
  mb_vectors* vectors_ = nullptr;
  mb_neighbours neighbours_{0, 1, 0};
  block_search search_;
};

}  // namespace

// A negative cost counts as a very large one.
void analyse_inter_picture(core::mb_decisions& decisions, core::rate_model& model, const core::source_picture& source,
                           const frmbuf& reference, int quant, int rounding) {
  picture_analysis analysis(decisions, reference, quant, rounding);
  core::add_macroblock_costs(decisions, model,
                             [&](int mb_x, int mb_y) { return analysis.analyse(source, mb_x, mb_y); });
}

}  // namespace vzr::mpeg4::encoder
