/*
 * Compares deblock_mb with a plain model that filters one line of samples at a time. Random
 * strengths, quantisers and offsets go with random blocky planes to both; filter_plane walks the
 * edges of a plane and hands each line across them to filter_line. Whole canvases are compared, so
 * a write outside the macroblock's reach fails as well.
 */
#include "h264/kernels/deblock.h"

#include <gtest/gtest.h>

#include "canvas.h"
#include "h264/kernels/tables.h"

namespace vzr::h264 {
namespace {

// 8.7.2.3 and 8.7.2.4 on the line through q0 at `at`.
void filter_line(u8* at, int step, int bs, int index_a, int index_b, bool luma) {
  // The sum of QP and offset can leave the table: 50 + 12 is looked up as max_qp, 3 - 12 as 0.
  const int alpha = filter_limits_table[clip(index_a, 0, max_qp)].alpha;
  const int beta = filter_limits_table[clip(index_b, 0, max_qp)].beta;
  int sides[2][4];
  // Both sides are copied outwards from the edge before anything is written, because each side's
  // result needs the unfiltered samples of the other.
  for (int i = 0; i < 4; ++i) sides[0][i] = at[(-1 - i) * step], sides[1][i] = at[i * step];
  const auto near = [&](int side, int i) { return std::abs(sides[side][i] - sides[side][0]) < beta; };
  const int gap = sides[1][0] - sides[0][0];
  if (bs == 0 || std::abs(gap) >= alpha || !near(0, 1) || !near(1, 1)) return;

  for (int side = 0; side < 2; ++side) {
    // Here p is the side being written and q the one across the edge, so one set of formulas
    // serves both passes.
    const int *p = sides[side], *q = sides[1 - side];
    const auto out = [&](int i) -> u8& { return at[(side ? i : -1 - i) * step]; };
    if (bs < 4) {
      const int tc0 = filter_limits_table[clip(index_a, 0, max_qp)].tc0[bs - 1];
      const int tc = tc0 + (luma ? near(0, 2) + near(1, 2) : 1);
      // The same delta comes out in both passes. With 100, 100 before the edge and 108, 108 after
      // it, (32 - 8 + 4) >> 3 is 3; if tc allows it, the inner samples become 103 and 105.
      const int delta = clip((4 * gap + sides[0][1] - sides[1][1] + 4) >> 3, -tc, tc);
      out(0) = clip_u8(side ? p[0] - delta : p[0] + delta);
      // This needs no clip to 8 bits: it moves p[1] towards a mean of other samples and not past
      // it.
      if (luma && near(side, 2)) out(1) = p[1] + clip((p[2] + ((p[0] + q[0] + 1) >> 1) - 2 * p[1]) >> 1, -tc0, tc0);
    } else if (luma && near(side, 2) && std::abs(gap) < (alpha >> 2) + 2) {
      out(0) = (p[2] + 2 * p[1] + 2 * p[0] + 2 * q[0] + q[1] + 4) >> 3;
      out(1) = (p[2] + p[1] + p[0] + q[0] + 2) >> 2;
      out(2) = (2 * p[3] + 3 * p[2] + p[1] + p[0] + q[0] + 4) >> 3;
    } else {
      out(0) = (2 * p[1] + p[0] + q[1] + 2) >> 2;
    }
  }
}

void filter_plane(canvas& c, const mb_filter& f, u8 mb_qps::*component) {
  const bool luma = component == &mb_qps::y;
  const int size = luma ? 16 : 8;
  // All vertical edges come first, since the horizontal ones must read samples that are already
  // filtered.
  for (const bool vertical : {true, false}) {
    for (int offset = 0; offset < size; offset += 4) {
      const mb_qps& other = offset ? f.qp : vertical ? f.left_qp : f.top_qp;
      const int qp = (f.qp.*component + other.*component + 1) >> 1;
      for (int i = 0; i < size; ++i) {
        // Strengths are stored on the luma grid. Chroma's inner edge at offset 4 uses entry 4 * 4
        // / 8 = 2, the middle luma edge, and each strength covers two chroma samples instead of
        // four.
        const int bs = (vertical ? f.bs.vertical : f.bs.horizontal)[4 * offset / size][4 * i / size];
        filter_line(vertical ? c.at(offset, i) : c.at(i, offset), vertical ? 1 : canvas::stride, bs, qp + f.offset_a,
                    qp + f.offset_b, luma);
      }
    }
  }
}

// Flat blocks with steps and grain of all sizes, so that every threshold is met from both sides.
canvas blocky(random_source& random) {
  // Levels beyond 0 to 255 give areas that clip to flat black or white.
  const int level = random.between(-20, 275), steps = 1 << random.between(0, 8), grain = 1 << random.between(0, 4);
  int blocks[12][12];
  for (auto& row : blocks) std::generate_n(row, 12, [&] { return level + random.between(-steps, steps); });
  canvas c;
  for (int i = 0; u8 & sample : c.samples) {
    sample = clip_u8(blocks[i / canvas::stride / 4][i % canvas::stride / 4] + random.between(-grain, grain));
    ++i;
  }
  return c;
}

mb_filter random_filter(random_source& random) {
  mb_filter f{};
  for (auto* direction : {f.bs.vertical, f.bs.horizontal}) {
    for (int edge = 0; edge < 4; ++edge) {
      if (random.between(0, 2)) std::generate_n(direction[edge], 4, [&] { return random.between(0, 3); });
    }
    // Strength 4 occurs on the outer edge alone, and there along its whole length; inner edges get
    // 0 to 3.
    if (random.between(0, 2) == 0) std::fill_n(direction[0], 4, 4);
  }
  const auto qp = [&]() -> u8 { return clip(random.between(-2, 64), 0, max_qp); };
  for (mb_qps* qps : {&f.qp, &f.left_qp, &f.top_qp}) *qps = {qp(), qp(), qp()};
  f.offset_a = 2 * random.between(-6, 6);
  f.offset_b = 2 * random.between(-6, 6);
  return f;
}

TEST(h264_deblock, macroblock_follows_the_formulas) {
  random_source random;
  for (int round = 0; round < 3000; ++round) {
    const mb_filter filter = random_filter(random);
    std::array<canvas, 3> got = {blocky(random), blocky(random), blocky(random)}, expected = got;
    deblock_mb(got[0].at(), canvas::stride, got[1].at(), got[2].at(), canvas::stride, filter);
    filter_plane(expected[0], filter, &mb_qps::y);
    filter_plane(expected[1], filter, &mb_qps::cb);
    filter_plane(expected[2], filter, &mb_qps::cr);
    for (int c = 0; c < 3; ++c) ASSERT_TRUE(got[c] == expected[c]) << "round " << round << " plane " << c;
  }
}

}  // namespace
}  // namespace vzr::h264
