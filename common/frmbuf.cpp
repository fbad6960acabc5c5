/*
 * Keeps a picture's three planes in one heap block, in the order Y, U, V, with slack before the
 * first and after the last. Allocation lays out the planes and sets their origins; once samples
 * are written, expand_rows replicates the edges into the borders. Vectors that reach further go
 * through copy_block_clamped, which needs no border. Hosts receive pointers into the same block
 * rather than a copy, so a lent picture is valid only while the buffer keeps its memory.
 */
#include "common/frmbuf.h"

#include "common/simd/simd.h"

namespace vzr {
namespace {

using namespace simd;

// Writes exactly Count bytes: one vector for 8 or 16, two for 32.
template <int Count>
VZR_INLINE void repeat_sample(u8* dst, u8 sample) {
  using run = vec<u8, std::min(Count, 16)>;
  const run samples = run::splat(sample);
  for (int x = 0; x < Count; x += run::lanes) samples.store(dst + x);
}

template <int Border>
void expand_sides(u8* row, isize stride, isize width, int rows) {
#pragma GCC unroll 4
  for (int y = 0; y < rows; ++y, row += stride) {
    const u8 left = row[0], right = row[width - 1];
    repeat_sample<Border>(row - Border, left);
    repeat_sample<Border>(row + width, right);
  }
}

// Copies a row, with its side borders, into the `border` rows that follow it in the direction of `step`.
void repeat_row(u8* row, isize length, isize step, int border) {
  for (int y = 1; y <= border; ++y) std::memcpy(row + y * step, row, length);
}

usize allocated_rows(const plane& samples) { return samples.height + usize{2} * samples.border; }
usize allocated_size(const plane& samples) { return allocated_rows(samples) * samples.stride; }

// Planes start on the heap's alignment.
usize footprint(const plane& samples) { return (allocated_size(samples) + heap_alignment - 1) & -heap_alignment; }

// The origin stays null until allocate_uncleared has memory to point it at.
plane geometry(int width, int height, int border) {
  return {nullptr, width + isize{2} * border, width, height, border};
}

}  // namespace

// The side borders must come first: the rows above and below are copied at full stride width,
// which is how the corners get filled. A border of 8 occurs in chroma when luma has 16.
void expand_rows(const plane& samples, int first_row, int end_row) {
  if (first_row >= end_row) return;
  const auto [origin, stride, width, height, border] = samples;
  u8* const row = origin + first_row * stride;
  switch (border) {
    case 8: expand_sides<8>(row, stride, width, end_row - first_row); break;
    case 16: expand_sides<16>(row, stride, width, end_row - first_row); break;
    case 32: expand_sides<32>(row, stride, width, end_row - first_row); break;
    default: return;
  }
  if (first_row == 0) repeat_row(samples.at(-border, 0), width + 2 * border, -stride, border);
  if (end_row == height) repeat_row(samples.at(-border, height - 1), width + 2 * border, stride, border);
}

void copy_block_clamped(u8* dst, isize dst_stride, const plane& src, int x, int y, int width, int height) {
  // Further out every block looks the same.
  x = clip(x, -width, src.width);
  // Clipping also keeps `y + i` small however far the vector points.
  y = clip(y, -height, src.height);
  // A 16-wide block at x = -5 takes 5 copies of the first sample and then 11 samples from column
  // 0. If the plane is narrower than the block, both sides can be padded in one row.
  const int left = std::max(-x, 0);
  const int right = std::max(x + width - src.width, 0);
  const int inside = width - left - right;
  for (int i = 0; i < height; ++i, dst += dst_stride) {
    const u8* const row = src.at(0, clip(y + i, 0, src.height - 1));
    if (left) std::memset(dst, row[0], left);
    if (inside) std::memcpy(dst + left, row + x + left, inside);
    if (right) std::memset(dst + left + inside, row[src.width - 1], right);
  }
}

status frmbuf::allocate(int width, int height, int border, yuv_color color) {
  VZR_TRY(allocate_uncleared(width, height, border));
  fill(color);
  return status::ok;
}

status frmbuf::allocate_uncleared(int width, int height, int border) {
  // Releasing first means the old and new blocks never exist together, and any failure below
  // leaves the buffer empty.
  release();
  if (width < 1 || height < 1) return status::nomem;
  const plane luma = geometry(width, height, border);
  const plane chroma = geometry(width >> 1, height >> 1, border >> 1);
  VZR_TRY(memory_.allocate_uncleared(footprint(luma) + 2 * footprint(chroma) + 2 * slack));

  y = luma;
  u = v = chroma;
  u8* next = memory_.data() + slack;
  for (plane* samples : {&y, &u, &v}) {
    // Skips `border` rows and then `border` samples: with width 64 and border 32 the stride is
    // 128, and the origin lies 32 * 129 = 4128 bytes in.
    samples->origin = next + samples->border * (samples->stride + 1);
    next += footprint(*samples);
  }
  return status::ok;
}

void frmbuf::fill(yuv_color color) {
  if (empty()) return;
  // One boundary is enough because luma comes first: the leading slack gets the luma value, and U,
  // V and the trailing slack get the chroma value.
  const usize luma_end = slack + footprint(y);
  std::memset(memory_.data(), color.luma, luma_end);
  std::memset(memory_.data() + luma_end, color.chroma, memory_.size() - luma_end);
}

void frmbuf::copy_from(const frmbuf& other) {
  assert(memory_.size() == other.memory_.size());
  // memcpy forbids overlap, hence the test for self-copy.
  if (this != &other) std::memcpy(memory_.data(), other.memory_.data(), memory_.size());
}

// Consecutive luma ranges give consecutive chroma ranges: [0, 16) and [16, 32) become [0, 8) and
// [8, 16). An end at the luma height maps to the chroma height, so the bottom borders are filled
// too.
void frmbuf::expand_rows(int first_row, int end_row) const {
  vzr::expand_rows(y, first_row, end_row);
  vzr::expand_rows(u, first_row >> 1, end_row >> 1);
  vzr::expand_rows(v, first_row >> 1, end_row >> 1);
}

void frmbuf::deliver(kcmn_picture& picture, int width, int height) const {
  picture = {};
  lend(picture, width, height);
  // Counts border rows too: a height of 48 with a border of 32 gives 112.
  for (int c = 0; c < 3; ++c) picture.alloc_rows[c] = allocated_rows((*this)[c]);
}

void frmbuf::lend(kcmn_picture& picture, int width, int height) const {
  for (int c = 0; c < 3; ++c) {
    // Cropping only changes the reported size; the stride remains that of the whole buffer.
    const int subsampling = c != 0;
    picture.width[c] = width >> subsampling;
    picture.height[c] = height >> subsampling;
    picture.stride[c] = (*this)[c].stride;
    picture.plane[c] = (*this)[c].origin;
  }
  // An encoder's record isn't cleared beforehand, so the unused fourth plane is reset here.
  picture.width[3] = picture.height[3] = picture.stride[3] = 0;
  picture.plane[3] = nullptr;
  picture.format = KCMN_FORMAT_YUV420;
}

// The views must move together with the memory they point into. No samples are copied, so pointers
// lent earlier follow the block to its new owner.
void frmbuf::swap(frmbuf& other) noexcept {
  std::swap(y, other.y);
  std::swap(u, other.u);
  std::swap(v, other.v);
  std::swap(memory_, other.memory_);
}

}  // namespace vzr
