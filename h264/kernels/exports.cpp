// The building blocks that hosts may call: picture buffers in their public layout, and motion compensation.
#include "common/frmbuf.h"
#include "h264/kernels/mc.h"
#include "vazurizor/h264.h"

using namespace vzr;
using namespace vzr::h264;

namespace {

// Chroma has half the luma size in each direction, so half the border covers the same area.
constexpr int luma_border = frmbuf::default_border, chroma_border = luma_border / 2;

u8* allocate_plane(i32 width, i32 height, int border) {
  // A negative size would turn into a huge one in the unsigned sums below.
  if (width < 0 || height < 0) return nullptr;
  return static_cast<u8*>(allocate_array(height + usize{2} * border, width + usize{2} * border));
}

// On failure the record holds the planes that were allocated, and nothing else of it has changed.
i32 allocate_planes(k264_picbuf& picture, i32 width, i32 height, int border) {
  picture.buf_y = allocate_plane(width, height, border);
  picture.buf_u = allocate_plane(width >> 1, height >> 1, border / 2);
  picture.buf_v = allocate_plane(width >> 1, height >> 1, border / 2);
  if (!picture.buf_y || !picture.buf_u || !picture.buf_v) return KCMN_FAIL;

  picture.width = width;
  picture.height = height;
  picture.cwidth = width >> 1;
  picture.cheight = height >> 1;
  picture.stride = picture.width + 2 * border;
  picture.cstride = picture.cwidth + border;
  // Skips `border` rows and then `border` columns. With a width of 64 and a border of 32 the
  // stride is 128 and the first sample is at 32 * 129 = 4128.
  picture.y = picture.buf_y + border * (usize{picture.stride} + 1);
  picture.u = picture.buf_u + border / 2 * (usize{picture.cstride} + 1);
  picture.v = picture.buf_v + border / 2 * (usize{picture.cstride} + 1);
  return KCMN_OK;
}

void release_planes(k264_picbuf& picture) {
  for (u8** block : {&picture.buf_y, &picture.buf_u, &picture.buf_v})
    kcmn_mfree_align32(std::exchange(*block, nullptr));
}

void expand_plane(u8* origin, u32 stride, u32 width, u32 height, int border) {
  const plane samples = {origin, stride, static_cast<int>(width), static_cast<int>(height), border};
  expand_rows(samples, 0, samples.height);
}

void repeat_column(const u8* src, u8* dst, u64 rows, isize stride, int border) {
  for (isize y = 0; y < static_cast<isize>(rows); ++y) std::memset(dst + y * stride, src[y * stride], border);
}

// The copies lie `length` bytes apart, so `length` must be the full stride, side borders included,
// for them to land on successive rows.
void repeat_row(const u8* src, u8* dst, u64 length, int border) {
  for (int y = 0; y < border; ++y) std::memcpy(dst + y * length, src, length);
}

// A slot serves the phase that its index stands for, whatever the position's low bits are.
template <int XFrac, int YFrac>
void mc_luma(const u8* ref, i32 x, i32 y, i32 ref_stride, i32 dst_stride, u8* dst, i32 width, i32 height) {
  // The position is in quarter samples, and the shift rounds down: an x of -3 starts at sample -1,
  // from which a phase of 1 leads back to -3.
  const u8* const src = ref + (y >> 2) * isize{ref_stride} + (x >> 2);
  mc_for(blend::put, width).luma[luma_phase({XFrac, YFrac})](dst, dst_stride, src, ref_stride, height);
}

// The kernel takes two planes; here the one plane is both.
template <int XMask, int YMask>
void mc_chroma(const u8* ref, i32 x, i32 y, i32 ref_stride, i32 dst_stride, u8* dst, i32 width, i32 height) {
  const u8* const src = ref + (y >> 3) * isize{ref_stride} + (x >> 3);
  // Positions are in eighths: an x of 21 is 2 samples and 5 eighths. A mask of 0 ignores the
  // fraction in that direction. The width is doubled because mc_for is asked by luma width.
  mc_for(blend::put, 2 * width).chroma(dst, dst, dst_stride, src, src, ref_stride, height, {x & XMask, y & YMask});
}

}  // namespace

