// Intra prediction (8.3).
//
// The kernels trust the mode: check it with `neighbours_needed` where it is parsed. The 4x4 kernel reads all its
// neighbours, available or not, and ignores what it must not use. A picture's border is enough for that.
#pragma once

#include <array>

#include "common/simd/simd.h"

namespace vzr::h264 {

// The bits of an availability mask, of a macroblock or of a block.
enum nb_avail : u8 { nb_top = 0x01, nb_left = 0x02, nb_top_left = 0x20, nb_top_right = 0x40 };

enum class intra_mode : u8 {  // of 4x4 and 8x8 blocks
  vertical,
  horizontal,
  dc,
  down_left,
  down_right,
  vertical_right,
  horizontal_down,
  vertical_left,
  horizontal_up,
};
inline constexpr int intra_mode_count = 9;

enum class intra16_mode : u8 { vertical, horizontal, dc, plane };
enum class chroma_mode : u8 { dc, horizontal, vertical, plane };

namespace intra_detail {

inline constexpr u8 nb_three = nb_top | nb_left | nb_top_left;
inline constexpr u8 needs[] = {nb_top, nb_left, 0, nb_top, nb_three, nb_three, nb_three, nb_top, nb_left};
inline constexpr u8 needs_16x16[] = {nb_top, nb_left, 0, nb_three};
inline constexpr u8 needs_chroma[] = {0, nb_left, nb_top, nb_three};

}  // namespace intra_detail

constexpr u32 neighbours_needed(intra_mode mode) { return intra_detail::needs[to_int(mode)]; }
constexpr u32 neighbours_needed(intra16_mode mode) { return intra_detail::needs_16x16[to_int(mode)]; }
constexpr u32 neighbours_needed(chroma_mode mode) { return intra_detail::needs_chroma[to_int(mode)]; }

template <class Mode>
constexpr bool mode_allowed(Mode mode, u32 avail) {
  return (neighbours_needed(mode) & ~avail) == 0;
}

// The availability mask of the block in column x and row y of a macroblock that is `blocks` (4 or 2) blocks wide.
constexpr u32 block_avail(u32 mb_avail, int x, int y, int blocks) {
  const bool top = y > 0 || (mb_avail & nb_top), left = x > 0 || (mb_avail & nb_left);
  const bool corner = x > 0 ? top : y > 0 ? left : mb_avail & nb_top_left;
  const bool last = x == blocks - 1;
  const bool top_right = y > 0 ? !last && !(x & y & 1) : mb_avail & (last ? nb_top_right : nb_top);
  return top * nb_top | left * nb_left | corner * nb_top_left | top_right * nb_top_right;
}

// The availability masks of a macroblock's blocks in decoding order; `Across` is 4 or 2.
template <int Across>
const u8* block_avails(u32 mb_avail) {
  static constexpr auto table = [] {
    std::array<std::array<u8, Across * Across>, 16> masks{};
    for (u32 row = 0; row < 16; ++row) {
      for (int i = 0; i < Across * Across; ++i) {
        const int x = (i & 1) | (i >> 1 & 2), y = (i >> 1 & 1) | (i >> 2 & 2);
        masks[row][i] = static_cast<u8>(block_avail((row & 3) | (row & 12) << 3, x, y, Across));
      }
    }
    return masks;
  }();
  return table[(mb_avail & 3) | mb_avail >> 3].data();
}

// The samples around a block of a picture, which the loop filter has not reached yet.
struct intra_neighbours {
  const u8* block;
  isize stride;

  const u8* top() const { return block - stride; }  // the top-right samples follow
  u8 left(int y) const { return block[y * stride - 1]; }
  u8 corner() const { return top()[-1]; }
};

void ipred_8x8(u8* dst, isize stride, intra_neighbours from, intra_mode mode, u32 avail);
void ipred_16x16(u8* dst, isize stride, intra_neighbours from, intra16_mode mode, u32 avail);

// One plane.
void ipred_chroma(u8* dst, isize stride, intra_neighbours from, chroma_mode mode, u32 avail);

// ---- 4x4 blocks, which fit one vector row by row ----

namespace intra_detail {

// Every directional sample is (E[a] + 2 E[b] + E[c] + 2) >> 2 of the line E of neighbours: E[0] is the corner,
// E[1 + x] the row above and E[-1 - y] the left column. Beyond its ends the line repeats its last sample.
struct taps {
  int a, b, c;
};

constexpr taps copy_of(int k) { return {k, k, k}; }
constexpr taps mean_of_two(int k) { return {k, k + 1, k}; }
constexpr taps mean_of_three(int k) { return {k - 1, k, k + 1}; }

constexpr taps sample_taps(intra_mode mode, int x, int y) {
  switch (mode) {
    case intra_mode::horizontal: return copy_of(-1 - y);
    case intra_mode::down_left: return mean_of_three(x + y + 2);
    case intra_mode::down_right: return mean_of_three(x - y);
    case intra_mode::vertical_right:
      if (2 * x < y) return mean_of_three(2 * x - y + 1);
      return y % 2 ? mean_of_three(x - y / 2) : mean_of_two(x - y / 2);
    case intra_mode::horizontal_down:
      if (2 * y < x) return mean_of_three(x - 2 * y - 1);
      return x % 2 ? mean_of_three(x / 2 - y) : mean_of_two(x / 2 - y - 1);
    case intra_mode::vertical_left: return y % 2 ? mean_of_three(x + y / 2 + 2) : mean_of_two(x + y / 2 + 1);
    case intra_mode::horizontal_up: return x % 2 ? mean_of_three(-y - x / 2 - 2) : mean_of_two(-y - x / 2 - 2);
    default: return copy_of(1 + x);
  }
}

// The lanes of `edge_4x4` that each sample's taps read.
struct alignas(16) tap_lanes {
  u8 a[16], b[16], c[16];
};

// By mode, and by whether the top-right samples are available.
struct tap_table {
  tap_lanes lanes[intra_mode_count][2];
};
extern const tap_table taps_4x4;

}  // namespace intra_detail

// Lanes 0 to 7 are the row above, 8 to 11 the left column and 12 the corner.
VZR_INLINE simd::u8x16 edge_4x4(intra_neighbours from) {
  using namespace simd;
  u8x16 edge = as<u8>(u64x2{{load_unaligned<u64>(from.top()), 0}});
  VZR_UNROLL
  for (int y = 0; y < 4; ++y) edge.raw[8 + y] = from.left(y);
  return with_lane<12>(edge, from.corner());
}

VZR_INLINE simd::u8x16 ipred_4x4(simd::u8x16 edge, intra_mode mode, u32 avail) {
  using namespace simd;
  if (mode == intra_mode::dc) {
    // One side alone counts twice.
    alignas(16) static constexpr u8 sides[4][16] = {
        {}, {0, 1, 2, 3, 0, 1, 2, 3}, {8, 9, 10, 11, 8, 9, 10, 11}, {0, 1, 2, 3, 8, 9, 10, 11}};
    const u32 present = avail & (nb_top | nb_left);
    if (VZR_UNLIKELY(!present)) return u8x16::splat(128);
    return u8x16::splat((sum_lanes(low(lookup(edge, u8x16::load(sides[present])))) + 4) >> 3);
  }
  const auto& [a, b, c] = intra_detail::taps_4x4.lanes[to_int(mode)][(avail & nb_top_right) != 0];
  return avg_up(avg_down(lookup(edge, u8x16::load(a)), lookup(edge, u8x16::load(c))), lookup(edge, u8x16::load(b)));
}

}  // namespace vzr::h264
