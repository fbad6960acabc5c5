/*
 * Offers the kernels as plain functions. The first predicts a 16x16 block. The next group filters
 * a single line across an edge in scalar code: the mask functions return -1 or 0, and the filters
 * take these masks as arguments. The last group filters 16 lines at once, all of luma or 8 each of
 * U and V, and works out its masks from the limits.
 */
#include "vazurizor/vp8.h"
#include "vp8/kernels/edge_filter.h"
#include "vp8/kernels/intra.h"

using namespace vzr;
using namespace vzr::vp8;

void kvp8_mt_ipred_16x16_l(const u8* above, const u8* left, u8* dst, i32 stride, i32 mode, i32 up_avail,
                           i32 left_avail) {
  if (mode < 0 || mode > to_int(block_mode::true_motion)) return;
  // A left step of 1 means that `left` is a packed column. `above` needs 16 readable samples even
  // if up_avail is 0, and its corner at -1 for true motion.
  predict_block<16>(dst, stride, static_cast<block_mode>(mode), {above, left, 1, up_avail != 0, left_avail != 0});
}

// ---- The loop filter on one line, in the plain form of RFC 6386 section 15 ----

namespace {

// Sample 0 is q0 and sample -1 is p0.
template <class Sample>
struct line {
  Sample* q0;
  // The step across the edge: 1 for a vertical edge, the stride for a horizontal one.
  isize pitch;

  Sample& operator[](int i) const { return q0[i * pitch]; }
  int distance(int i, int j) const { return std::abs((*this)[i] - (*this)[j]); }

  // Moves the two samples at `depth` from the edge towards each other.
  void pull(int depth, int p_gain, int q_loss) const {
    (*this)[-1 - depth] = clip_u8((*this)[-1 - depth] + p_gain);
    (*this)[depth] = clip_u8((*this)[depth] - q_loss);
  }
};

constexpr int clip_i8(int value) { return clip(value, -128, 127); }
constexpr i8 mask_of(bool condition) { return condition ? -1 : 0; }

int filter_value(line<u8> s, i8 outer_mask) {
  // Samples 100, 100 | 110, 110 with the outer mask set give -10 + 3 * 10 = 20.
  return clip_i8((clip_i8(s[-2] - s[1]) & outer_mask) + 3 * (s[0] - s[-1]));
}

// Returns what q0 lost.
int adjust_nearest(line<u8> s, int value) {
  // The two roundings differ: a value of 20 takes 24 >> 3 = 3 from q0 but gives p0 only 23 >> 3 =
  // 2.
  const int q_loss = clip_i8(value + 4) >> 3;
  s.pull(0, clip_i8(value + 3) >> 3, q_loss);
  return q_loss;
}

}  // namespace

i8 kvp8_simple_filter_mask(i8 interior_limit, i8 edge_level, const u8* q0, i32 pitch) {
  const line<const u8> s{q0, pitch};
  return mask_of(2 * s.distance(-1, 0) + s.distance(-2, 1) / 2 <= 2 * edge_level + interior_limit);
}

i8 kvp8_normal_filter_mask(i8 interior_limit, i8 edge_level, const u8* q0, i32 pitch) {
  const line<const u8> s{q0, pitch};
  for (int i = 0; i < 3; ++i) {
    // Over the loop this covers the six steps between neighbours on the two sides, so four samples
    // on either side must be readable.
    if (std::max(s.distance(i, i + 1), s.distance(-1 - i, -2 - i)) > interior_limit) return 0;
  }
  return kvp8_simple_filter_mask(interior_limit, edge_level, q0, pitch);
}

i8 kvp8_normal_filter_hevmask(i8 threshold, const u8* q0, i32 pitch) {
  const line<const u8> s{q0, pitch};
  return mask_of(std::max(s.distance(-2, -1), s.distance(1, 0)) > threshold);
}

void kvp8_simple_filter(i8 mask, u8* q0, i32 pitch) {
  const line<u8> s{q0, pitch};
  adjust_nearest(s, filter_value(s, mask_of(true)) & mask);
}

void kvp8_normal_filter_sb(i8 mask, i8 hev, u8* q0, i32 pitch) {
  const line<u8> s{q0, pitch};
  // The shift binds before the mask. A loss of 3 at q0 moves p1 and q1 by 2; with high variance
  // they stay, and have gone into the value instead.
  const int outer = (adjust_nearest(s, filter_value(s, hev) & mask) + 1) >> 1 & ~hev;
  s.pull(1, outer, outer);
}

void kvp8_normal_filter_mb(i8 mask, i8 hev, u8* q0, i32 pitch) {
  const line<u8> s{q0, pitch};
  const int value = filter_value(s, mask_of(true)) & mask;
  adjust_nearest(s, value & hev);
  for (int depth = 0; depth < 3; ++depth) {
    // One of the two corrections comes to nothing: with hev set, 63 >> 7 is 0, and otherwise
    // adjust_nearest() got 0. A smooth value of 20 moves the samples by 4, 3 and 1 from the edge
    // outwards.
    const int share = ((27 - 9 * depth) * (value & ~hev) + 63) >> 7;
    s.pull(depth, share, share);
  }
}

// ---- The loop filter on one edge ----

void kvp8_mbloop_filt_hor_edge_luma(u8* y, i32 stride, const u8* level, const u8* limit, const u8* threshold) {
  filter_horizontal_edge<macroblock_filter>(luma_lines{y, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_mbloop_filt_hor_edge_chroma(u8* u, i32 stride, const u8* level, const u8* limit, const u8* threshold, u8* v) {
  filter_horizontal_edge<macroblock_filter>(chroma_lines{u, v, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_mbloop_filt_ver_edge_luma(u8* y, i32 stride, const u8* level, const u8* limit, const u8* threshold) {
  // Stores four columns on either side, though only three can change, so p3 and q3 are written
  // back as they were.
  filter_vertical_edge<macroblock_filter>(luma_lines{y, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_mbloop_filt_ver_edge_chroma(u8* u, i32 stride, const u8* level, const u8* limit, const u8* threshold, u8* v) {
  filter_vertical_edge<macroblock_filter>(chroma_lines{u, v, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_loop_filt_hor_edge_luma(u8* y, i32 stride, const u8* level, const u8* limit, const u8* threshold) {
  filter_horizontal_edge<subblock_filter>(luma_lines{y, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_loop_filt_hor_edge_chroma(u8* u, i32 stride, const u8* level, const u8* limit, const u8* threshold, u8* v) {
  filter_horizontal_edge<subblock_filter>(chroma_lines{u, v, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_loop_filt_ver_edge_luma(u8* y, i32 stride, const u8* level, const u8* limit, const u8* threshold) {
  filter_vertical_edge<subblock_filter>(luma_lines{y, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_loop_filt_ver_edge_chroma(u8* u, i32 stride, const u8* level, const u8* limit, const u8* threshold, u8* v) {
  filter_vertical_edge<subblock_filter>(chroma_lines{u, v, stride}, edge_limits::of(*level, *limit, *threshold));
}

void kvp8_loop_filt_simple_hor_edge(u8* y, i32 stride, const u8* level, const u8* limit, const u8* /*threshold*/) {
  // The simple filter makes no variance test, so any threshold would do.
  filter_horizontal_edge<simple_filter>(luma_lines{y, stride}, edge_limits::of(*level, *limit, 0));
}

void kvp8_loop_filt_simple_ver_edge(u8* y, i32 stride, const u8* level, const u8* limit, const u8* /*threshold*/) {
  filter_vertical_edge<simple_filter>(luma_lines{y, stride}, edge_limits::of(*level, *limit, 0));
}
