/*
 * Puts every sample of a frame through a linear map, with one map for luma and another shared by
 * both chroma planes.
 */
#include "vc1/kernels/sample_map.h"

#include "common/simd/simd.h"

namespace vzr::vc1 {
namespace {

using namespace simd;

void map_plane(const plane& dst, const plane& src, sample_map map) {
  u8* const to = dst.at(-dst.border, -dst.border);
  const u8* const from = src.at(-src.border, -src.border);
  // One index serves both planes, so they must agree in stride and border.
  const isize size = (src.height + 2 * src.border) * src.stride;
#pragma GCC unroll 4
  for (isize i = 0; i < size; i += u8x16::lanes) {
    shift_pack_u8<6>(widen(u8x16::load(from + i)) * map.scale + map.offset).store(to + i);
  }
}

}  // namespace

void map_frame(const frmbuf& dst, const frmbuf& src, const frame_map& map) {
  map_plane(dst.y, src.y, map.luma);
  map_plane(dst.u, src.u, map.chroma);
  map_plane(dst.v, src.v, map.chroma);
}

}  // namespace vzr::vc1
