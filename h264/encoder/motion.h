// Vector prediction (8.4.1.3) with one reference picture and no partition below 8x8.
#pragma once

#include <array>

#include "common/motion_vector.h"
#include "h264/kernels/intra.h"

namespace vzr::h264::encoder {

// Position and size in 8x8 blocks.
struct partition {
  int x, y, width, height;
};

inline constexpr partition whole_mb = {0, 0, 2, 2};

// A macroblock cut into blocks of Width x Height samples.
template <int Width, int Height>
inline constexpr auto partitions = [] {
  constexpr int across = mb_size / Width, down = mb_size / Height;
  std::array<partition, across * down> all{};
  for (int i = 0; i < across * down; ++i) all[i] = {i % across, i / across, Width / 8, Height / 8};
  return all;
}();

struct motion_cell {
  motion_vector mv;
  bool available = false;
  bool inter = false;
};

// The 8x8 blocks of a macroblock and those around it.
class motion_field {
 public:
  // `neighbour(dx, dy, block)` gives an available cell: the 8x8 block of the macroblock at that distance.
  template <class Neighbour>
  VZR_INLINE void load(u32 avail, Neighbour neighbour) {
    *this = {};
    if (avail & nb_left) at(-1, 0) = neighbour(-1, 0, 1), at(-1, 1) = neighbour(-1, 0, 3);
    if (avail & nb_top) at(0, -1) = neighbour(0, -1, 2), at(1, -1) = neighbour(0, -1, 3);
    if (avail & nb_top_left) at(-1, -1) = neighbour(-1, -1, 3);
    if (avail & nb_top_right) at(2, -1) = neighbour(1, -1, 2);
  }

  VZR_INLINE void set(partition p, motion_vector mv) {
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) at(p.x + x, p.y + y) = {mv, true, true};
    }
  }
  motion_vector vector(partition p) const { return at(p.x, p.y).mv; }

  const motion_cell& left_of(partition p) const { return at(p.x - 1, p.y); }
  const motion_cell& above(partition p) const { return at(p.x, p.y - 1); }
  const motion_cell& above_right(partition p) const { return at(p.x + p.width, p.y - 1); }

  // The partitions before `p` must be set. Neighbours match when their `inter` is the one given.
  VZR_INLINE motion_vector predict(partition p, bool inter = true) const {
    const motion_cell &a = left_of(p), &b = above(p);
    const motion_cell& c = above_right(p).available ? above_right(p) : at(p.x - 1, p.y - 1);
    if (p.width != p.height) {
      const motion_cell& favourite = p.width > p.height ? (p.y ? a : b) : (p.x ? c : a);
      if (favourite.inter) return favourite.mv;
    }
    if (!b.available && !c.available) return a.mv;
    const bool a_matches = a.inter == inter, b_matches = b.inter == inter, c_matches = c.inter == inter;
    if (a_matches + b_matches + c_matches == 1) return a_matches ? a.mv : b_matches ? b.mv : c.mv;
    return median(a.mv, b.mv, c.mv);
  }

  // 8.4.1.1
  motion_vector predict_skip() const {
    const auto holds_still = [](const motion_cell& n) { return !n.available || (n.inter && n.mv.is_zero()); };
    return holds_still(left_of(whole_mb)) || holds_still(above(whole_mb)) ? motion_vector{} : predict(whole_mb);
  }

 private:
  motion_cell& at(int x, int y) { return cells_[y + 1][x + 1]; }
  const motion_cell& at(int x, int y) const { return cells_[y + 1][x + 1]; }

  motion_cell cells_[3][4];
};

}  // namespace vzr::h264::encoder
