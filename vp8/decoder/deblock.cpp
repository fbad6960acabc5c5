/*
 * Works out a filter strength for each combination of segment, reference and mode once per frame,
 * then applies it along runs of macroblocks. The constructor fills two tables: levels_ maps a
 * macroblock's properties to a level, and params_ maps a level to its edge limits. filter_run then
 * needs only lookups, and is const, so it changes neither table.
 */
#include "vp8/decoder/deblock.h"

namespace vzr::vp8 {
namespace {

filter_params params_of(int level, int sharpness, bool key_frame) {
  // Sharpness lowers the interior limit and caps it: level 32 at sharpness 5 gives 32 >> 2 = 8,
  // clipped to 9 - 5 = 4. The lower bound of 1 keeps small levels from reaching 0.
  const int interior = sharpness == 0 ? level : clip(level >> (sharpness > 4 ? 2 : 1), 1, 9 - sharpness);
  // The comparisons add up: level 40 gives 2 in a key frame and 3 in an inter frame.
  const int hev_threshold = (level >= 15) + (level >= 20 && !key_frame) + (level >= 40);
  return {.outer = edge_limits::of(level + 2, interior, hev_threshold),
          .inner = edge_limits::of(level, interior, hev_threshold)};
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

deblocker::deblocker(const frame_header& header) {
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
        // The base is clamped before the delta is added, which matters: 60 + 10 becomes 63, and a
        // delta of -5 then gives 58, whereas a single clamp at the end would give 63.
        levels_[segment][ref][mode] = filter.deltas_enabled ? clip(base + delta, 0, max_level) : base;
      }
    }
  }
  // Entry 0 stays unset, because filter_run passes over macroblocks of level 0.
  for (int level = 1; level <= max_level; ++level) {
    params_[level] = params_of(level, filter.sharpness, header.tag.key_frame);
  }
}

void deblocker::filter_run(const frame_set& frames, std::span<const mode_info> run, mb_place place) const {
  if (kind_ == kind::none) return;
  const frame_planes& frame = frames.new_frame();
  const isize stride = frames.stride;
  u8 *y = frame.y + place.luma_offset, *u = frame.u + place.chroma_offset, *v = frame.v + place.chroma_offset;
  const bool top = place.row != 0, simple = kind_ == kind::simple;
  // Edges on the picture's border are not filtered. A run stays in one row, so top is fixed, while
  // left holds from the second macroblock on.
  bool left = place.col != 0;
  for (const mode_info& mb : run) {
    if (const usize level = levels_[mb.segment_id][to_int(mb.ref_frame)][to_int(mb.y_mode)]; level != 0) {
      const bool inner = !mb.skip || !mb.has_y2();
      if (VZR_UNLIKELY(simple)) {
        (inner ? loop_filter_simple<true> : loop_filter_simple<false>)(y, stride, params_[level], left, top);
      } else if (inner) {
        loop_filter_normal<true>(y, u, v, stride, params_[level], left, top);
      } else {
        loop_filter_normal<false>(y, u, v, stride, params_[level], left, top);
      }
    }
    left = true;
    y += mb_size, u += mb_size / 2, v += mb_size / 2;
  }
}

}  // namespace vzr::vp8
