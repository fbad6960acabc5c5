#include "h263/encoder/analysis.h"

#include "h263/encoder/core/search.h"

namespace vzr::h263::encoder {
namespace {

using core::block_search;
using core::match;
using core::mb_choice;
using core::mb_mode;
using point = block_search::point;

// In units of SAD.
constexpr int predicted_vector_bonus = 100;
constexpr int four_vector_penalty = 200;
constexpr int intra_penalty = 512;

// Four vectors are tried when the variance of the blocks' SADs is more than this many times their mean.
constexpr int dispersion_ratio = 100;

// Around its centre. Among equal costs the centre wins, and then the first in this order.
constexpr core::direction small_diamond[] = {core::left, core::down, core::right, core::up};

const point* diamond_step(block_search& search, const point* centre) {
  const point* best = centre;
  VZR_UNROLL
  for (const core::direction step : small_diamond) {
    const point* const next = search.beside(centre, step);
    if (next->cost < best->cost) best = next;
  }
  return best;
}

// Descends from the predicted vector. Where two neighbours beat the centre, both get one more step before the choice.
const point* search_whole_samples(block_search& search) {
  const point* centre = search.at(search.origin());
  for (;;) {
    const point *best = centre, *second = centre;
    VZR_UNROLL
    for (const core::direction step : small_diamond) {
      const point* const next = search.beside(centre, step);
      if (next->cost < best->cost) {
        second = std::exchange(best, next);
      } else if (next->cost < second->cost) {
        second = next;
      }
    }
    if (best == centre) break;

    best = diamond_step(search, best);
    if (second != centre) {
      second = diamond_step(search, second);
      if (second->cost < best->cost) best = second;
    }
    centre = best;
  }

  const point* const zero = search.at({});
  return zero->cost < centre->cost ? zero : centre;
}

class picture_analysis {
 public:
  picture_analysis(core::mb_decisions& decisions, const frmbuf& reference, int quant, bool annex_j)
      : decisions_(decisions), annex_j_(annex_j), search_(reference.y, 0, quant, annex_j) {}

  // Returns the cost of the macroblock.
  int analyse(const core::source_picture& source, int mb_x, int mb_y) {
    mb_x_ = mb_x;
    mb_y_ = mb_y;
    vectors_ = decisions_.vectors.at(mb_x, mb_y);
    search_.begin_macroblock(source.luma(mb_x, mb_y), source.stride, mb_x, mb_y);

    mb_choice choice = search_macroblock();
    if (choice.cost > intra_penalty) {
      const int variance = search_.variance();
      if (variance < choice.cost - intra_penalty) choice = {mb_mode::intra, variance};
    }
    decisions_.record(mb_x, mb_y, choice.mode);
    return std::max(choice.cost, 0);
  }

 private:
  // GOBs and slices are not known yet.
  motion_vector predict(int block) const {
    return predict_vector(vectors_, decisions_.vectors.stride(), block, true, mb_y_ > 0);
  }

  // Without Annex J, the last row and column stay on whole samples when the predicted vector points outward.
  bool may_refine() const {
    if (annex_j_) return true;
    const bool last_column = mb_x_ == decisions_.mb_cols - 1, last_row = mb_y_ == decisions_.mb_rows - 1;
    if (last_row) return !last_column && search_.origin().y <= 0;
    return !last_column || search_.origin().x <= 0;
  }

  match search_block() {
    const point* const best = search_whole_samples(search_);
    return may_refine() ? search_.refine(best) : match(*best);
  }

  mb_choice search_macroblock() {
    search_.begin_16x16(predict(0));
    const bool dispersed = annex_j_ && search_.dispersion_at(search_.origin()).exceeds(dispersion_ratio);

    match whole = search_block();
    if (whole.mv == search_.origin()) {
      whole.sad -= predicted_vector_bonus;
      whole.cost -= predicted_vector_bonus;
    }

    if (dispersed) {
      const auto four = core::search_four_vectors(*vectors_, whole.cost - four_vector_penalty, [this](int block) {
        search_.begin_8x8(block, predict(block));
        return search_block();
      });
      if (four) return *four;
    }
    vectors_->fill(whole.mv);
    return {mb_mode::inter, whole.sad};
  }

  core::mb_decisions& decisions_;
  const bool annex_j_;
  int mb_x_ = 0, mb_y_ = 0;
  mb_vectors* vectors_ = nullptr;
  block_search search_;
};

}  // namespace

void analyse_inter_picture(core::mb_decisions& decisions, core::rate_model& model, const core::source_picture& source,
                           const frmbuf& reference, int quant, bool annex_j) {
  picture_analysis analysis(decisions, reference, quant, annex_j);
  core::add_macroblock_costs(decisions, model,
                             [&](int mb_x, int mb_y) { return analysis.analyse(source, mb_x, mb_y); });
}

}  // namespace vzr::h263::encoder
