/*
 * Prices motion vectors for a macroblock or one of its 8x8 blocks and refines the best
 * whole-sample one by half a sample. begin_macroblock copies the source and sets the window,
 * begin_16x16 or begin_8x8 then sets the block, and vectors may be looked up after both. Lookups
 * land in a memo that measure fills on demand, and refine reads the winner's four neighbours from
 * it.
 */
#include "h263/encoder/core/search.h"

#include "common/sad.h"
#include "h263/encoder/core/syntax.h"
#include "h263/kernels/fdct.h"

namespace vzr::h263::core {
namespace {

// What one bit is worth in units of SAD.
constexpr u8 tbl_qp_to_quant[max_quant + 1] = {10, 13, 13, 13, 14, 15, 16, 17, 21, 24, 26, 27, 28, 28, 32, 35,
                                               37, 39, 42, 42, 43, 43, 45, 47, 50, 55, 59, 61, 64, 70, 77, 78};

// The bits of a component's difference from -64 on. Those that wrap are priced as the longest.
constexpr auto tbl_mv_bits = [] {
  std::array<u8, 128> bits{};
  for (int difference = -64; difference < 64; ++difference) {
    // The entry for a difference lies 64 places up: -40 is clipped to -32 and the length stored at
    // 24.
    bits[64 + difference] = mvd_code(clip(difference, -32, 32)).length;
  }
  return bits;
}();

// Through three SADs a sample apart.
struct parabola {
  // The minimum lies -slope / (4 * curvature) samples from the centre. SADs of 120, 80 and 90 give
  // -60 and 50, hence +0.3 and a step of 1. The fields have 64 bits because half_step multiplies
  // two of them, and unusable SADs bring them near 2^29.
  i64 slope, curvature;

  parabola(int before, int centre, int after) : slope(2 * (after - before)), curvature(before + after - 2 * centre) {}

  int downhill() const { return slope > 0 && curvature > 0 ? -1 : 1; }

  // Half a sample toward the minimum, if that is more than a quarter sample away.
  int step() const { return curvature != 0 && std::abs(slope) > curvature ? downhill() : 0; }
};

}  // namespace

block_search::block_search(const plane& reference, int rounding, int quant, bool unrestricted)
    : reference_(reference),
      kernels_(hpel_put[rounding]),
      bit_weight_(tbl_qp_to_quant[quant]),
      unrestricted_(unrestricted) {}

void block_search::begin_macroblock(const u8* source, isize stride, int mb_x, int mb_y) {
  VZR_UNROLL
  for (int row = 0; row < mb_size; ++row) simd::u8x16::load(source + row * stride).store(source_ + row * mb_size);

  const int x = mb_size * mb_x, y = mb_size * mb_y;
  colocated_ = reference_.at(x, y);
  // In half samples, from the macroblock's place to the picture's edges: at x = 32 in a width of
  // 176 the range is -64 to 256.
  window_min_ = {-2 * x, -2 * y};
  window_max_ = {2 * (reference_.width - mb_size - x), 2 * (reference_.height - mb_size - y)};
}

int block_search::variance() const { return mb_variance(source_, mb_size); }

dispersion block_search::dispersion_at(motion_vector mv) const {
  const isize stride = reference_.stride;
  const u8* const candidate = colocated_ + (mv.y >> 1) * stride + (mv.x >> 1);
  int sads[4];
  VZR_UNROLL
  for (int block = 0; block < 4; ++block) {
    const int x = block % 2 * 8, y = block / 2 * 8;
    sads[block] = sad<8>(source_ + y * mb_size + x, mb_size, candidate + y * stride + x, stride);
  }

  const int mean = (sads[0] + sads[1] + sads[2] + sads[3]) >> 2;
  int squares = 0;
  for (const int one : sads) squares += (one - mean) * (one - mean);
  return {mean, squares >> 2};
}

void block_search::begin_block(int size, int x, int y, motion_vector predicted) {
  // The window is computed for a whole macroblock, so smaller blocks need unrestricted vectors.
  assert(size == mb_size || unrestricted_);
  size_ = size;
  block_source_ = source_ + y * mb_size + x;
  block_colocated_ = colocated_ + y * reference_.stride + x;
  origin_ = to_whole_samples(predicted);
  // Makes the whole memo stale without clearing it. The first block gets number 1, which no zeroed
  // entry carries.
  ++block_number_;
}

// The reference's border is wider than any vector is long.
VZR_INLINE bool block_search::in_window(motion_vector mv) const {
  return unrestricted_ ||
         (mv.x >= window_min_.x && mv.x <= window_max_.x && mv.y >= window_min_.y && mv.y <= window_max_.y);
}

VZR_INLINE int block_search::block_sad(const u8* candidate, isize stride) const {
  return size_ == 16 ? sad<16>(std::assume_aligned<16>(source_), mb_size, candidate, stride)
                     : sad<8>(block_source_, mb_size, candidate, stride);
}

VZR_INLINE int block_search::price(motion_vector mv) const {
  return bit_weight_ * (tbl_mv_bits[64 + mv.x - origin_.x] + tbl_mv_bits[64 + mv.y - origin_.y]);
}

void block_search::measure(point& result, motion_vector mv) const {
  result.block_number = block_number_;
  result.mv = mv;
  if (!in_window(mv)) {
    result.sad = result.cost = unusable;
    return;
  }
  const int x = mv.x >> 1, y = mv.y >> 1;
  const int difference = block_sad(block_colocated_ + y * reference_.stride + x, reference_.stride);
  // One sample past reach the SAD still serves half_step, but the cost bars the vector itself.
  result.cost = std::abs(x) <= reach && std::abs(y) <= reach ? difference + price(mv) : unusable;
  result.sad = difference;
}

// Zero when the SADs do not form a bowl.
VZR_INLINE motion_vector block_search::half_step(const point* best) {
  // A neighbour outside the window has a huge SAD, which bends the parabola so that the step leads
  // back inside.
  const parabola x(beside(best, left)->sad, best->sad, beside(best, right)->sad);
  const parabola y(beside(best, up)->sad, best->sad, beside(best, down)->sad);
  if (x.curvature < 0 || y.curvature < 0) return {};
  if (const motion_vector step(x.step(), y.step()); !step.is_zero()) return step;

  // Both minima are near. Try the axis whose minimum is further off.
  if (std::abs(x.slope) * y.curvature < std::abs(y.slope) * x.curvature) return {0, y.downhill()};
  // The offsets were compared by cross-multiplying, which avoids dividing by a zero curvature.
  // Ties go to the horizontal axis.
  return {x.downhill(), 0};
}

match block_search::refine(const point* best) {
  const motion_vector mv = best->mv + half_step(best);
  if (mv == best->mv || !in_window(mv)) return *best;

  alignas(16) u8 prediction[mb_size * mb_size];
  const hpel_kernel interpolate = (size_ == 16 ? kernels_.block16 : kernels_.block8)[hpel_phase(mv.x, mv.y)];
  // The shift rounds down, so -3 starts at sample -2 and the kernel for the phase supplies the
  // half.
  interpolate(prediction, mb_size, block_colocated_ + (mv.y >> 1) * reference_.stride + (mv.x >> 1), reference_.stride);

  const int difference = block_sad(prediction, mb_size);
  const match refined{mv, difference, difference + price(mv)};
  // A tie keeps the whole-sample vector.
  return refined.cost < best->cost ? refined : match(*best);
}

}  // namespace vzr::h263::core
