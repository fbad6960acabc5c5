// Which pictures come out, and when.
#include <gtest/gtest.h>

#include "h264/decoder/player.h"
#include "support/streams.h"

namespace vzr::test {
namespace {

// Decodes short runs of flat pictures and checks which come out, in what order and after how many
// calls. The samples of a picture equal its count in most runs, so the list in player::shown reads
// as the output order. Every test runs once with one thread and once with four; with threads a
// picture comes out one call later, which the expectations allow for through threaded(). Calls to
// drain() then fetch what still waits and return the complete list, so the final order can be
// compared in both modes.
class h264_output : public testing::TestWithParam<u32> {
 protected:
  static bool threaded() { return GetParam() != K264D_MODE_ONE_THREAD; }

  // Intra pictures with these counts, which are also their samples. The first is an IDR picture.
  void play(std::initializer_list<u8> counts) {
    for (u32 i = 0; const u8 count : counts) {
      // Not an exact match, because the IDR picture that opens a sequence returns
      // KCMN_NEW_SEQUENCE, which is not an error.
      EXPECT_GE(p.decode(flat_picture(count, {.idr = i == 0, .frame_num = i, .poc = count})), KCMN_OK);
      ++i;
    }
  }

  player p{GetParam()};
};

TEST_P(h264_output, has_a_short_delay) {
  // The second number is how many pictures wait with one thread. Profile 66 has no delay even if
  // the set declares reordering; profile 77 waits for 2 without a declared buffer, and otherwise
  // the declared values decide.
  const std::pair<sps_fields, usize> cases[] = {
      {{.profile = 66}, 0},
      {{.profile = 66, .buffer_size = 4, .reorder_frames = 3}, 0},
      {{.profile = 77}, 2},
      {{.profile = 77, .references = 1, .buffer_size = 1}, 0},
      {{.profile = 77, .buffer_size = 2}, 1},
      {{.profile = 77, .buffer_size = 4, .reorder_frames = 4}, 4},
  };
  for (const auto& [fields, delay] : cases) {
    p = player(GetParam());
    p.start(fields);
    play({0, 2, 4, 6, 8, 10});
    // For profile 77 without a declared buffer: 6 - 2 = 4 pictures with one thread, 6 - 2 - 1 = 3
    // with four.
    EXPECT_EQ(p.shown.size(), 6 - delay - threaded());
    EXPECT_EQ(p.drain(), (values{0, 2, 4, 6, 8, 10}));
  }
}

TEST_P(h264_output, learns_of_deep_reordering) {
  p.start();
  play({0, 8, 4, 16, 12, 10});
  play({1, 9, 5});
  // At first nothing waits, so 8 is out before 4 arrives. The lower count shows the decoder that
  // it must wait, and 16, 12, 10 come out sorted. The next IDR picture does not undo this: 9 and 5
  // are sorted too.
  EXPECT_EQ(p.drain(), (values{0, 8, 4, 10, 12, 16, 1, 5, 9}));
}

TEST_P(h264_output, keeps_waiting_pictures_over_a_new_sequence) {
  p.start({.profile = 77});
  play({10, 14, 12});
  p.start({.profile = 77, .cols = 1});
  EXPECT_EQ(p.decode(slice({.idr = true}).pcm(3)), KCMN_NEW_SEQUENCE);
  // The new sequence is 16 samples wide, but the picture that comes out belongs to the old one,
  // and both records must give its 32.
  EXPECT_EQ(std::tuple(p.stat.picture_out, p.stat.width, p.picture.width[0]), std::tuple(1u, 32u, 32u));
  EXPECT_EQ(p.drain(), (values{10, 12, 14, 3}));
}

TEST_P(h264_output, discards_when_told_to) {
  p.start({.profile = 77});
  play({10, 12, 14});
  p.decode(flat_picture(1, {.idr = true, .discards_earlier = true}));
  // 10 had left the queue before the IDR picture; 12 and 14 were still waiting and are dropped.
  EXPECT_EQ(p.drain(), (values{10, 1}));
  // The fourth picture has number 0: the counter starts again at the IDR picture.
  EXPECT_EQ(p.stat.counter, 0u);
}

TEST_P(h264_output, starts_afresh_after_a_flush) {
  p.start();
  play({10, 12});
  // One macroblock of two, so the flush meets an incomplete picture as well as finished ones.
  p.decode(slice({.frame_num = 2, .poc = 14}).pcm(14));
  EXPECT_EQ(k264d_dpb_flush(p.handle(), nullptr, nullptr), KCMN_OK);
  p.shown.clear();

  // Without a reference a block is grey, and the picture says so once for its two blocks. The lower count must not pass
  // for deep reordering.
  testing::internal::CaptureStdout();
  p.decode(skipped_picture(1));
  p.decode(flat_picture(4, {.frame_num = 2, .poc = 4}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unexpected reference picture\n");
  EXPECT_EQ(p.shown.size(), 2u - threaded());
  EXPECT_EQ(p.drain(), (values{128, 4}));
}

TEST_P(h264_output, fills_a_permitted_gap_with_grey) {
  p.start({.gaps_allowed = true});
  p.decode(idr_picture(7));
  p.decode(skipped_picture(1));
  // The missing frames 2 to 8 are filled in grey. With two references they push out the picture of
  // 7s, so frame 9 copies grey, and frame 10 copies frame 9.
  p.decode(skipped_picture(9));
  p.decode(skipped_picture(10));
  EXPECT_EQ(p.drain(), (values{7, 7, 128, 128}));
}

TEST_P(h264_output, drops_an_incomplete_picture) {
  p.start().decode(idr_picture(1));
  const unit_writer half = slice({.frame_num = 1, .poc = 2}).pcm(2);
  EXPECT_EQ(p.decode(half), KCMN_OK);
  // Macroblock 0 of this picture is already decoded, so the repeat is an error and not a new
  // picture.
  EXPECT_EQ(p.decode(half), KCMN_ERR_BITSTREAM);

  // The same frame_num with another count is another picture, and does not complete the first.
  EXPECT_EQ(p.decode(slice({.frame_num = 1, .poc = 4, .first_mb = 1}).pcm(3)), KCMN_OK);
  EXPECT_EQ(p.decode(flat_picture(4, {.frame_num = 1, .poc = 6})), KCMN_OK);
  EXPECT_EQ(p.drain(), (values{1, 4}));
  // Dropped pictures are counted too: 0 for the IDR picture, 1 and 2 for the two halves, 3 for the
  // last.
  EXPECT_EQ(p.stat.counter, 3u);
}

TEST_P(h264_output, with_threads_shows_no_picture_completed_between_a_loss_and_an_i_picture) {
  // I_PCM macroblocks in a P slice, with the frame number in every sample.
  const auto p_slice = [](u8 frame_num, u32 first_mb, int count) {
    unit_writer unit = slice({.type = 'P', .frame_num = frame_num, .poc = 2u * frame_num, .first_mb = first_mb});
    while (count--) {
      // No skipped macroblocks, then mb_type 30: in a P slice the intra types come after 5 inter
      // types, so I_PCM is 25 + 5.
      unit.ue(0).ue(30).align();
      for (int i = 0; i < 384; ++i) unit.put(frame_num, 8);
    }
    return unit;
  };
  p.start();
  play({0, 2});
  // The run above ended at frame_num 1, so starting at 3 means that frame 2 was lost, and this
  // sequence does not permit gaps.
  for (const u8 frame_num : {3, 4}) EXPECT_EQ(p.decode(p_slice(frame_num, 0, 2)), KCMN_OK);
  // An I slice does not end the loss where the picture has a P slice too.
  EXPECT_EQ(p.decode(slice({.frame_num = 5, .poc = 10}).pcm(5)), KCMN_OK);
  EXPECT_EQ(p.decode(p_slice(5, 1, 1)), KCMN_OK);
  p.decode(flat_picture(12, {.frame_num = 6, .poc = 12}));
  EXPECT_EQ(p.drain(), threaded() ? (values{0, 2, 12}) : (values{0, 2, 3, 4, 5, 12}));
}

TEST_P(h264_output, with_threads_answers_a_failed_picture_one_picture_later) {
  // Vertical prediction in the top row, and a B slice without references.
  const std::pair<unit_writer, i32> cases[] = {
      {slice({.frame_num = 1}).ue(1).ue(0).se(0).put("1").pcm(5), KCMN_ERR_BITSTREAM},
      {slice({.type = 'B', .frame_num = 1}).ue(2), KCMN_ERR_STATE},
  };
  for (const auto& [unit, status] : cases) {
    p = player(GetParam());
    // With threads the broken macroblock is found after the call has returned, so this call
    // reports the new sequence and the next one the failure. The missing reference is reported at
    // once, and again by the next call.
    EXPECT_EQ(p.start().decode(unit), threaded() && status != KCMN_ERR_STATE ? KCMN_NEW_SEQUENCE : status);
    EXPECT_EQ(p.decode(idr_picture(2)), threaded() ? status : KCMN_OK);
    EXPECT_EQ(p.drain(), values{2});
  }
}

TEST_P(h264_output, is_exact_again_from_the_idr_picture_after_any_lost_unit) {
  const test_stream stream("h264/04_p_references_slices_crop.264");
  const std::span<const host::bytes> units = stream.coded.units;
  for (usize lost = 0; lost < units.size(); ++lost) {
    decode_result with_concealment, without;
    for (decode_result* result : {&with_concealment, &without}) {
      const auto decoder =
          stream.create_decoder({.threads = threaded() ? 4 : 1, .conceal = result == &with_concealment}, *result);
      // All units but one, then the whole stream again: the second pass begins with an IDR picture
      // and must not suffer from the first.
      for (const auto part : {units.first(lost), units.subspan(lost + 1), units}) feed(*decoder, part, *result);
      drain(*decoder, *result);
    }
    EXPECT_EQ(with_concealment.pictures, without.pictures);
    // The comparison below walks back through as many pictures as are expected, so there must be
    // at least that many.
    ASSERT_GE(without.pictures.size(), stream.expected.size());
    // Compared from the end, since the number of pictures from the damaged first pass depends on
    // which unit was lost.
    EXPECT_TRUE(std::equal(stream.expected.rbegin(), stream.expected.rend(), without.pictures.rbegin())) << lost;
  }
}

INSTANTIATE_TEST_SUITE_P(, h264_output, testing::Values(K264D_MODE_ONE_THREAD, K264D_MODE_FOUR_THREADS));

}  // namespace
}  // namespace vzr::test
