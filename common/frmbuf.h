// The frame buffer of every family: three planes of 4:2:0, each with a border that motion vectors may point into.
#pragma once

#include "common/memory.h"

namespace vzr {

// A view of samples that someone else owns.
struct plane {
  u8* origin = nullptr;  // the sample at (0, 0)
  isize stride = 0;
  int width = 0;
  int height = 0;
  int border = 0;  // samples on every side: 0, 8, 16 or 32

  u8* at(int x, int y) const { return origin + y * stride + x; }

  // True when the block lies within the plane and its border.
  bool holds(int x, int y, int block_width, int block_height) const {
    return x >= -border && y >= -border && x + block_width <= width + border && y + block_height <= height + border;
  }
};

// Replicates the edge samples of rows [first_row, end_row) into the border beside them, and into the border above or
// below when the range holds the first or the last row.
void expand_rows(const plane& samples, int first_row, int end_row);

// Copies the block at (x, y) as if the plane's edge samples went on for ever: for vectors that point beyond the border.
// It reads no border sample.
void copy_block_clamped(u8* dst, isize dst_stride, const plane& src, int x, int y, int width, int height);

struct yuv_color {
  u8 luma;
  u8 chroma;
};
inline constexpr yuv_color mid_grey{128, 128};
inline constexpr yuv_color black{0, 128};

class frmbuf {
 public:
  static constexpr int default_border = 32;

  // A vector load may overshoot the first or last sample of the buffer by this many bytes.
  static constexpr usize slack = 64;

  plane y, u, v;

  frmbuf() = default;
  frmbuf(frmbuf&& other) noexcept { swap(other); }
  frmbuf& operator=(frmbuf&& other) noexcept {
    frmbuf(std::move(other)).swap(*this);
    return *this;
  }

  // Replaces the buffer by one filled with `color`, so that no picture ever shows the heap. The size is the coded one;
  // the luma `border` is 0, 16 or 32, and a stride is the width and two borders. A failure leaves the buffer empty.
  status allocate(int width, int height, int border = default_border, yuv_color color = mid_grey);
  // For a buffer that may never be needed: it costs no memory until its owner fills it.
  status allocate_uncleared(int width, int height, int border = default_border);
  void release() { *this = frmbuf(); }
  bool empty() const { return memory_.empty(); }

  // 0 is Y, 1 is U, 2 is V.
  const plane& operator[](int component) const { return component == 0 ? y : component == 1 ? u : v; }

  // Borders included. The two buffers of a copy have the same geometry.
  void fill(yuv_color color);
  void copy_from(const frmbuf& other);

  // Border replication of the whole picture, or of luma rows [first_row, end_row) and their chroma rows.
  void expand() const { expand_rows(0, y.height); }
  void expand_rows(int first_row, int end_row) const;

  // Lends the top-left width x height samples as a decoder does: clears the record and fills all of it.
  void deliver(kcmn_picture& picture, int width, int height) const;

  // Lends them as an encoder does: `alloc_rows` and the reserved bytes stay as they are.
  void lend(kcmn_picture& picture, int width, int height) const;

  void swap(frmbuf& other) noexcept;

 private:
  buffer<u8> memory_;
};

}  // namespace vzr
