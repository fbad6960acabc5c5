/*
 * Allocates the picture-sized memory and rotates four frame buffers among the three references and
 * the frame being decoded. References are indices into the buffers, so refreshing or copying one
 * moves no samples. For each frame, take_new_frame runs first, view then exposes the planes to the
 * decoding stages, and update_references closes the frame.
 */
#include "vp8/decoder/buffers.h"

namespace vzr::vp8 {

status frame_store::allocate(int mb_cols, int mb_rows) {
  for (frmbuf& frame : buffers_) VZR_TRY(frame.allocate(mb_cols * mb_size, mb_rows * mb_size));
  return status::ok;
}

void frame_store::take_new_frame() {
  auto& [fresh, last, golden, altref] = index_;
  // Three references can hold at most three of the four buffers, so one is free. With last 0,
  // golden 0 and altref 2 the mask is 101 in binary, and its lowest clear bit gives buffer 1.
  fresh = std::countr_one(1u << last | 1u << golden | 1u << altref);
}

void frame_store::update_references(const reference_header& refs) {
  auto& [fresh, last, golden, altref] = index_;
  const auto copy = [](copy_source source, int& target, int last_frame, int other) {
    switch (source) {
      case copy_source::none: break;
      case copy_source::last: target = last_frame; break;
      case copy_source::other: target = other; break;
      case copy_source::first_buffer: target = 0; break;
    }
  };
  // Copies precede refreshes, so they see the old last frame. Altref goes first, and golden then
  // sees its new value: with golden 1 and altref 2, both copying the other, both end at 1.
  copy(refs.copy_to_arf, altref, last, golden);
  copy(refs.copy_to_gf, golden, last, altref);
  if (refs.refresh_golden) golden = fresh;
  if (refs.refresh_alt) altref = fresh;
  if (refs.refresh_last) last = fresh;
}

frame_set frame_store::view() const {
  const plane& luma = new_frame().y;
  frame_set frames = {{}, luma.stride, luma.width / mb_size, luma.height / mb_size};
  for (int ref = 0; ref < references; ++ref) {
    const frmbuf& frame = buffers_[index_[ref]];
    frames.planes[ref] = {frame.y.origin, frame.u.origin, frame.v.origin};
  }
  return frames;
}

status intra_lines::allocate(int mb_cols) {
  width_ = isize{mb_cols} * mb_size;
  VZR_TRY(samples_.allocate_uncleared(lines * line_size()));
  samples_.fill(sample_left_of_picture);
  std::memset(line(picture_top).y - margin, sample_above_picture, line_size());
  return status::ok;
}

status sized_buffers::allocate(frame_size picture, int mode_rows) {
  // Old memory goes before new is requested, and a failure below drops the local object, leaving
  // this one empty.
  release();
  sized_buffers made;
  made.size = picture;
  const usize cols = made.mb_cols = mb_count(picture.width);
  const usize rows = made.mb_rows = mb_count(picture.height);
  VZR_TRY(made.frames.allocate(made.mb_cols, made.mb_rows));
  VZR_TRY(made.lines.allocate(made.mb_cols));
  VZR_TRY(made.modes.allocate(mode_rows * (cols + 1)));
  VZR_TRY(made.segment_map.allocate(cols * rows));
  VZR_TRY(made.above_ctx.allocate(cols));
  *this = std::move(made);
  return status::ok;
}

}  // namespace vzr::vp8
