#include "h263/deblock.h"

#include "h263/kernels/deblock.h"
#include "h263/predict.h"
#include "h263/tables.h"

namespace vzr::h263 {
namespace {

enum class edges { horizontal, vertical };

// Each macroblock of a row filters its top or left edge and the luma edge through its middle.
template <edges Edges>
void filter_row(const frmbuf& frame, int mb_y, const u8* mb_quants, bool modified_quant) {
  constexpr bool horizontal = Edges == edges::horizontal;
  constexpr auto filter_luma = horizontal ? filt_hor_luma : filt_ver_luma;
  constexpr auto filter_chroma = horizontal ? filt_hor_chroma : filt_ver_chroma;
  const int mb_cols = frame.y.width / mb_size;
  const isize stride = frame.y.stride, chroma_stride = frame.u.stride;
  const isize to_middle = horizontal ? 8 * stride : 8;

  const u8* quant = mb_quants + mb_y * mb_cols;
  mb_samples mb(frame, 0, mb_y);
  for (int mb_x = 0; mb_x < mb_cols; ++mb_x, ++quant, mb.advance()) {
    const bool has_neighbour = horizontal ? mb_y > 0 : mb_x > 0;
    if (const int shared = !has_neighbour ? 0 : *quant ? *quant : quant[horizontal ? -mb_cols : -1]) {
      filter_luma(mb.y, stride, tbl_df_st[shared]);
      filter_chroma(mb.cb, mb.cr, chroma_stride, tbl_df_st[modified_quant ? tbl_mq_qp_chroma[shared] : shared]);
    }
    if (*quant) filter_luma(mb.y + to_middle, stride, tbl_df_st[*quant]);
  }
}

}  // namespace

// Every sample meets its horizontal edge first, so the vertical edges follow one row behind.
void deblock(const frmbuf& frame, const u8* mb_quants, bool modified_quant) {
  const int mb_rows = frame.y.height / mb_size;
  for (int mb_y = 0; mb_y <= mb_rows; ++mb_y) {
    if (mb_y < mb_rows) filter_row<edges::horizontal>(frame, mb_y, mb_quants, modified_quant);
    if (mb_y > 0) filter_row<edges::vertical>(frame, mb_y - 1, mb_quants, modified_quant);
  }
}

}  // namespace vzr::h263
