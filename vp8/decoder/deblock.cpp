#include "vp8/decoder/deblock.h"

namespace vzr::vp8 {
namespace {

constexpr int max_level = 63;

filter_params params_of(int level, int sharpness, bool key_frame) {
  if (level == 0) return {};
  const int interior = sharpness == 0 ? level : clip(level >> (sharpness > 4 ? 2 : 1), 1, 9 - sharpness);
  return {.mb_edge_limit = static_cast<u8>(2 * (level + 2) + interior),
          .subblock_edge_limit = static_cast<u8>(2 * level + interior),
          .interior_limit = static_cast<u8>(interior),
          .hev_threshold = static_cast<u8>((level >= 15) + (level >= 20 && !key_frame) + (level >= 40))};
}

int mode_delta(const i8 (&deltas)[4], mb_mode mode) {
  switch (mode) {
    case mb_mode::subblocks: return deltas[0];
    case mb_mode::zero_mv: return deltas[1];
    case mb_mode::nearest_mv:
    case mb_mode::near_mv:
    case mb_mode::new_mv: return deltas[2];
    case mb_mode::split_mv: return deltas[3];
    default: return 0;
  }
}

}  // namespace

void deblocker::prepare(const frame_header& header) {
  const filter_header& filter = header.filter;
  const lasting_values& lasting = header.lasting;

  // The frame's level 0 holds whatever the segments and the deltas say.
  kind_ = filter.level == 0 ? kind::none : filter.simple ? kind::simple : kind::normal;
  if (kind_ == kind::none) return;

  for (int segment = 0; segment < segments; ++segment) {
    const int base = clip(header.segment_value(filter.level, lasting.segment_lf[segment]), 0, max_level);
    for (int ref = 0; ref < references; ++ref) {
      for (int mode = 0; mode < mb_modes; ++mode) {
        const int delta = lasting.ref_lf_deltas[ref] + mode_delta(lasting.mode_lf_deltas, static_cast<mb_mode>(mode));
        const int level = filter.deltas_enabled ? clip(base + delta, 0, max_level) : base;
        params_[segment][ref][mode] = params_of(level, filter.sharpness, header.tag.key_frame);
      }
    }
  }
}

void deblocker::filter_run(const frame_planes& frame, isize stride, const mode_info* first, mb_place place,
                           int count) const {
  if (kind_ == kind::none) return;
  u8 *y = frame.y + place.luma_offset, *u = frame.u + place.chroma_offset, *v = frame.v + place.chroma_offset;
  mb_edges edges = {.left = place.col != 0, .top = place.row != 0, .inner = false};
  for (const mode_info& mb : std::span(first, count)) {
    const filter_params& params = params_[mb.segment_id][to_int(mb.ref_frame)][to_int(mb.y_mode)];
    if (params.mb_edge_limit != 0) {
      edges.inner = !mb.skip || !mb.has_y2();
      if (kind_ == kind::normal) {
        loop_filter_normal(y, u, v, stride, params, edges);
      } else {
        loop_filter_simple(y, stride, params, edges);
      }
    }
    edges.left = true;
    y += mb_size, u += mb_size / 2, v += mb_size / 2;
  }
}

}  // namespace vzr::vp8
