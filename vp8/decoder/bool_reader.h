// The boolean entropy decoder (RFC 6386 section 7).
#pragma once

#include <array>
#include <span>
#include <utility>

#include "common/base.h"

namespace vzr::vp8 {

using bytes = std::span<const u8>;

// A decision tree in the form of RFC 6386 section 8.1: entries 2n and 2n + 1 are the branches of the decision that has
// probability n. A positive entry is the index of the next such pair, any other a negated value.
template <class Value>
constexpr i8 leaf(Value value) {
  return static_cast<i8>(-static_cast<int>(value));
}

// Beyond the data it reads zeros. It touches no byte outside the data and calls nothing, so a hot loop can keep a local
// copy of it in registers.
class bool_reader {
 public:
  bool_reader() = default;
  explicit bool_reader(bytes data) : next_(data.data()), words_end_(next_ + (data.size() & ~usize{3})) {
    for (usize i = 0; i < data.size() % 4; ++i) tail_ |= u32{words_end_[i]} << (24 - 8 * i);
  }

  // One decision, which is 0 with a probability of `prob` / 256. For callers that branch on it.
  VZR_INLINE bool read(u64 prob) {
    const u64 split = split_at(prob);
    if (value_ >= split) {
      value_ -= split;
      normalise(range_ - split);
      return true;
    }
    normalise(split);
    return false;
  }

  // The same without a branch, for bits that are data.
  VZR_INLINE u32 read_bit(u64 prob = 128) {
    const u64 split = split_at(prob);
    const u64 ones = -u64{value_ >= split};
    value_ -= split & ones;
    normalise(split + ((range_ - 2 * split) & ones));
    return ones & 1;
  }

  // What four decisions of 0 at one probability leave of each range, from 128 on, in 32-bit fixed point.
  using zero_run = std::array<u32, 128>;

  static void tabulate(zero_run& run, u64 prob) {
    for (u64 first = 128; first < 256; ++first) {
      u64 range = first * unit;
      int shifts = 0;
      for (int i = 0; i < 4; ++i) {
        range = split_of(range, prob);
        const int shift = __builtin_clzll(range);
        range <<= shift;
        shifts += shift;
      }
      run[first - 128] = static_cast<u32>(range >> 32 >> shifts);
    }
  }

  // Takes the next four decisions in one step if they are all 0, and else takes none.
  VZR_INLINE bool skip_zero_run(const zero_run& run) {
    top_up();
    const u64 rest = u64{run[range_ / unit - 128]} << 32;
    if (value_ >= rest) return false;
    normalise(rest);
    return true;
  }

  VZR_INLINE int read_sign(int magnitude, u64 prob = 128) { return read_bit(prob) ? -magnitude : magnitude; }

  VZR_INLINE u32 read_literal(int bits) {
    u32 value = 0;
    while (bits-- > 0) value = 2 * value + read_bit();
    return value;
  }

  // Unfolds into one branch for each decision.
  template <const auto& Tree, int Node = 0>
  VZR_INLINE int read_tree(const u8* probs) {
    return read(probs[Node / 2]) ? follow<Tree, Tree[Node + 1]>(probs) : follow<Tree, Tree[Node]>(probs);
  }

 private:
  static constexpr u64 unit = u64{1} << 56;

  template <const auto& Tree, int Entry>
  VZR_INLINE int follow([[maybe_unused]] const u8* probs) {
    if constexpr (Entry > 0) {
      return read_tree<Tree, Entry>(probs);
    } else {
      return -Entry;
    }
  }

  static constexpr u64 split_of(u64 range, u64 prob) { return (((range >> 8) - (unit >> 8)) * prob + unit) & -unit; }

  VZR_INLINE u64 split_at(u64 prob) {
    top_up();
    return split_of(range_, prob);
  }

  VZR_INLINE void normalise(u64 range) {
    const int shift = __builtin_clzll(range);
    range_ = range << shift;
    value_ <<= shift;
  }

  // Ensures 32 valid bits, enough for four decisions: new ones take the place of the marker, which moves behind them.
  VZR_INLINE void top_up() {
    if (VZR_LIKELY(static_cast<u32>(value_) != 0)) return;
    u64 word;
    if (VZR_LIKELY(next_ != words_end_)) {
      word = load_be32(next_);
      next_ += 4;
    } else {
      word = std::exchange(tail_, 0);
    }
    value_ += (2 * word + 1 - (u64{1} << 32)) << (__builtin_ctzll(value_) - 32);
  }

  // Both count in `unit`s. The bits loaded so far are followed by a marker, the lowest set bit of `value_`, which takes
  // the place of a bit count.
  u64 value_ = u64{1} << 63;
  u64 range_ = 255 * unit;

  const u8* next_ = nullptr;
  const u8* words_end_ = nullptr;
  u32 tail_ = 0;  // the bytes after the last whole word
};

}  // namespace vzr::vp8
