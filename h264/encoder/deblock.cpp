/*
 * Derives a strength for each edge segment from the records the encoder left for every macroblock,
 * then hands strengths and samples to the filter kernel, which works in place. Macroblocks go in
 * raster order because each one's filtering takes in samples that its left and upper neighbours
 * have already changed. The whole picture must be coded first, since intra prediction reads
 * unfiltered samples.
 */
#include "h264/encoder/deblock.h"

#include "h264/kernels/deblock.h"
#include "h264/kernels/tables.h"

namespace vzr::h264::encoder {
namespace {

// Vectors are in quarter samples, so 4 is a distance of one whole sample.
bool far_apart(motion_vector a, motion_vector b) { return std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4; }

// The strengths (8.7.2.1) of the vertical or the horizontal edges; `before` is the macroblock across edge 0, or null.
template <bool Vertical>
void derive_strengths(u8 (&bs)[4][4], const mb_info& mb, const mb_info* before) {
  constexpr u32 all_segments = 0x01010101;
  u32 edges[4] = {};
  if (is_intra(mb.type)) {
    std::fill_n(edges, 4, 3 * all_segments);
  } else {
    // Bit 0 of byte s: segment s of a line of blocks along the edges has coefficients.
    const auto coded = [](const mb_info& of, int line) -> u32 {
      // The factor adds copies shifted by 0, 7, 14 and 21, which brings bit s to bit 8s: 0b0101
      // becomes 0x00010001.
      if (!Vertical) return (of.coded >> 4 * line & 15) * 0x00204081 & all_segments;
      // A column's bits lie 4 apart and must end 8 apart: 0, 4, 8, 12 go to 0, 4, 16, 20 here,
      // then to 0, 8, 16, 24.
      const u32 column = of.coded >> line & 0x1111, halves = (column | column << 8) & 0x00FF00FF;
      return (halves | halves << 4) & all_segments;
    };
    // Likewise: the vectors of one line of 8x8 blocks differ from those of another.
    const auto moved = [&](int line, const mb_info& other, int other_line) -> u32 {
      constexpr int across = Vertical ? 1 : 2, along = Vertical ? 2 : 1;
      return far_apart(mb.mvs[line * across], other.mvs[other_line * across]) * 0x00000101 |
             far_apart(mb.mvs[line * across + along], other.mvs[other_line * across + along]) * 0x01010000;
    };
    const auto strengths = [](u32 with_coefficients, u32 with_motion) {
      return 2 * with_coefficients | (with_motion & ~with_coefficients);
    };
    if (before) edges[0] = strengths(coded(mb, 0) | coded(*before, 3), moved(0, *before, 1));
    // A skipped macroblock has one vector and no coefficients, so its inner edges stay 0. In
    // others, vectors can change only at edge 2, the border between 8x8 blocks.
    if (mb.type != mb_class::p_skip) {
      for (int e = 1; e < 4; ++e) edges[e] = strengths(coded(mb, e) | coded(mb, e - 1), e == 2 ? moved(1, mb, 0) : 0);
    }
  }
  if (!before) {
    edges[0] = 0;
  } else if (is_intra(mb.type) || is_intra(before->type)) {
    edges[0] = 4 * all_segments;
  }
  // Byte s of a word becomes segment s, which relies on little-endian storage.
  std::memcpy(bs, edges, sizeof edges);
}

}  // namespace

void deblock_picture(const coded_picture& picture, int qp) {
  // With alpha 0 no sample step is small enough to be filtered, so the whole pass would change
  // nothing.
  if (filter_limits_table[qp].alpha == 0) return;
  const u8 chroma = chroma_qp(qp, 0);
  const mb_qps qps = {static_cast<u8>(qp), chroma, chroma};
  mb_filter filter = {{}, qps, qps, qps, 0, 0};

  const frmbuf& samples = picture.samples;
  const mb_info* mb = picture.macroblocks.data();
  for (int y = 0; y < samples.y.height; y += mb_size) {
    for (int x = 0; x < samples.y.width; x += mb_size, ++mb) {
      derive_strengths<true>(filter.bs.vertical, *mb, x ? mb - 1 : nullptr);
      derive_strengths<false>(filter.bs.horizontal, *mb, y ? mb - picture.mb_width() : nullptr);
      deblock_mb(samples.y.at(x, y), samples.y.stride, samples.u.at(x / 2, y / 2), samples.v.at(x / 2, y / 2),
                 samples.u.stride, filter);
    }
  }
}

}  // namespace vzr::h264::encoder
