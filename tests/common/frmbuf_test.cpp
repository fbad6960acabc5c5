/*
 * Checks the aligned memory functions and the frame buffer built of three planes. The tests of
 * borders and of clamped copies share one model, which looks up the nearest sample inside a plane,
 * and a helper that fills frames with repeatable noise. The others cover sizes that would
 * overflow, the geometry handed to the host and the state after a failed allocation.
 */
#include "common/frmbuf.h"

#include <gtest/gtest.h>

#include "support/faults.h"
#include "support/random.h"

namespace vzr::test {
namespace {

u8 nearest(const plane& samples, int x, int y) {
  return *samples.at(clip(x, 0, samples.width - 1), clip(y, 0, samples.height - 1));
}

// The generator starts afresh on each call, so two frames with equal borders hold equal samples.
frmbuf random_frame(int border) {
  frmbuf frame;
  EXPECT_EQ(frame.allocate(48, 32, border), status::ok);
  random_source random;
  for (const plane& samples : {frame.y, frame.u, frame.v}) {
    for (int y = 0; y < samples.height; ++y) {
      std::generate_n(samples.at(0, y), samples.width, [&] { return random.next(); });
    }
  }
  return frame;
}

TEST(memory, blocks_are_aligned_and_sizes_cannot_wrap) {
  for (const u32 size : {0, 1, 100}) {
    void* const block = kcmn_malloc_align32(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<usize>(block) % 32, 0u);
    kcmn_mfree_align32(block);
  }
  // 2^31 - 32 bytes, which must be refused.
  EXPECT_EQ(kcmn_malloc_align32(2147483616), nullptr);
  // (2^61 + 1) * 8 bytes would wrap to 8 in 64 bits.
  EXPECT_EQ(buffer<u64>().allocate((usize{1} << 61) + 1), status::nomem);
  EXPECT_EQ(frmbuf().allocate(65536, 65536), status::nomem);
}

TEST(memory, a_block_copy_walks_upwards_with_a_negative_stride) {
  const u8 src[] = {1, 2, 3, 4, 5, 6};
  std::vector<u8> dst(4);
  // The source starts at its second row and steps back by 3, so 4, 5 come before 1, 2.
  kcmn_blk_mcpy(dst.data(), src + 3, 2, -3, 2, 2);
  EXPECT_EQ(dst, (std::vector<u8>{4, 5, 1, 2}));
}

TEST(frmbuf, expanding_in_bands_fills_the_border_with_the_nearest_sample) {
  for (const int border : {16, 32}) {
    // The second frame stays unexpanded and shows what the first held, so damage to the picture
    // itself is noticed too.
    const frmbuf frame = random_frame(border), original = random_frame(border);
    frame.expand_rows(0, 10);
    frame.expand_rows(10, 32);
    for (int c = 0; c < 3; ++c) {
      const plane& samples = frame[c];
      for (int y = -samples.border; y < samples.height + samples.border; ++y) {
        for (int x = -samples.border; x < samples.width + samples.border; ++x) {
          ASSERT_EQ(*samples.at(x, y), nearest(original[c], x, y)) << c << ": " << x << ", " << y;
        }
      }
    }
  }
}

TEST(frmbuf, a_clamped_copy_serves_any_position) {
  const frmbuf frame = random_frame(0);
  random_source random;
  for (int round = 0; round < 2000; ++round) {
    // Most rounds stay near the plane, where blocks straddle its edges; every eighth may lie up to
    // 2^20 away.
    const int reach = round % 8 ? 50 : 1 << 20;
    const int x = random.between(-reach, reach), y = random.between(-reach, reach);
    const int width = random.between(1, 32), height = random.between(1, 21);
    std::vector<u8> block(usize{1} * width * height);
    copy_block_clamped(block.data(), width, frame.u, x, y, width, height);
    for (int i = 0; i < width * height; ++i) ASSERT_EQ(block[i], nearest(frame.u, x + i % width, y + i / width));
  }
}

TEST(frmbuf, delivers_the_visible_size_and_the_allocated_geometry) {
  const frmbuf frame = random_frame(32);
  kcmn_picture picture;
  // Filling with ones first lets the comparison of whole structures reveal any field left unset.
  std::memset(&picture, 0xFF, sizeof picture);
  frame.deliver(picture, 35, 17);
  // The luma stride is 48 + 2 * 32 = 112, and the chroma one 24 + 2 * 16 = 56. The visible chroma
  // size is rounded down, from 35x17 to 17x8.
  const kcmn_picture expected = {
      {35, 17, 17},       {17, 8, 8}, {112, 56, 56}, {96, 48, 48}, {frame.y.origin, frame.u.origin, frame.v.origin}, {},
      KCMN_FORMAT_YUV420, {}};
  EXPECT_EQ(std::memcmp(&picture, &expected, sizeof picture), 0);
}

TEST(frmbuf, a_failed_allocation_leaves_it_empty) {
  frmbuf frame = random_frame(32);
  // Injected after the frame has memory, so the failure must also clear the earlier planes.
  const faults injected({.failing_allocation = 1});
  EXPECT_EQ(frame.allocate(16, 16), status::nomem);
  EXPECT_TRUE(frame.empty());
  EXPECT_EQ(frame.y.origin, nullptr);
}

}  // namespace
}  // namespace vzr::test
