// What no delivered picture shows.
#include <gtest/gtest.h>

#include "h264/decoder/context.h"
#include "h264/decoder/frontend/marking.h"
#include "h264/decoder/player.h"

namespace vzr::test {
namespace {

using namespace h264;

TEST(h264_concealment, patches_the_buffer_that_the_next_picture_reuses) {
  constexpr u32 mbs = 120, decoded = 110;
  // The picture is one macroblock wide and 120 high, and row i of the damaged picture holds 100 +
  // i, so a sample tells which row it came from. The result holds the Cr samples of rows 0, 10, 11
  // and 110.
  const auto column_after_loss = [](bool conceal, bool with_reference) {
    player p(K264D_MODE_ONE_THREAD, conceal);
    p.start({.cols = 1, .rows = mbs});
    unit_writer whole = slice({.idr = true}), part = slice({.frame_num = 1, .poc = 2});
    for (u32 i = 0; i < mbs; ++i) whole.pcm(50);
    for (u32 i = 0; i < decoded; ++i) part.pcm(100 + i);
    if (with_reference) {
      p.decode(whole);
      // A P slice that skips just the last macroblock. It shares frame_num and count with `part`,
      // so the two form one picture that lacks rows 110 to 118.
      p.decode(slice({.type = 'P', .frame_num = 1, .poc = 2, .first_mb = mbs - 1}).ue(1));
    }
    p.decode(part);
    p.decode(slice({.frame_num = 2, .poc = 4}).pcm(1));
    // The last slice fills row 0 alone with 1, so everything below is what the damaged picture
    // left in the buffer. It is read from the decoder's own state, since this picture is
    // incomplete too.
    const plane& cr = p.handle()->picture.entry->frame.v;
    return values{*cr.at(0, 0), *cr.at(0, 8 * 10), *cr.at(0, 8 * 11), *cr.at(7, 8 * decoded)};
  };
  // Without concealment row 11 keeps its 111 and the lost row stays grey. With it, the patch
  // starts at row 11, well above the loss: it takes the 50 of the reference, or repeats the 110 of
  // row 10 when there is no reference.
  EXPECT_EQ(column_after_loss(false, true), (values{1, 110, 111, 128}));
  EXPECT_EQ(column_after_loss(true, true), (values{1, 110, 50, 50}));
  EXPECT_EQ(column_after_loss(true, false), (values{1, 110, 110, 110}));
}

// The reference to conceal from goes with its sequence, whose buffers a new size frees.
TEST(h264_concealment, forgets_its_source_with_the_sequence) {
  player p(K264D_MODE_ONE_THREAD, true);
  p.start().decode(idr_picture(1));
  p.decode(skipped_picture(1));
  // Covers one of two macroblocks, so this picture is still incomplete when the new sequence
  // arrives.
  p.decode(slice({.type = 'P', .frame_num = 2, .poc = 4}).ue(1));
  p.start({.cols = 1, .rows = 2});
  // Again one macroblock of two. The next slice has another count, so it ends this picture as
  // incomplete at a time when no reference of the new size exists; the 3 is not delivered.
  EXPECT_EQ(p.decode(slice({.idr = true}).pcm(3)), KCMN_NEW_SEQUENCE);
  EXPECT_EQ(p.decode(flat_picture(4, {.idr = true, .poc = 2})), KCMN_OK);
  EXPECT_EQ(p.drain(), (values{1, 1, 4}));
}

TEST(h264_marking, never_keeps_more_references_than_the_sequence_allows) {
  k264d_dpb dpb;
  dpb.limits.references = 3;
  for (int i = 0; i < 40; ++i) {
    ref_pic_marking commands{};
    // Each picture asks to become a long-term reference with an index of its own, so none replaces
    // an earlier one and the limit of 3 alone must make room: 1, 2, 3, then 3 for the rest.
    commands.operations[commands.count++] = {ref_pic_marking::mmco::current_to_long, 0, static_cast<u16>(i)};
    mark_reference(dpb, dpb.take_for_inferred_frame(), commands, 16);
    EXPECT_EQ(std::ranges::count_if(dpb.pictures, &k264d_dpb_pic::is_reference), std::min(i + 1, 3));
  }
  // The argument works as a count and not as the highest index: with 39, indices 0 to 38 remain
  // allowed and the picture at 39 goes.
  update_max_long_term_frame_idx(&dpb, 39);
  EXPECT_EQ(find_long_term(dpb, 39), nullptr);
  k264d_flush_dpb(&dpb);
  EXPECT_TRUE(std::ranges::all_of(dpb.pictures, &k264d_dpb_pic::is_free));
}

// 8.2.2.4, step by step.
std::vector<int> box_out(int cols, int rows, int flag, int size) {
  std::vector<int> map(cols * rows, 1);
  // For 6 by 6, flag 0 starts at (3, 3) and moves left, flag 1 starts at (2, 2) and moves down.
  int x = (cols - flag) / 2, y = (rows - flag) / 2, left = x, right = x, top = y, bottom = y, dx = flag - 1, dy = flag;
  // `size` must not exceed cols * rows: k grows only on cells not yet taken, so a larger size
  // would loop forever.
  for (int k = 0; k < size;) {
    // Takes the cell and adds its old value, 1 when new and 0 when visited before. At a picture
    // edge the clamped side keeps the position on old cells, which must not count.
    k += std::exchange(map[y * cols + x], 0);
    // On reaching a side of the box, the side moves out by one and the direction turns; otherwise
    // the walk goes straight on.
    if (dx == -1 && x == left) {
      x = left = std::max(left - 1, 0), dx = 0, dy = 2 * flag - 1;
    } else if (dx == 1 && x == right) {
      x = right = std::min(right + 1, cols - 1), dx = 0, dy = 1 - 2 * flag;
    } else if (dy == -1 && y == top) {
      y = top = std::max(top - 1, 0), dx = 1 - 2 * flag, dy = 0;
    } else if (dy == 1 && y == bottom) {
      y = bottom = std::min(bottom + 1, rows - 1), dx = 2 * flag - 1, dy = 0;
    } else {
      x += dx, y += dy;
    }
  }
  return map;
}

TEST(h264_slice_groups, box_out_takes_short_cuts_to_the_same_map) {
  // Single cells, single rows and columns, and odd and even sides, where the box meets the picture
  // edge at different times.
  for (const auto& [cols, rows] : {std::pair(1, 1), {1, 9}, {12, 1}, {2, 7}, {11, 3}, {6, 6}, {5, 8}}) {
    slice_group_map map;
    ASSERT_EQ(map.allocate(cols, rows), status::ok);
    for (const bool flag : {false, true}) {
      slice_group_params params{};
      params.count = 2, params.type = slice_group_map_type::box_out, params.change_direction = flag;
      params.change_rate = 1;
      for (int size = 0; size <= cols * rows; ++size) {
        ASSERT_TRUE(map.select(params, flag, size));
        const std::vector<int> expected = box_out(cols, rows, flag, size);
        for (auto at = expected.begin(); at != expected.end(); ++at) {
          // `next` gives the following macroblock of the same group, or the number of macroblocks
          // when there is none, which is what the distance to end() comes to. In the 1 by 1 map
          // next(0) is 1.
          ASSERT_EQ(map.next(at - expected.begin()), std::find(at + 1, expected.end(), *at) - expected.begin());
        }
      }
    }
  }
}

}  // namespace
}  // namespace vzr::test
