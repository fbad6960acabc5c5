// Range reduction, range mapping and intensity compensation (SMPTE 421M 8.1.1.4, 6.2.15 and 8.3.8) all put every sample
// through a straight line.
#pragma once

#include "common/frmbuf.h"

namespace vzr::vc1 {

// v becomes saturate((scale * v + offset) >> 6). The sum must fit 16 bits.
struct sample_map {
  int scale = 64;
  int offset = 0;

  // Rounded, and with 128 as its fixed point.
  static constexpr sample_map about_grey(int scale) { return {scale, 128 * (64 - scale) + 32}; }

  friend bool operator==(const sample_map&, const sample_map&) = default;
};

struct frame_map {
  sample_map luma;
  sample_map chroma;

  bool is_identity() const { return *this == frame_map{}; }
  friend bool operator==(const frame_map&, const frame_map&) = default;
};

inline constexpr frame_map range_reduction = {{32, 64 * 64}, {32, 64 * 64}};
inline constexpr frame_map range_expansion = {sample_map::about_grey(128), sample_map::about_grey(128)};

// From RANGE_MAPY or RANGE_MAPUV.
constexpr sample_map range_mapping(int code) { return sample_map::about_grey(8 * (code + 9)); }

// From LUMSCALE and the signed LUMSHIFT.
constexpr frame_map intensity_compensation(int lumscale, int lumshift) {
  const int scale = lumscale ? lumscale + 32 : -64;
  const int shift = lumscale ? 64 * lumshift : 255 * 64 - 128 * lumshift;
  return {{scale, shift + 32}, sample_map::about_grey(scale)};
}

// Borders included. The frames have the same size, in whole macroblocks, and may be one and the same.
void map_frame(const frmbuf& dst, const frmbuf& src, const frame_map& map);

}  // namespace vzr::vc1
