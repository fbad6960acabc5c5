/*
 * Builds the predicted samples of 8x8, 16x16 and chroma blocks from the row above and the left
 * column, and the lane table that the inline 4x4 kernel reads. The directional modes evaluate
 * `sample_taps` at compile time, which leaves filters and lookups for run time. The 8x8 path
 * smooths the neighbours first and has one function per mode; the 16x16 and chroma paths switch on
 * the mode and use the neighbours unfiltered. Outside the dc modes, the sides a mode needs are
 * read without a test, so the mode must already fit the block.
 */
#include "h264/kernels/intra.h"

namespace vzr::h264 {

using namespace simd;
using namespace intra_detail;

// ---- 4x4 ----

constinit const tap_table intra_detail::taps_4x4 = [] {
  tap_table table{};
  for (int mode = 0; mode < intra_mode_count; ++mode) {
    for (int top_right = 0; top_right < 2; ++top_right) {
      // Maps an index on E to a lane of `edge_4x4`, clamped at both ends. For down_left at (3, 3)
      // the taps 7, 8 and 9 become lanes 6, 7 and 7 with the top-right samples, and lane 3 three
      // times without them.
      const auto lane_of = [&](int k) -> u8 {
        return k > 0 ? std::min(k, top_right ? 8 : 4) - 1 : k < 0 ? 7 + std::min(-k, 4) : 12;
      };
      tap_lanes& lanes = table.lanes[mode][top_right];
      for (int i = 0; i < 16; ++i) {
        // For dc this yields the taps of the vertical mode, which go unread: `ipred_4x4` returns
        // before its table lookup.
        const auto [a, b, c] = sample_taps(static_cast<intra_mode>(mode), i % 4, i / 4);
        lanes.a[i] = lane_of(a), lanes.b[i] = lane_of(b), lanes.c[i] = lane_of(c);
      }
    }
  }
  return table;
}();

namespace {

// (a + 2 b + c + 2) >> 2.
VZR_INLINE u8x16 smooth(u8x16 a, u8x16 b, u8x16 c) { return avg_up(avg_down(a, c), b); }

template <int N>
VZR_INLINE vec<u8, N> left_column(intra_neighbours from) {
  vec<u8, N> column = vec<u8, N>::splat(from.left(0));
  VZR_UNROLL
  for (int y = 1; y < N; ++y) column.raw[y] = from.left(y);
  return column;
}

// `dst` is a reference and ends up below the last row written, so that a second call continues the
// block.
template <int Rows, int N>
VZR_INLINE void fill_rows(u8*& dst, isize stride, vec<u8, N> row) {
  VZR_UNROLL
  for (int y = 0; y < Rows; ++y) store_and_step(dst, stride, row);
}

// The mean of the available sides, given a way to get each.
template <int N, class Top, class Left>
VZR_INLINE void predict_dc(u8* dst, isize stride, u32 avail, Top top, Left left) {
  int sum = 0;
  // The callbacks run only for sides that are present, so a missing side is neither loaded nor
  // filtered.
  if (avail & nb_top) sum += sum_lanes(top());
  if (avail & nb_left) sum += sum_lanes(left());
  const u32 sides = avail & (nb_top | nb_left);
  // Scales the sum to 2 * N samples, so that one shift serves all cases. With no side and N = 8 it
  // is 2048, and (2048 + 8) >> 4 gives 128.
  if (sides != (nb_top | nb_left)) sum = sides ? 2 * sum : 2 * N * 128;
  fill_rows<N>(dst, stride, vec<u8, N>::splat((sum + N) >> floor_log2(2 * N)));
}

// ---- 8x8: on the line E of intra.h, filtered as 8.3.2.2.1 says ----

// E[1] to E[16].
VZR_INLINE u8x16 filtered_top(intra_neighbours from, u32 avail) {
  const u8x16 top =
      avail & nb_top_right ? u8x16::load(from.top()) : combine(u8x8::load(from.top()), u8x8::splat(from.top()[7]));
  // Without a corner the first sample stands in for it: 10 followed by 20 filters to (10 + 2 * 10
  // + 20 + 2) >> 2 = 13.
  const u8x16 corner = u8x16::splat(avail & nb_top_left ? from.corner() : from.top()[0]);
  return smooth(extract<15>(corner, top), top, shuffle<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15>(top));
}

// E[-15] to E[0]. The corner is right only with all three neighbours, as in the modes that use it.
template <bool WithCorner>
VZR_INLINE u8x16 filtered_left(intra_neighbours from, u32 avail) {
  // Lane i holds E[i - 15], so the column runs upwards: left(7) in lane 7, left(0) in lane 14, the
  // corner in lane 15. The splat also fills the lanes beyond the column's end.
  u8x16 line = u8x16::splat(from.left(7));
  VZR_UNROLL
  for (int y = 0; y < 7; ++y) line.raw[14 - y] = from.left(y);
  line.raw[15] = WithCorner || (avail & nb_top_left) ? from.corner() : from.left(0);
  line = smooth(extract<15>(line, line), line, extract<1>(line, WithCorner ? u8x16::splat(from.top()[0]) : line));
  // E[-8] must be repeated as filtered, but lanes 0 to 6 were computed from copies of the raw
  // sample, and lane 0 also from lane 15, which the rotation brought round. Lane 7 replaces them
  // all.
  return shuffle<7, 7, 7, 7, 7, 7, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15>(line);
}

// For each sample, its lane among the means of two or of three that begin at E[First]; the other is a lane of zero.
struct alignas(16) mean_lanes {
  u8 of_two[64], of_three[64];
};

template <intra_mode Mode, int First>
constexpr mean_lanes lanes_8x8 = [] {
  mean_lanes lanes{};
  for (int i = 0; i < 64; ++i) {
    const auto [a, b, c] = sample_taps(Mode, i % 8, i / 8);
    // Equal outer taps mark a mean of two, found at the lane of its first sample; a mean of three
    // is found at its centre. In vertical_right, (0, 0) averages E[0] and E[1] and (0, 1) is
    // centred on E[0]; with First = -8 both use lane 8, each of its own vector.
    lanes.of_two[i] = a == c ? a - First : 0x80;
    lanes.of_three[i] = a == c ? 0x80 : b - First;
  }
  return lanes;
}();

// `line` begins at E[First]; `before` and `after` one sample earlier and later.
template <intra_mode Mode, int First>
VZR_INLINE void predict_directional(u8* dst, isize stride, u8x16 before, u8x16 line, u8x16 after) {
  const u8x16 of_two = avg_up(line, after), of_three = smooth(before, line, after);
  constexpr const mean_lanes& lanes = lanes_8x8<Mode, First>;
  VZR_UNROLL
  for (int y = 0; y < 8; y += 2) {
    u8x16 rows = lookup(of_three, u8x16::load(lanes.of_three + 8 * y));
    // These two modes consist of means of three alone. In the others each sample is zero in one of
    // the two lookups, so OR merges them.
    if (Mode != intra_mode::down_left && Mode != intra_mode::down_right) {
      rows |= lookup(of_two, u8x16::load(lanes.of_two + 8 * y));
    }
    store_lanes_and_step(dst, stride, as<u64>(rows));
  }
}

template <intra_mode Mode>
void predict_8x8(u8* dst, isize stride, intra_neighbours from, u32 avail) {
  const auto top = [&]() VZR_INLINE_LAMBDA { return filtered_top(from, avail); };
  const auto left = [&]() VZR_INLINE_LAMBDA { return filtered_left<false>(from, avail); };
  if constexpr (Mode == intra_mode::vertical) {
    fill_rows<8>(dst, stride, low(top()));
  } else if constexpr (Mode == intra_mode::horizontal) {
    const u8x16 line = left();
    VZR_UNROLL
    for (int y = 0; y < 8; ++y) store_and_step(dst, stride, u8x8::splat(line.raw[14 - y]));
  } else if constexpr (Mode == intra_mode::dc) {
    predict_dc<8>(
        dst, stride, avail, [&]() VZR_INLINE_LAMBDA { return low(top()); },
        [&]() VZR_INLINE_LAMBDA {
          const u8x16 line = left();
          // Lanes 7 to 14 are left(7) to left(0); their order does not matter to a sum.
          return low(extract<7>(line, line));
        });
  } else if constexpr (neighbours_needed(Mode) == nb_top) {
    const u8x16 line = top();
    // The rotation puts E[16] before E[1], which spoils lane 0 of the means of three. No sample
    // reads it: the lowest centre in these modes is E[2].
    predict_directional<Mode, 1>(dst, stride, extract<15>(line, line), line,
                                 shuffle<1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15>(line));
  } else if constexpr (neighbours_needed(Mode) == nb_left) {
    // Horizontal_up uses E[-13] to E[-1], so neither the corner's lane nor the wrapped ends reach
    // a sample.
    const u8x16 line = left();
    predict_directional<Mode, -15>(dst, stride, extract<15>(line, line), line, extract<1>(line, line));
  } else {
    // Joined, `lo` and `hi` run from E[-15] to E[16], and lane 7 is E[-8]. The window from there
    // to E[7] holds the centres and first samples of all three modes. These modes require the
    // corner, hence the bit set for `filtered_top`.
    const u8x16 lo = filtered_left<true>(from, avail), hi = filtered_top(from, avail | nb_top_left);
    predict_directional<Mode, -8>(dst, stride, extract<6>(lo, hi), extract<7>(lo, hi), extract<8>(lo, hi));
  }
}

template <int... Mode>
constexpr auto predictors_8x8(std::integer_sequence<int, Mode...>) {
  // The order must follow the values of `intra_mode`, by which `ipred_8x8` indexes the array
  // without a range check.
  return std::array{predict_8x8<static_cast<intra_mode>(Mode)>...};
}

// ---- 16x16 and chroma ----

template <int N>
VZR_INLINE void predict_horizontal(u8* dst, isize stride, intra_neighbours from) {
  VZR_UNROLL
  for (int y = 0; y < N; ++y) store_and_step(dst, stride, vec<u8, N>::splat(from.left(y)));
}

// b or c of 8.3.3.4 and 8.3.4.4.
template <int N>
VZR_INLINE int plane_slope(vec<u8, N> side, int corner) {
  static constexpr i16 distance[16] = {-7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  // The weights run from -7 to 8 for 16 samples and from -3 to 4 for 8. The corner continues them
  // with -8 or -4, so a flat edge has slope 0. An edge rising by 1 per sample from a corner of 0
  // gives 32 at either size, which is one step before the final shift by 5.
  const auto terms = widen(side) * vec<i16, N>::load(distance + 8 - N / 2);
  if constexpr (N == 16) {
    return (5 * (sum_lanes(terms.lo + terms.hi) - 8 * corner) + 32) >> 6;
  } else {
    return (34 * (sum_lanes(terms) - 4 * corner) + 32) >> 6;
  }
}

template <int N>
VZR_INLINE void predict_plane(u8* dst, isize stride, intra_neighbours from) {
  using sums = vec<i16, N>;
  static constexpr i16 columns[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const int a = 16 * (from.top()[N - 1] + from.left(N - 1));
  const int b = plane_slope(vec<u8, N>::load(from.top()), from.corner());
  const int c = plane_slope(left_column<N>(from), from.corner());
  // The value at (0, 0), with the rounding 16 included, so that the store needs only a shift. 16
  // bits suffice: for N = 16 a slope is at most 717 in size, and the largest sum is 8160 + 16 + 8
  // * (717 + 717) = 19648.
  sums row = sums::load(columns) * b + (a - (N / 2 - 1) * (b + c) + 16);
  VZR_UNROLL
  for (int y = 0; y < N; ++y, row += c) store_and_step(dst, stride, shift_pack_u8<5>(row));
}

// Each quarter takes the sums of two runs of four neighbours, or one of them twice (8.3.4.1 to 8.3.4.3).
VZR_INLINE void predict_chroma_dc(u8* dst, isize stride, intra_neighbours from, u32 avail) {
  constexpr u8 top0 = 0, top1 = 4, left0 = 8, left1 = 12;
  constexpr auto runs = [](std::array<u8, 4> quarters) {
    std::array<u8, 16> lanes{};
    for (int i = 0; i < 16; ++i) lanes[i] = quarters[i / 4] + i % 4;
    return lanes;
  };
  // Indexed by the top and left bits; quarters go left to right, then down. With both sides, the
  // top-right quarter uses top1 twice and the bottom-left left1 twice, while the other two mix the
  // sides.
  static constexpr std::array<u8, 16> sources[4][2] = {
      {},
      {runs({top0, top1, top0, top1}), runs({top0, top1, top0, top1})},
      {runs({left0, left0, left1, left1}), runs({left0, left0, left1, left1})},
      {runs({top0, top1, left1, top1}), runs({left0, top1, left1, left1})}};

  const u8x8 grey = u8x8::splat(128);
  // Grey replaces a missing side. With neither, the first table entry selects lane 0 throughout,
  // and (8 * 128 + 4) >> 3 is 128.
  const u8x16 sides =
      combine(avail & nb_top ? u8x8::load(from.top()) : grey, avail & nb_left ? left_column<8>(from) : grey);
  const auto& [first, second] = sources[avail & (nb_top | nb_left)];
  const i16x8 sums = add_neighbours(lookup(sides, u8x16::load(first.data()))) +
                     add_neighbours(lookup(sides, u8x16::load(second.data())));
  // Two rounds of pairwise addition leave one sum of eight samples per 32-bit lane. The mean fits
  // its lowest byte, hence lanes 0, 4, 8 and 12 in the shuffle.
  const u8x16 means = as<u8>((add_neighbours(sums) + 4) >> 3);
  const u8x16 rows = shuffle<0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12>(means);
  fill_rows<4>(dst, stride, low(rows));
  fill_rows<4>(dst, stride, high(rows));
}

}  // namespace

void ipred_8x8(u8* dst, isize stride, intra_neighbours from, intra_mode mode, u32 avail) {
  static constexpr auto predictors = predictors_8x8(std::make_integer_sequence<int, intra_mode_count>{});
  predictors[to_int(mode)](dst, stride, from, avail);
}

void ipred_16x16(u8* dst, isize stride, intra_neighbours from, intra16_mode mode, u32 avail) {
  // Only dc consults `avail`.
  switch (mode) {
    case intra16_mode::vertical: return fill_rows<16>(dst, stride, u8x16::load(from.top()));
    case intra16_mode::horizontal: return predict_horizontal<16>(dst, stride, from);
    case intra16_mode::dc:
      return predict_dc<16>(
          dst, stride, avail, [&]() VZR_INLINE_LAMBDA { return u8x16::load(from.top()); },
          [&]() VZR_INLINE_LAMBDA { return left_column<16>(from); });
    case intra16_mode::plane: return predict_plane<16>(dst, stride, from);
  }
}

void ipred_chroma(u8* dst, isize stride, intra_neighbours from, chroma_mode mode, u32 avail) {
  // The numbering differs from `intra16_mode`: dc is 0 here and 2 there, so the values cannot be
  // exchanged.
  switch (mode) {
    case chroma_mode::dc: return predict_chroma_dc(dst, stride, from, avail);
    case chroma_mode::horizontal: return predict_horizontal<8>(dst, stride, from);
    case chroma_mode::vertical: return fill_rows<8>(dst, stride, u8x8::load(from.top()));
    case chroma_mode::plane: return predict_plane<8>(dst, stride, from);
  }
}

}  // namespace vzr::h264
