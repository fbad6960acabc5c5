/*
 * Patches lost macroblocks directly in the frame of `slot`. It scans the records in raster order
 * for the first gap, steps back a little, and copies each block that needs it from the same
 * position in another picture, or from the row of samples above.
 */
#include "h264/decoder/frontend/conceal.h"

namespace vzr::h264 {
namespace {

// Damage shows some way behind the place where it began.
constexpr int suspect_mbs = 99;

void conceal_mb(const frmbuf& frame, const frmbuf* source, int mb_x, int mb_y) {
  for (int c = 0; c < 3; ++c) {
    const int size = c ? mb_size / 2 : mb_size, x = size * mb_x, y = size * mb_y;
    const i32 stride = static_cast<i32>(frame[c].stride);
    const u8* const from = source ? (*source)[c].at(x, y) : frame[c].at(x, y - 1);
    // A source stride of 0 reads the single row above again for each line of the block.
    kcmn_blk_mcpy(frame[c].at(x, y), from, stride, source ? stride : 0, size, size);
  }
}

}  // namespace

void conceal_picture(const mb_slot& slot, const k264d_dpb_pic* source) {
  const frmbuf* const from = source && !source->inferred && &source->frame != slot.frame ? &source->frame : nullptr;
  const int cols = slot.mb_cols, mbs = cols * slot.mb_rows;
  const auto is_decoded = [&](int address) {
    return slot.record_at(address % cols, address / cols)->slice >= slot.first_slice();
  };
  int first_missing = 0;
  while (first_missing < mbs && is_decoded(first_missing)) ++first_missing;
  if (first_missing == mbs) return;
  // A first gap at 120 makes the repair start at 21; one before 99 makes it start at 0.
  for (int address = std::max(first_missing - suspect_mbs, 0); address < mbs; ++address) {
    if (address < first_missing || !is_decoded(address)) conceal_mb(*slot.frame, from, address % cols, address / cols);
  }
}

}  // namespace vzr::h264
