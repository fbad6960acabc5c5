/*
 * Checks the intra prediction kernels against formulas written on a single line of neighbours. For
 * each set of available neighbours, check builds that line from a noise canvas, runs the kernel in
 * the modes allowed and computes the expected block sample by sample. The 8x8 luma blocks predict
 * from a smoothed line, the others from the samples as they are.
 */
#include "h264/kernels/intra.h"

#include <gtest/gtest.h>

#include <map>

#include "canvas.h"

namespace vzr::h264 {
namespace {

// The neighbours on one line: 0 is the corner, 1 + x the row above, -1 - y the left column.
struct line {
  std::map<int, int> samples;

  line(const canvas& c, int size, int top_length, u32 avail) {
    samples[0] = c(-1, -1);
    for (int y = 0; y < size; ++y) samples[-1 - y] = c(-1, y);
    // Without the top right neighbour, the last sample above the block is repeated in its place.
    for (int x = 0; x < top_length; ++x) samples[1 + x] = c(avail & nb_top_right ? x : std::min(x, size - 1), -1);
  }

  // Positions past either end give the end sample. Mode 3 needs this in its last corner: for a 4x4
  // block mean3(8) reads position 9, which becomes 8.
  int operator[](int k) const { return samples.at(clip(k, samples.begin()->first, samples.rbegin()->first)); }
  int mean2(int k) const { return ((*this)[k] + (*this)[k + 1] + 1) >> 1; }
  int mean3(int k) const { return ((*this)[k - 1] + 2 * (*this)[k] + (*this)[k + 1] + 2) >> 2; }

  line filtered(u32 avail) const {
    line result = *this;
    // The means read the original line while the copy changes, so no sample is smoothed twice.
    for (auto& [k, sample] : result.samples) sample = mean3(k);
    if (!(avail & nb_top_left)) {
      // Without a corner, its two neighbours give its weight to themselves: 3 parts their own
      // sample, 1 part the next one outwards.
      for (const int k : {-1, 1}) result.samples[k] = (3 * (*this)[k] + (*this)[2 * k] + 2) >> 2;
    }
    return result;
  }

  int dc(u32 avail, int size, int x0 = 0, int y0 = 0) const {
    int sum = 0, count = 0;
    for (int i = 0; i < size; ++i) {
      if (avail & nb_top) sum += (*this)[1 + x0 + i], ++count;
      if (avail & nb_left) sum += (*this)[-1 - y0 - i], ++count;
    }
    // Rounds to nearest over the samples that exist; with no neighbour the result is 128.
    return count ? (sum + count / 2) / count : 128;
  }

  int plane(int size, int x, int y) const {
    const int half = size / 2, factor = size == 16 ? 5 : 34;
    int h = 0, v = 0;
    for (int i = 1; i <= half; ++i) {
      // At i = half the subtracted sample is position 0, so both gradients include the corner.
      h += i * ((*this)[half + i] - (*this)[half - i]);
      v += i * ((*this)[-half - i] - (*this)[-half + i]);
    }
    const int a = 16 * ((*this)[size] + (*this)[-size]), b = (factor * h + 32) >> 6, c = (factor * v + 32) >> 6;
    return clip_u8((a + b * (x - half + 1) + c * (y - half + 1) + 16) >> 5);
  }
};

int block_sample(const line& e, int size, int mode, u32 avail, int x, int y) {
  switch (mode) {
    case 0: return e[1 + x];
    case 1: return e[-1 - y];
    case 2: return e.dc(avail, size);
    case 3: return e.mean3(x + y + 2);
    case 4: return e.mean3(x - y);
    // Negative positions run down the left column. For x = 0, y = 2 this is mean3(-1): the corner
    // and the top two samples on the left.
    case 5: return 2 * x < y ? e.mean3(2 * x - y + 1) : y % 2 ? e.mean3(x - y / 2) : e.mean2(x - y / 2);
    case 6: return 2 * y < x ? e.mean3(x - 2 * y - 1) : x % 2 ? e.mean3(x / 2 - y) : e.mean2(x / 2 - y - 1);
    case 7: return y % 2 ? e.mean3(x + y / 2 + 2) : e.mean2(x + y / 2 + 1);
    default: return x % 2 ? e.mean3(-y - x / 2 - 2) : e.mean2(-y - x / 2 - 2);
  }
}

int chroma_dc(const line& e, u32 avail, int x0, int y0) {
  // Of the four chroma quarters, the top right prefers the row above and the bottom left the left
  // column. They fall back to what is available; the two on the diagonal use both sides.
  const u32 preferred = x0 > y0 ? nb_top : nb_left;
  return e.dc(x0 != y0 && (avail & preferred) ? preferred : avail, 4, x0, y0);
}

// Runs a kernel in every mode with every set of neighbours that allows it. The neighbours lie in another picture.
template <class Mode, class Formula>
void check(void (*kernel)(u8*, isize, intra_neighbours, Mode, u32), int size, int modes, Formula formula) {
  random_source random;
  for (int round = 0; round < 128; ++round) {
    // Spreads the four low bits of the round over bits 0, 1, 5 and 6: round 13 gives 1 + 96 = 97.
    // Each of the 16 sets comes up eight times.
    const u32 avail = (round & 3) | (round & 12) << 3;
    canvas source = canvas::noise(random);
    const line edge(source, size, modes == intra_mode_count ? 2 * size : size, avail);
    // Chroma is also 8 wide, so the number of modes has to tell the two apart.
    const line e = size == 8 && modes == intra_mode_count ? edge.filtered(avail) : edge;
    for (int mode = 0; mode < modes; ++mode) {
      if (!mode_allowed(static_cast<Mode>(mode), avail)) continue;
      canvas got{}, expected{};
      kernel(got.at(), canvas::stride, {source.at(), canvas::stride}, static_cast<Mode>(mode), avail);
      for (int i = 0; i < size * size; ++i)
        *expected.at(i % size, i / size) = formula(e, mode, avail, i % size, i / size);
      ASSERT_TRUE(got == expected) << "mode " << mode << " neighbours " << avail;
    }
  }
}

TEST(h264_intra, blocks_4x4) {
  const auto kernel = [](u8* dst, isize stride, intra_neighbours from, intra_mode mode, u32 avail) {
    simd::store_rows<4, 4>(dst, stride, ipred_4x4(edge_4x4(from), mode, avail));
  };
  // The plus turns the lambda into a function pointer, without which Mode could not be deduced.
  check(+kernel, 4, 9, [](const line& e, auto... rest) { return block_sample(e, 4, rest...); });
}

TEST(h264_intra, blocks_8x8) {
  check(ipred_8x8, 8, 9, [](const line& e, auto... rest) { return block_sample(e, 8, rest...); });
}

TEST(h264_intra, macroblocks) {
  check(ipred_16x16, 16, 4, [](const line& e, int mode, u32 avail, int x, int y) {
    return mode == 3 ? e.plane(16, x, y) : block_sample(e, 16, mode, avail, x, y);
  });
}

TEST(h264_intra, chroma) {
  check(ipred_chroma, 8, 4, [](const line& e, int mode, u32 avail, int x, int y) {
    // Chroma numbers its modes differently: DC is 0, left 1, above 2, plane 3.
    return mode == 0   ? chroma_dc(e, avail, x & 4, y & 4)
           : mode == 1 ? e[-1 - y]
           : mode == 2 ? e[1 + x]
                       : e.plane(8, x, y);
  });
}

}  // namespace
}  // namespace vzr::h264
