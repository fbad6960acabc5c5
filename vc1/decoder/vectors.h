// Motion vectors: differentials, prediction, direct mode and the chroma vectors (SMPTE 421M 8.3.5 and 8.4.5).
#pragma once

#include "vc1/decoder/slice.h"

namespace vzr::vc1 {

// ---- Derived vectors ----

// Moves a component by whole samples until the block at `position` begins within [low, high].
VZR_INLINE int pull_back(int component, int position, int low, int high) {
  // The shift rounds down and only multiples of 4 are added, so the quarter-sample fraction
  // survives. With component -45, position 0 and low -8, start is -12 and the result is -45 + 16 =
  // -29, which begins at -8 with the same fraction of 3.
  const int start = position + (component >> 2);
  return component + 4 * (clip(start, low, high) - start);
}

VZR_INLINE motion_vector chroma_vector(motion_vector luma, bool fast_uvmc) {
  // Rounds down, except that a fraction of 3 goes up: 4, 5, 6 and 7 become 2, 2, 3 and 4.
  const auto halve = [](int l) { return (l + ((l & 3) == 3)) >> 1; };
  const int x = halve(luma.x), y = halve(luma.y);
  // The division truncates towards zero, so odd positions move to the even one nearer zero: 3
  // becomes 2 and -3 becomes -2. Only whole and half samples remain.
  return fast_uvmc ? motion_vector(x / 2 * 2, y / 2 * 2) : motion_vector(x, y);
}

VZR_INLINE motion_vector pull_back_chroma(const slice& s, motion_vector mv) {
  // At the limits the block lies just outside the picture, touching its edge.
  return {pull_back(mv.x, 8 * s.col, -8, 8 * s.mb_cols), pull_back(mv.y, 8 * s.row, -8, 8 * s.mb_rows)};
}

// The one vector that stands for four in chroma prediction and in direct mode.
VZR_INLINE motion_vector dominant_vector(const macroblock& mb) {
  if (VZR_LIKELY(mb.intra == 0)) {
    const auto middle = [](int a, int b, int c, int d) {
      // The larger minimum and the smaller maximum of the two pairs are the two middle values,
      // found without sorting. For 1, 9, 4, 6 they are 4 and 6, which gives 5. The division
      // truncates towards zero.
      return (std::max(std::min(a, b), std::min(c, d)) + std::min(std::max(a, b), std::max(c, d))) / 2;
    };
    const auto& [a, b, c, d] = mb.mv;
    return {middle(a.x, b.x, c.x, d.x), middle(a.y, b.y, c.y, d.y)};
  }
  motion_vector inter[4];
  int count = 0;
  for (int block = y0; block <= y3; ++block) {
    // Vectors of intra blocks do not count; the others are packed to the front in block order.
    if (!nibble(mb.intra, block)) inter[count++] = mb.mv[block];
  }
  // With three vectors left the median decides, with two their mean, truncated towards zero. One
  // or none gives the zero vector.
  if (count == 3) return median(inter[0], inter[1], inter[2]);
  if (count == 2) return {(inter[0].x + inter[1].x) / 2, (inter[0].y + inter[1].y) / 2};
  return {};
}

// ---- Differentials ----

struct mv_data {
  motion_vector difference;  // in quarter samples
  bool intra = false;
  bool more_present = false;
};

// Works on a local copy of the bit window and moves the reader once at the end, by the sum of the
// bits used. The window must therefore hold the code and both components.
VZR_INLINE mv_data get_mvd(slice& s) {
  // By the half-sample flag and the class.
  static constexpr u8 sizes[2][6] = {{0, 2, 3, 4, 5, 8}, {0, 2, 3, 4, 5, 7}};
  // A class of n bits spends one on the sign and so covers 2^(n-1) magnitudes, and each class
  // begins where the one before it ends: class 2 covers 3 to 6, class 3 covers 7 to 14.
  static constexpr u8 offsets[6] = {0, 1, 3, 7, 15, 31};
  const int half = s.header.half_sample;
  u64 window = s.reader.window();
  const auto& entry = s.header.mv_codes.lookup(window);
  const mv_symbol symbol = entry.value;
  int used = entry.length;
  window <<= used;
  const auto take = [&](int bits) {
    // Two shifts instead of one by 64 - bits, because class 0 takes no bits and shifting a 64-bit
    // value by 64 is undefined.
    const int value = static_cast<int>(window >> 1 >> (63 - bits));
    window <<= bits;
    used += bits;
    return value;
  };
  const auto component = [&](int size_class) {
    const int value = take(sizes[half][size_class]);
    // The lowest bit is the sign. In class 3 the bits 1011 are 11, so the magnitude is 7 + 5 = 12
    // and the result -12.
    const int magnitude = offsets[size_class] + (value >> 1);
    return value & 1 ? -magnitude : magnitude;
  };

  int x = 0, y = 0;
  if (VZR_LIKELY(symbol.x_class < mv_symbol::escape)) {
    x = component(symbol.x_class);
    y = component(symbol.y_class);
  } else if (symbol.x_class == mv_symbol::escape) {
    // Escaped components are read as plain unsigned fields; add_difference later wraps the sum
    // into the signed range. In half-sample pictures the field is one bit shorter, which the shift
    // at the end makes up for.
    x = take(s.header.mv_bits_x - half);
    y = take(s.header.mv_bits_y - half);
  }
  s.reader.skip(used);
  return {{x << half, y << half}, symbol.x_class == mv_symbol::intra, symbol.more_present};
}

VZR_INLINE motion_vector add_difference(const slice& s, motion_vector predictor, motion_vector difference) {
  // The sum wraps around instead of saturating: with 9 bits, 250 + 20 = 270 becomes -242.
  return {sign_extend(predictor.x + difference.x, s.header.mv_bits_x),
          sign_extend(predictor.y + difference.y, s.header.mv_bits_y)};
}

// ---- Prediction ----

// Keeps a sample of a block within the picture. `unit` is a macroblock's size in quarter samples; `x`, `y` and `size`
// describe the block within its macroblock.
VZR_INLINE motion_vector pull_back_predictor(const slice& s, motion_vector mv, int size, int x = 0, int y = 0,
                                             int unit = 64) {
  x += unit * s.col;
  y += unit * s.row;
  // The lower limit leaves the block's last sample on the picture's first column or row, the upper
  // one its first sample on the last. For a size of 64 in column 0, an x of -100 becomes -60,
  // which is 15 samples to the left.
  return {clip(x + mv.x, 4 - size, unit * s.mb_cols - 4) - x, clip(y + mv.y, 4 - size, unit * s.mb_rows - 4) - y};
}

VZR_INLINE motion_vector median_predictor(const slice& s, bool has_above, motion_vector above, motion_vector diagonal,
                                          motion_vector left) {
  if (!has_above) return left;
  // When above equals left, the median is that vector whatever the diagonal holds. A picture one
  // macroblock wide has no diagonal neighbour, so above stands alone.
  return above == left || s.mb_cols == 1 ? above : median(above, diagonal, left);
}

// A predictor far from the vector above or on the left gives way to one of them, as HYBRIDPRED says.
VZR_INLINE motion_vector hybrid_predictor(slice& s, motion_vector predictor, motion_vector above, motion_vector left) {
  const auto is_far = [&](motion_vector other) {
    // The limit of 32 quarter samples is 8 whole ones, summed over both axes.
    return std::abs(predictor.x - other.x) + std::abs(predictor.y - other.y) > 32;
  };
  if (VZR_LIKELY(!is_far(above) && !is_far(left))) return predictor;
  // The flag is in the stream only when a neighbour is far, so a predictor that is off by a little
  // can desynchronise all later parsing.
  return s.reader.read_flag() ? above : left;
}

VZR_INLINE motion_vector get_mvp_16x16(slice& s, const macroblock* mb) {
  // The entry before the first macroblock of a row is read too, so it must exist.
  const motion_vector above = s.above->mv[y2], left = mb[-1].mv[y1];
  const motion_vector diagonal = s.in_last_col() ? s.above[-1].mv[y3] : s.above[1].mv[y2];
  // Leaving early changes nothing: the predictor would be zero as well, already in range, and no
  // neighbour would be far, so no flag is skipped.
  if ((above.word() | left.word()) == 0) return {};
  const motion_vector predictor = pull_back_predictor(s, median_predictor(s, s.has_above, above, diagonal, left), 64);
  return s.has_above && s.col > 0 ? hybrid_predictor(s, predictor, above, left) : predictor;
}

VZR_INLINE motion_vector get_mvp_8x8(slice& s, const macroblock* mb, int block) {
  const bool lower = block >= y2, right = block & 1;
  // Blocks are numbered row by row, so flipping bit 1 gives the vertical neighbour and bit 0 the
  // horizontal one. The neighbour may lie in this same macroblock, so the vectors of earlier
  // blocks must be stored before a later one is predicted.
  const motion_vector above = (lower ? mb : s.above)->mv[block ^ 2];
  const motion_vector left = (right ? mb : mb - 1)->mv[block ^ 1];
  // Block 2 looks up to the right at block 1, and block 3 up to the left at block 0. In the upper
  // row, block 1 looks to the right and block 0 to the left, each falling back on the macroblock
  // straight above at the picture's side.
  const motion_vector diagonal = lower   ? mb->mv[y3 - block]
                                 : right ? s.above[s.in_last_col() ? 0 : 1].mv[y2]
                                         : s.above[s.col == 0 ? 0 : -1].mv[y3];
  const bool has_above = lower || s.has_above;
  const motion_vector predictor =
      pull_back_predictor(s, median_predictor(s, has_above, above, diagonal, left), 32, 32 * right, 32 * lower);
  return has_above && (right || s.col > 0) ? hybrid_predictor(s, predictor, above, left) : predictor;
}

// The two vectors of a B macroblock.
enum b_direction : int { forward_mv, backward_mv };

VZR_INLINE motion_vector get_mvp_b_mb(const slice& s, const macroblock* mb, b_direction direction) {
  // In a B macroblock, entries 0 and 1 of mv hold the forward and the backward vector. No hybrid
  // choice follows, so no bits are read.
  const motion_vector predictor = median_predictor(
      s, s.has_above, s.above->mv[direction], s.above[s.in_last_col() ? -1 : 1].mv[direction], mb[-1].mv[direction]);
  // Main profile reckons with macroblocks of half their size here.
  const int unit = s.header.advanced ? 64 : 32;
  return pull_back_predictor(s, predictor, unit, 0, 0, unit);
}

VZR_INLINE motion_vector direct_vector(const slice& s, motion_vector colocated, b_direction direction) {
  if (colocated.is_zero()) return {};
  if (!s.header.advanced) colocated = pull_back_chroma(s, colocated);
  // The fraction is in units of 1/256. With bfraction 128 and a component of 10, forward gives
  // (1280 + 128) >> 8 = 5 and backward (-1280 + 128) >> 8 = -5. In half-sample pictures the result
  // is kept even: forward gives 2 * (1535 >> 9) = 4.
  const int factor = s.header.bfraction - (direction == backward_mv ? 256 : 0);
  const auto scale = [&](int v) {
    return s.header.half_sample ? 2 * ((factor * v + 255) >> 9) : (factor * v + 128) >> 8;
  };
  return pull_back_predictor(s, {scale(colocated.x), scale(colocated.y)}, 64);
}

}  // namespace vzr::vc1
