/*
 * Allocates the encoder's pictures and lends them to the host; a lent input is recognised again by
 * its luma pointer.
 */
#include "h263/encoder/core/frames.h"

namespace vzr::h263::core {

// Until a picture is coded, the reference is black, as a decoder's is.
status frame_store::allocate(int mb_cols, int mb_rows, int input_buffers) {
  const int width = mb_size * mb_cols, height = mb_size * mb_rows;
  for (frmbuf* frame : {&target_, &reference_}) VZR_TRY(frame->allocate(width, height, frmbuf::default_border, black));
  // input_count_ rises only after a buffer is ready, so it never counts one whose allocation
  // failed.
  for (; input_count_ < input_buffers; ++input_count_) VZR_TRY(inputs_[input_count_].allocate(width, height, 0));
  return status::ok;
}

status frame_store::lend_input(int index, kcmn_picture* picture) const {
  if (index < 0 || index >= input_count_ || !picture) return status::param;
  lend(inputs_[index], *picture);
  return status::ok;
}

status frame_store::resolve_input(kcmn_picture& picture) const {
  for (int i = 0; i < input_count_; ++i) {
    if (inputs_[i].y.origin == picture.plane[0]) return lend_input(i, &picture);
  }
  // Without input buffers the host's own picture passes unchanged.
  return input_count_ == 0 ? status::ok : status::param;
}

}  // namespace vzr::h263::core
