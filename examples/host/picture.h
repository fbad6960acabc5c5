// Pictures in the host's own memory.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/decoder.h"

namespace host {

inline bytes row_of(const kcmn_picture& picture, int component, size_t y) {
  return {picture.plane[component] + y * picture.stride[component], picture.width[component]};
}

// Visits the visible rows of Y, then U, then V.
template <class Visit>
void for_each_row(const kcmn_picture& picture, Visit visit) {
  for (int c = 0; c < 3; ++c) {
    for (size_t y = 0; y < picture.height[c]; ++y) visit(row_of(picture, c, y));
  }
}

// Repeats the last column and row of `from` to fill `to`.
inline void copy_padded(const kcmn_picture& from, const kcmn_picture& to) {
  for (int c = 0; c < 3; ++c) {
    if (from.width[c] == 0 || from.height[c] == 0) continue;
    for (size_t y = 0; y < to.height[c]; ++y) {
      const bytes row = row_of(from, c, std::min<size_t>(y, from.height[c] - 1));
      uint8_t* const start = to.plane[c] + y * to.stride[c];
      std::fill(std::copy(row.begin(), row.end(), start), start + to.width[c], row.back());
    }
  }
}

// In dB; 100 for equal pictures.
inline double luma_psnr(const kcmn_picture& original, const kcmn_picture& recon) {
  constexpr double identical = 100;
  uint64_t squares = 0;
  for (size_t y = 0; y < original.height[0]; ++y) {
    const bytes a = row_of(original, 0, y), b = row_of(recon, 0, y);
    for (size_t x = 0; x < a.size(); ++x) squares += static_cast<uint64_t>((a[x] - b[x]) * (a[x] - b[x]));
  }
  if (squares == 0) return identical;
  return 10 * std::log10(255.0 * 255.0 * original.width[0] * original.height[0] / static_cast<double>(squares));
}

// Three planes one after the other, without padding, as a Y4M file holds them: its chroma sizes round up.
class packed_picture {
 public:
  packed_picture(int width, int height) : width_(width), height_(height), samples_(offset_of(3)) {}

  std::span<uint8_t> samples() { return samples_; }

  kcmn_picture view() {
    kcmn_picture picture = {};
    for (int c = 0; c < 3; ++c) {
      picture.width[c] = c ? width_ / 2 : width_;
      picture.height[c] = c ? height_ / 2 : height_;
      picture.stride[c] = c ? (width_ + 1) / 2 : width_;
      picture.plane[c] = samples_.data() + offset_of(c);
    }
    picture.format = KCMN_FORMAT_YUV420;
    return picture;
  }

 private:
  size_t offset_of(int component) const {
    return component == 0 ? 0 : width_ * height_ + (component - 1) * ((width_ + 1) / 2) * ((height_ + 1) / 2);
  }

  size_t width_, height_;
  std::vector<uint8_t> samples_;
};

}  // namespace host
