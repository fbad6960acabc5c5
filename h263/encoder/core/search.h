// What both motion searches are made of: the cost of a vector, remembered for the block in hand, and the refinement to
// half samples. Vectors are in half samples and reach 15.5 samples at most.
#pragma once

#include "h263/predict.h"

namespace vzr::h263::core {

// The SAD and the cost of a vector that may not be used.
inline constexpr int unusable = 0x10000000;

struct match {
  motion_vector mv;
  int sad;
  int cost;  // the SAD and the price of the vector's bits
};

// A step of one sample.
struct direction {
  int dx, dy;
};
inline constexpr direction up{0, -1}, right{1, 0}, down{0, 1}, left{-1, 0};

// Toward zero.
constexpr motion_vector to_whole_samples(motion_vector mv) { return {mv.x / 2 * 2, mv.y / 2 * 2}; }

// How unevenly a macroblock's SAD lies over its four blocks.
struct dispersion {
  int mean, variance;

  bool exceeds(int ratio) const { return variance > ratio * mean; }
};

// The search of one picture's luma, block after block.
class block_search {
 public:
  // A match at a whole-sample vector, valid until the next block begins.
  struct point : match {
    u32 block_number;
  };

  // Unless `unrestricted`, a vector keeps its block inside the reference picture.
  block_search(const plane& reference, int rounding, int quant, bool unrestricted);

  void begin_macroblock(const u8* source, isize stride, int mb_x, int mb_y);

  // The macroblock's activity.
  int variance() const;

  // At a whole-sample vector within reach.
  dispersion dispersion_at(motion_vector mv) const;

  // Begin the search of the whole macroblock or of one of its blocks.
  void begin_16x16(motion_vector predicted) { begin_block(16, 0, 0, predicted); }
  void begin_8x8(int block, motion_vector predicted) { begin_block(8, block % 2 * 8, block / 2 * 8, predicted); }

  // The predicted vector in whole samples. A vector's bits are priced by its distance from here.
  motion_vector origin() const { return origin_; }

  VZR_INLINE const point* at(motion_vector mv) {
    point* const found = &memo_[memo_centre + mv.y / 2 * memo_side + mv.x / 2];
    if (found->block_number != block_number_) measure(*found, mv);
    return found;
  }

  // `from` is within reach.
  VZR_INLINE const point* beside(const point* from, direction step) {
    point* const found = memo_ + (from - memo_) + step.dy * memo_side + step.dx;
    if (found->block_number != block_number_) measure(*found, from->mv + motion_vector(2 * step.dx, 2 * step.dy));
    return found;
  }

  // The better of `best` and the one half-sample vector that the SADs around it suggest.
  match refine(const point* best);

 private:
  static constexpr int reach = 15;                 // in whole samples
  static constexpr int memo_side = 2 * reach + 3;  // the refinement looks one sample further
  static constexpr int memo_centre = memo_side * memo_side / 2;

  void begin_block(int size, int x, int y, motion_vector predicted);
  void measure(point& result, motion_vector mv) const;
  motion_vector half_step(const point* best);
  bool in_window(motion_vector mv) const;
  int block_sad(const u8* candidate, isize stride) const;
  int price(motion_vector mv) const;

  // The picture.
  const plane reference_;
  const hpel_kernels& kernels_;
  const int bit_weight_;
  const bool unrestricted_;

  // The macroblock.
  alignas(16) u8 source_[mb_size * mb_size];
  const u8* colocated_ = nullptr;
  motion_vector window_min_, window_max_;

  // The block.
  int size_ = 0;
  const u8* block_source_ = nullptr;
  const u8* block_colocated_ = nullptr;
  motion_vector origin_;
  u32 block_number_ = 0;  // a memo entry with another number is stale
  point memo_[memo_side * memo_side] = {};
};

}  // namespace vzr::h263::core
