/*
 * Fills the dequantisation tables from the scaling lists in force, by prediction type, plane and
 * QP % 6. Entries are in scan order, so a parser can walk them along with the levels.
 */
#include "h264/decoder/entropy/scaling.h"

namespace vzr::h264 {
namespace {

template <usize Size>
void fill_rows(scale_entry (&rows)[6][Size], const std::array<u8, 64>& weights, const u8 (&norm_adjust)[6][Size],
               const std::array<u8, Size>& scan) {
  for (int m = 0; m < 6; ++m) {
    for (usize i = 0; i < Size; ++i) rows[m][i] = {static_cast<u16>(weights[i] * norm_adjust[m][scan[i]]), scan[i]};
  }
}

}  // namespace

void scale_table::select(const k264d_sps& sps, const k264d_pps& pps, u64 generation) {
  // The address alone is not enough, as a set may be replaced in place; the generation tells the
  // two apart.
  if (&pps == pps_ && generation == generation_) return;
  pps_ = &pps;
  generation_ = generation;
  const scaling_lists lists = choose_scaling_lists(sps, pps);
  // Different sets often choose equal lists, and then the tables still hold.
  if (lists == lists_) return;
  lists_ = lists;
  for (int inter = 0; inter < 2; ++inter) {
    for (int plane = 0; plane < 3; ++plane) {
      fill_rows(by_4x4_[inter][plane], lists.weights[3 * inter + plane], norm_adjust_4x4, coef_scan_4x4);
    }
    fill_rows(by_8x8_[inter], lists.weights[6 + inter], norm_adjust_8x8, coef_scan_8x8);
  }
}

}  // namespace vzr::h264
