// The memory whose size follows the picture's.
#pragma once

#include "common/frmbuf.h"
#include "vp8/decoder/frames.h"
#include "vp8/decoder/residual.h"

namespace vzr::vp8 {

// The three references, and the frame being decoded.
class frame_store {
 public:
  status allocate(int mb_cols, int mb_rows);

  // Makes the first buffer that no reference holds the new frame, which stands at reference::intra.
  void take_new_frame();
  void update_references(const reference_header& refs);

  const frmbuf& operator[](reference ref) const { return buffers_[index_[to_int(ref)]]; }
  const frmbuf& new_frame() const { return (*this)[reference::intra]; }
  frame_set view() const;

 private:
  frmbuf buffers_[references];
  int index_[references] = {0, 1, 2, 3};
};

// The last line of each row of macroblocks as it was before the loop filter: what intra prediction sees above it.
class intra_lines {
 public:
  status allocate(int mb_cols);

  // The corner lies before each line, and four more luma samples after it.
  frame_planes above(int row) { return line(row == 0 ? picture_top : (row - 1) % 2); }
  frame_planes below(int row) { return line(row % 2); }

 private:
  // Two lines can take turns, because no row overtakes the one above it.
  static constexpr int picture_top = 2, lines = 3;
  static constexpr isize margin = 32;

  frame_planes line(int index) {
    u8* const y = samples_.data() + index * line_size() + margin;
    return {y, y + width_ + margin, y + width_ * 3 / 2 + 2 * margin};
  }
  isize line_size() const { return 2 * width_ + 3 * margin; }

  buffer<u8> samples_;
  isize width_ = 0;
};

// What intra prediction finds beyond the picture (RFC 6386 section 12.2).
inline constexpr u8 sample_above_picture = 127;
inline constexpr u8 sample_left_of_picture = 129;

struct sized_buffers {
  frame_size size;  // zero while there are none
  int mb_cols = 0;
  int mb_rows = 0;

  frame_store frames;
  intra_lines lines;
  buffer<mode_info> modes;  // a ring of rows, each after one zero record
  buffer<u8> segment_map;
  buffer<token_context> above_ctx;

  // A failure leaves nothing.
  status allocate(frame_size picture, int mode_rows);
  void release() { *this = {}; }
  bool empty() const { return mb_cols == 0; }

  mode_info* mode_row(int slot) { return &modes[usize{1} + slot * (mb_cols + 1)]; }
};

}  // namespace vzr::vp8