// On failure the planes that were obtained stay in the record, and the caller has to release them
// with k264_picbuf_free.
i32 k264_picbuf_alloc(k264_picbuf* picture, i32 width, i32 height) {
  return allocate_planes(*picture, width, height, luma_border);
}

// Unlike the padded variant, it releases what it obtained when it fails.
i32 k264_picbuf_alloc_no_pad(k264_picbuf* picture, i32 width, i32 height) {
  const i32 result = allocate_planes(*picture, width, height, 0);
  if (result != KCMN_OK) release_planes(*picture);
  return result;
}

void k264_picbuf_free(k264_picbuf* picture) {
  release_planes(*picture);
  // Clears the record up to slice_type; that field and those after it keep their values.
  std::memset(picture, 0, offsetof(k264_picbuf, slice_type));
}

// Only for pictures allocated with padding: it writes the full border around each plane, whatever
// the allocation had.
void k264_picbuf_expand(k264_picbuf* picture) {
  expand_plane(picture->y, picture->stride, picture->width, picture->height, luma_border);
  for (u8* const origin : {picture->u, picture->v}) {
    expand_plane(origin, picture->cstride, picture->cwidth, picture->cheight, chroma_border);
  }
}

i32 k264e_picbuff_alloc(k264_picbuf* picture, i32 width, i32 height) {
  return k264_picbuf_alloc(picture, width, height);
}
i32 k264e_picbuf_alloc_no_pad(k264_picbuf* picture, i32 width, i32 height) {
  return k264_picbuf_alloc_no_pad(picture, width, height);
}
void k264e_picbuff_free(k264_picbuf* picture) { k264_picbuf_free(picture); }
void k264e_picbuff_expand(k264_picbuf* picture) { k264_picbuf_expand(picture); }

// The border argument is ignored here and in the chroma variant; the fixed widths apply.
void k264_expand_pic_edge_ver_l(const u8* src, u8* dst, u64 rows, i32 stride, i32 /*border*/) {
  repeat_column(src, dst, rows, stride, luma_border);
}
void k264_expand_pic_edge_ver_c(const u8* src, u8* dst, u64 rows, i32 stride, i32 /*border*/) {
  repeat_column(src, dst, rows, stride, chroma_border);
}
void k264_expand_pic_edge_hor_l(const u8* src, u8* dst, u64 length, u64 /*rows*/) {
  repeat_row(src, dst, length, luma_border);
}
void k264_expand_pic_edge_hor_c(const u8* src, u8* dst, u64 length, u64 /*rows*/) {
  repeat_row(src, dst, length, chroma_border);
}

// Indexed by 4 * x phase + y phase, so entry 6 is x phase 1 with y phase 2.
const k264_mc_kernel k264_mc_l[16] = {mc_luma<0, 0>, mc_luma<0, 1>, mc_luma<0, 2>, mc_luma<0, 3>,
                                      mc_luma<1, 0>, mc_luma<1, 1>, mc_luma<1, 2>, mc_luma<1, 3>,
                                      mc_luma<2, 0>, mc_luma<2, 1>, mc_luma<2, 2>, mc_luma<2, 3>,
                                      mc_luma<3, 0>, mc_luma<3, 1>, mc_luma<3, 2>, mc_luma<3, 3>};
// Bit 1 of the index stands for a fraction in x and bit 0 for one in y, so entry 1 interpolates
// only vertically.
const k264_mc_kernel k264_mc_c[4] = {mc_chroma<0, 0>, mc_chroma<0, 7>, mc_chroma<7, 0>, mc_chroma<7, 7>};
