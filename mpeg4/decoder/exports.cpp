// The building blocks that hosts may call. The decoder itself needs none of them in this form.
#include "common/simd/simd.h"
#include "mpeg4/decoder/decoder.h"

using namespace vzr;

void kmp4v_idct_blk_in_mb_dc_only(i16* block) {
  constexpr isize pitch = 16;
  // Rounds the DC over 8 to the nearest integer: 100 gives 104 >> 3 = 13. The rows are 16 values
  // apart, so the other 8 columns stay untouched.
  const auto samples = simd::i16x8::splat(static_cast<i16>((block[0] + 4) >> 3));
  for (isize y = 0; y < 8; ++y) samples.store(block + y * pitch);
}

i32 kmp4vd_vld_check_stuffing(kcmn_bsr* bsr, i32 mpeg4) {
  if (bsr->count == 0) bsr->refill(bsr, 4);
  if (bsr->count <= 0) return 0;
  // The bits up to the next byte boundary, from 1 to 8: a count of 13 gives 5, and 16 gives a
  // whole byte, not 0. The top bits of the cache must then match the pattern, or be zero when
  // mpeg4 is 0.
  const int length = (bsr->count - 1) % 8 + 1;
  return bsr->cache >> (32 - length) == (mpeg4 ? mpeg4::stuffing_pattern(length) : 0);
}

void kmp4vd_frm_to_img(const kmp4vd_ctx* ctx, const kmp4v_frmbuf* frame, kcmn_picture* picture) {
  *picture = {};
  for (int c = 0; c < 3; ++c) {
    const int subsampling = c != 0;
    picture->width[c] = ctx->decoder.layer().width >> subsampling;
    picture->height[c] = ctx->decoder.layer().height >> subsampling;
    picture->stride[c] = subsampling ? frame->chroma_stride : frame->luma_stride;
    // The shift applies to the doubled border, so luma gains two borders of rows and chroma half
    // as many.
    picture->alloc_rows[c] =
        (subsampling ? frame->chroma_height : frame->height) + (2 * frmbuf::default_border >> subsampling);
    picture->plane[c] = frame->origin[c];
  }
  picture->format = KCMN_FORMAT_YUV420;
}

void kmp4vd_make_stat(const kmp4vd_ctx* ctx, i32 delivered, kcmn_dec_stat* stat) {
  ctx->decoder.make_stat(delivered != 0, *stat);
}

// Exchanges the pointers only; no samples move.
void kmp4vd_frmbuf_swap(kmp4v_frmbuf** first, kmp4v_frmbuf** second) { std::swap(*first, *second); }
