/*
 * Finds motion vectors by descending towards a lower sum of absolute differences (SAD). One search
 * takes a macroblock in whole samples, by SAD alone, from a predicted start. The other serves a
 * partition in two stages: me_ipel settles the whole-sample position, and me_spel refines that
 * result to quarter samples. Both stages also weigh the bits of a vector. All limits come from
 * window_around, whose bounds are exclusive.
 */
#include "h264/encoder/motion_search.h"

#include "h264/encoder/nal_writer.h"
#include "h264/encoder/tuning.h"

namespace vzr::h264::encoder {
namespace {

// In whole samples, except that me_spel adds the entries of a diamond as quarter samples.
struct offset {
  int x, y;

  offset operator+(offset other) const { return {x + other.x, y + other.y}; }
  bool operator==(const offset&) const = default;
  motion_vector in_quarters() const { return {4 * x, 4 * y}; }
};

// The shift rounds down, so a vector of -1 quarter has the whole part -1, not 0.
offset whole_part(motion_vector mv) { return {mv.x >> 2, mv.y >> 2}; }

// The order of a pattern decides ties. In the diamonds, directions d and d ^ 2 are opposite.
constexpr offset wide_square[] = {{-4, 0}, {-4, 4}, {0, 4}, {4, 4}, {4, 0}, {4, -4}, {0, -4}, {-4, -4}};
constexpr offset large_diamond[] = {{-2, 0}, {-1, 1}, {0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}};
constexpr offset small_diamond[] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
constexpr offset clockwise_diamond[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// As the bounds are exclusive, a block moves at most 15 samples from the centre.
constexpr int search_range = 16;

// Around `centre`, for the block at (x, y). With its neighbourhood a block stays within reference_luma::margin.
VZR_INLINE search_window window_around(offset centre, const plane& picture, int x, int y, int width, int height) {
  // In the last column of a picture 176 wide, x is 160 and the right bound is at most 176 + 12 -
  // 16 - 160 = 12, so a macroblock moves no more than 11 samples to the right. A centre far
  // outside gives a window that does not hold it, hence the test of the start in me_ipel.
  constexpr int reach_before = 13, reach_after = 12;
  constexpr int longest_across = 2048, longest_up = 32, longest_down = 31;
  return {std::max(centre.x - search_range, std::max(-reach_before - x, -longest_across)),
          std::min(centre.x + search_range, std::min(picture.width + reach_after - width - x, longest_across)),
          std::max(centre.y - search_range, std::max(-reach_before - y, -longest_up)),
          std::min(centre.y + search_range, std::min(picture.height + reach_after - height - y, longest_down))};
}

// ---- The rough search ----

// A position and the SADs of its four neighbours.
struct neighbourhood {
  offset centre;
  int centre_sad;
  int sads[4];
  int cheapest, second;  // directions; of equals the later one comes first

  int best_sad() const { return sads[cheapest]; }
};

class rough_search {
 public:
  rough_search(const plane& reference, const u8* source, int x, int y)
      : source_(source), origin_(reference.at(x, y)), stride_(reference.stride) {}

  neighbourhood around(offset centre) const { return survey(centre, sad_at(centre), -1, 0); }

  // The new centre's SAD is already known, and the old centre is its neighbour in the opposite
  // direction, so a step measures three positions where around() measures five.
  neighbourhood step(const neighbourhood& from, int direction) const {
    return survey(from.centre + small_diamond[direction], from.sads[direction], direction ^ 2, from.centre_sad);
  }

 private:
  VZR_INLINE int sad_at(offset at) const { return sad<16>(source_, mb_size, origin_ + at.y * stride_ + at.x, stride_); }

  neighbourhood survey(offset centre, int centre_sad, int known_direction, int known_sad) const {
    neighbourhood n = {centre, centre_sad, {}, 0, 0};
    int lowest = no_cost, next_lowest = no_cost;
#pragma GCC unroll 1
    for (int d = 0; d < 4; ++d) {
      const int sad = n.sads[d] = d == known_direction ? known_sad : sad_at(centre + small_diamond[d]);
      // SADs of 50, 40, 40 and 60 make direction 2 the cheapest and 1 the second: the equal SAD
      // displaces the earlier one, which moves down a place.
      if (sad <= lowest) {
        n.second = std::exchange(n.cheapest, d);
        next_lowest = std::exchange(lowest, sad);
      } else if (sad <= next_lowest) {
        n.second = d;
        next_lowest = sad;
      }
    }
    return n;
  }

  const u8* source_;
  const u8* origin_;
  isize stride_;
};

}  // namespace

search_result search_rough(const plane& reference, const u8* source, int x, int y, motion_vector predicted) {
  constexpr int inset = 4;
  const search_window window = window_around({0, 0}, reference, x, y, mb_size, mb_size);
  const rough_search search(reference, source, x, y);
  // The start is kept 4 samples inside the bounds: with a window from -16 to 16, a prediction of
  // 15 becomes 12.
  neighbourhood here = search.around({clip(predicted.x >> 2, window.left + inset, window.right - inset),
                                      clip(predicted.y >> 2, window.top + inset, window.bottom - inset)});

  // Where two directions lead downhill, it looks a step further along both.
  while (here.best_sad() < here.centre_sad && window.holds(here.centre.x, here.centre.y)) {
    neighbourhood next = search.step(here, here.cheapest);
    // Either step leads to a SAD strictly below the centre's, so the descent cannot circle and
    // must end.
    if (here.sads[here.second] < here.centre_sad) {
      const neighbourhood other = search.step(here, here.second);
      if (other.best_sad() < next.best_sad()) next = other;
    }
    here = next;
  }
  // When the window ends the descent, a neighbour may still be cheaper. The SAD is then that
  // neighbour's, while the vector remains the centre's.
  const int lowest = std::min(here.centre_sad, here.best_sad());
  return {here.centre.in_quarters(), lowest, lowest};
}

// ---- The search of a partition ----

template <int Width, int Height>
search_window block_search<Width, Height>::window() const {
  return window_around(whole_part(predicted), reference.whole(), x, y, Width, Height);
}

template <int Width, int Height>
VZR_INLINE int block_search<Width, Height>::vector_cost(motion_vector mv) const {
  // A vector equal to the prediction costs 2 * lambda, one bit for each component. One whole
  // sample to the right is a difference of 4 quarters, which takes 7 + 1 bits.
  return lambda * (signed_code_length(mv.x - predicted.x) + signed_code_length(mv.y - predicted.y));
}

template <int Width, int Height>
VZR_NOINLINE int block_search<Width, Height>::sad_at(motion_vector mv) const {
  return reference.sad_at<Width, Height>(source, x, y, mv);
}

template <int Width, int Height>
search_result block_search<Width, Height>::me_ipel(std::span<const motion_vector> candidates) const {
  // Averages of 4 and 16 per sample, or 1024 and 4096 for a 16x16 block. A cost below the first
  // skips the descent; a SAD above the second brings in the wide square.
  constexpr int good_enough = 4 * Width * Height, poor_sad = 16 * Width * Height;
  const search_window bounds = window();
  const u8* const origin = reference.whole().at(x, y);
  const isize stride = reference.whole().stride;
  const auto whole_sad = [&](offset at) VZR_INLINE_LAMBDA {
    return sad<Width, Height>(source, mb_size, origin + at.y * stride + at.x, stride);
  };

  // The start is charged no bits, so trying it again is never cheaper.
  const offset start = bounds.holds(predicted) ? whole_part(predicted) : offset{0, 0};
  offset best = start;
  int best_sad = whole_sad(start), best_cost = best_sad;
  const auto improves = [&](offset at) VZR_INLINE_LAMBDA {
    if (at == start || !bounds.holds(at.x, at.y)) return false;
    // The bits are cheap to count, and a SAD is never negative, so a vector whose bits alone reach
    // the best cost is dropped unmeasured.
    const int bits_cost = vector_cost(at.in_quarters());
    if (bits_cost >= best_cost) return false;
    const int sad = whole_sad(at);
    if (sad + bits_cost >= best_cost) return false;
    best = at, best_sad = sad, best_cost = sad + bits_cost;
    return true;
  };

  for (const motion_vector candidate : candidates) {
    if (whole_part(candidate) != best) improves(whole_part(candidate));
  }
  if (best_sad > poor_sad) {
    // A copy, because improves() moves `best` while the square is being tried.
    const offset centre = best;
#pragma GCC unroll 1
    for (const offset step : wide_square) improves(centre + step);
  }

  // After its first step the descent looks ahead and to both sides, never back.
  if (best_cost >= good_enough) {
    // A round without improvement leaves `count` at 0 and ends the loop. After a step to the right
    // (d = 1), the next round starts at 0 and tries up, right and down. If several directions
    // improve, the last one sets both the new centre and the next round.
    for (int first = 0, count = 4; count > 0;) {
      const offset centre = best;
      const int end = first + std::exchange(count, 0);
      for (int d = first; d < end; ++d) {
        if (improves(centre + clockwise_diamond[d & 3])) first = (d + 3) & 3, count = 3;
      }
    }
  }
  return {best.in_quarters(), best_sad, best_cost};
}

template <int Width, int Height>
search_result block_search<Width, Height>::me_spel(search_result whole) const {
  // me_ipel may have charged its start no bits, so the cost is computed afresh and whole.cost goes
  // unused.
  search_result best = {whole.mv, whole.sad, whole.sad + vector_cost(whole.mv)};
  const auto try_around = [&](motion_vector centre, std::span<const offset> pattern) VZR_INLINE_LAMBDA {
    for (const offset step : pattern) {
      const motion_vector mv = centre + motion_vector(step.x, step.y);
      const int bits_cost = vector_cost(mv);
      if (bits_cost >= best.cost) continue;
      const int sad = sad_at(mv);
      if (sad + bits_cost < best.cost) best = {mv, sad, sad + bits_cost};
    }
  };
  // The first pattern reaches up to two quarters, the second goes one further around its winner:
  // (8, 0) may become (10, 0) and then (11, 0). The window is not consulted here.
  try_around(best.mv, large_diamond);
  try_around(best.mv, small_diamond);
  return best;
}

// The member templates are defined only in this file, so a further block size needs its own line
// here.
template struct block_search<16, 16>;
template struct block_search<16, 8>;
template struct block_search<8, 16>;
template struct block_search<8, 8>;

}  // namespace vzr::h264::encoder
