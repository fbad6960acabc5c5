// What is the H.263 encoder's own. tests/encoders has what it shares with others.
#include <gtest/gtest.h>

#include "common/base.h"
#include "support/dct_encoders.h"

namespace vzr::test {
namespace {

using encoder = driven_encoder<h263_api>;

// The five bits after each byte-aligned start code.
std::vector<int> group_numbers(const std::vector<u8>& picture) {
  std::vector<int> numbers;
  for (usize i = 0; i + 2 < picture.size(); ++i) {
    // A start code is 16 zero bits and a one, hence the test for 0x80. The bytes 00 00 8C give
    // 0x8C >> 2 & 31 = 3. The start code of the picture itself has five zeros there and counts as
    // group 0.
    if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] >= 0x80) numbers.push_back(picture[i + 2] >> 2 & 31);
  }
  return numbers;
}

// The picture start code takes 22 bits, so the eight bits of the time begin with the last two of
// byte 2. The bytes 80 1A give 0x801A >> 2 & 255 = 6.
int temporal_reference(const std::vector<u8>& picture) { return (picture[2] << 8 | picture[3]) >> 2 & 255; }

struct layout {
  int width, height, mode, gob_interval, slice_bytes;

  k263e_param param(int qp) const {
    k263e_param chosen = plain_param<h263_api>(width, height, qp);
    chosen.mode = mode;
    chosen.gob_interval = gob_interval;
    chosen.slice_bytes = slice_bytes;
    return chosen;
  }
};

TEST(h263_encoder, every_layout_decodes_exactly_at_every_quantiser) {
  // The fields are width, height, mode, gob_interval and slice_bytes. The sizes go from a single
  // macroblock to the greatest width, and the heights 416 and 816 have two and four macroblock
  // rows to a GOB.
  constexpr layout layouts[] = {{128, 96, 3, 0, 0}, {128, 96, 0, 1, 0}, {80, 64, 0, 2, 0},  {80, 64, 3, 1, 0},
                                {80, 64, 3, 1, 60}, {80, 64, 3, 0, 1},  {16, 16, 0, 0, 0},  {16, 48, 3, 0, 9},
                                {32, 416, 0, 1, 0}, {16, 816, 3, 3, 0}, {2048, 16, 3, 0, 0}};
  for (const layout& one : layouts) {
    for (int qp = 1; qp <= 31; ++qp) {
      encoder coder(one.param(qp));
      ASSERT_EQ(coder.encode_footage(3), KCMN_OK);
      ASSERT_TRUE(coder.decodes_to_reconstruction()) << "layout " << &one - layouts << ", quantiser " << qp;
    }
  }
}

// With more than 1584 macroblocks, a slice header has one more bit.
TEST(h263_encoder, large_pictures_of_many_slices_decode_exactly) {
  // 704x576 has 44 * 36 = 1584 macroblocks, the last count with the shorter field, and 1280x720
  // has 80 * 45 = 3600.
  for (const layout& one : {layout{704, 576, 3, 0, 50}, {1280, 720, 3, 0, 50}}) {
    encoder coder(one.param(2));
    ASSERT_EQ(coder.encode_footage(2), KCMN_OK);
    // Only the number of start codes matters here. In a slice header the five bits after them are
    // no group number.
    EXPECT_GT(group_numbers(coder.frames[1]).size(), 256u);
    EXPECT_TRUE(coder.decodes_to_reconstruction());
  }
}

TEST(h263_encoder, gob_headers_count_gobs_not_rows) {
  // The interval is given in macroblock rows and rounded up to whole GOBs. Up to 400 lines a GOB
  // is one row, so 7 stays 7. At 416 lines it is two rows and 7 becomes 4 GOBs; at 1152 it is four
  // rows and 17 becomes 5. With 64 lines there are four rows, and an interval of 5 leaves only the
  // picture header.
  const std::pair<layout, std::vector<int>> cases[] = {
      {{16, 400, 0, 7, 0}, {0, 7, 14, 21}},
      {{16, 416, 0, 7, 0}, {0, 4, 8, 12}},
      {{16, 1152, 0, 17, 0}, {0, 5, 10, 15}},
      {{16, 64, 0, 5, 0}, {0}},
  };
  for (const auto& [one, numbers] : cases) {
    encoder coder(one.param(8));
    ASSERT_EQ(coder.encode_next(), KCMN_OK);
    EXPECT_EQ(group_numbers(coder.frames[0]), numbers);
  }
}

// Pins every decision, on both architectures.
TEST(h263_encoder, coded_bytes_are_the_known_ones) {
  const struct {
    layout shape;
    int qp, bit_rate;
    u64 digest;
  } cases[] = {
      {{176, 144, 0, 0, 0}, 5, 0, 0x0BDC9699AC025BD7},       {{176, 144, 3, 2, 0}, 2, 0, 0x9AE93ED53D08D6AA},
      {{160, 112, 3, 0, 200}, 14, 0, 0x2484AB2ED0CED292},    {{176, 144, 0, 0, 0}, 10, 1200000, 0x7C7937622B3CC337},
      {{176, 144, 3, 0, 0}, 10, 400000, 0xDBCE475F267A9CD1},
  };
  for (const auto& one : cases) {
    encoder coder(pinned_param<h263_api>(one.shape.param(one.qp), one.bit_rate));
    ASSERT_EQ(coder.encode_footage(40), KCMN_OK) << "case " << &one - cases;
    // The digest shows that something has changed, not whether the stream still decodes; the tests
    // of the layouts above answer that.
    EXPECT_EQ(coder.digest(), one.digest) << "case " << &one - cases;
  }
}

TEST(h263_encoder, refuses_sizes_and_modes_that_it_cannot_signal) {
  // One case for each limit: a width above 2048, a height above 1152, a width that is no multiple
  // of 16, and an unsupported mode.
  for (const layout& one : {layout{2064, 16, 0, 0, 0}, {16, 1168, 3, 0, 0}, {24, 16, 0, 0, 0}, {16, 16, 1, 0, 0}}) {
    EXPECT_EQ(encoder(one.param(8)).created, KCMN_ERR_PARAM);
  }
}

TEST(h263_encoder, time_passes_with_frames_that_are_left_out) {
  k263e_param param = plain_param<h263_api>(16, 16, 8);
  param.frame_rate = 10;
  encoder coder(param);
  // The second field leaves a picture out, and the last sets the rate that holds until the next
  // picture. In units of about 1/30 second, 10 frames a second are 3 units, so the third picture
  // is at 6 although the second was dropped. A rate of 15 adds 2 units and gives 8; a rate of 60
  // adds half a unit, which still reads as 8.
  const k263e_ctrl controls[] = {{}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 15}, {0, 0, 0, 0, 60}, {}};
  std::vector<int> times;
  for (const k263e_ctrl& control : controls) {
    ASSERT_EQ(coder.encode_next(control), KCMN_OK);
    times.push_back(coder.last().coded ? temporal_reference(coder.frames.back()) : -1);
  }
  EXPECT_EQ(times, (std::vector{0, -1, 6, 8, 8}));
}

TEST(h263_encoder, rate_control_drops_a_still_picture) {
  k263e_param param = plain_param<h263_api>(64, 48, 8);
  param.bit_rate = 500000;
  param.frame_skipping = 1;
  encoder coder(param);
  host::packed_picture still(64, 48);
  std::ranges::fill(still.samples(), 77);
  ASSERT_EQ(coder.encode(still.view()), KCMN_OK);
  // Kept as an address: a picture that is left out must not move the reconstruction to another
  // buffer, since the next picture is predicted from it.
  const u8* const reference = coder.last().recon.plane[0];
  ASSERT_EQ(coder.encode(still.view(), {}, 0), KCMN_OK);
  EXPECT_EQ(coder.last().type, K263_PICTURE_LEFT_OUT);
  // Both counts are unsigned, so a sum of zero means that each is zero.
  EXPECT_EQ(coder.last().coded + coder.last().bytes, 0u);
  EXPECT_EQ(coder.last().recon.plane[0], reference);
}

TEST(h263_encoder, a_forced_intra_picture_does_not_starve_the_rest_of_its_group) {
  k263e_param param = plain_param<h263_api>(64, 48, 8);
  param.bit_rate = 1000000;
  param.intra_period = 15;
  encoder coder(param);
  for (u32 frame = 0; frame < 15; ++frame) {
    // The eighth picture is forced to be intra in the middle of a period of 15. 31 is the coarsest
    // quantiser, and reaching it would mean that the bits for the remaining pictures had run out.
    ASSERT_EQ(coder.encode_next({frame == 7, 0, 0, 0, 0}), KCMN_OK);
    EXPECT_LT(coder.last().qp, 31u) << frame;
  }
}

TEST(h263_encoder, foreign_chroma_planes_serve_one_call_only) {
  k263e_param param = plain_param<h263_api>(32, 32, 8);
  encoder plain(param);
  param.input_buffers = 1;
  encoder lending(param);
  // Taken before either encoder codes anything. It has to be the picture that plain.encode_next()
  // codes below, or the two streams could not match.
  host::packed_picture samples = plain.next_picture();
  kcmn_picture lent = {}, lent_again = {}, mixed = samples.view();
  ASSERT_EQ(k263e_get_inbuf(lending.handle(), 0, &lent), KCMN_OK);
  kcmn_blk_mcpy(lent.plane[0], mixed.plane[0], 32, 32, 32, 32);
  // Luma now lies in the encoder's own buffer, while both chroma planes still belong to the
  // caller.
  mixed.plane[0] = lent.plane[0];

  ASSERT_EQ(lending.encode(mixed), KCMN_OK);
  ASSERT_EQ(plain.encode_next(), KCMN_OK);
  EXPECT_EQ(lending.frames, plain.frames);
  ASSERT_EQ(k263e_get_inbuf(lending.handle(), 0, &lent_again), KCMN_OK);
  // The caller's chroma planes must not stay in the encoder's buffer description, or later input
  // would go to memory that the caller may have freed.
  EXPECT_EQ(lent_again.plane[1], lent.plane[1]);
}

TEST(h263_encoder, building_blocks) {
  u8 bytes[3];
  k263e_bs bs;
  k263e_bs_init(&bs, bytes);
  EXPECT_EQ(k263e_vlc_cbpcm_intra(&bs, 1, 4), 6);  // 000001
  EXPECT_EQ(k263e_vlc_cbpcm_inter(&bs, 2, 2), 7);  // 0000100
  EXPECT_EQ(k263e_vlc_cbpy(&bs, 0, 0), 2);         // 11
  EXPECT_EQ(k263e_vlc_cbpy(&bs, 0, 3), 4);         // 0011
  // No code exists for this pair, so the result is 0 and no bits are written.
  EXPECT_EQ(k263e_vlc_cbpcm_intra(&bs, 0, 0), 0);
  // The codes take 6 + 7 + 2 + 4 = 19 bits, and the 5 zeros complete the third byte, the last one
  // of the array.
  k263e_bs_write(&bs, 0, bs.free_bits);
  EXPECT_EQ(std::vector(bytes, bytes + bs.bytes), (std::vector<u8>{0x04, 0x26, 0x60}));

  // Macroblock 2 of two columns, each of whose vectors is (4 * macroblock + block, -1).
  i16 vectors[32], predictor[2];
  // Sixteen vectors as x, y pairs, four to a macroblock. Those of macroblock 2 therefore have x
  // from 8 to 11.
  for (int i = 0; i < 32; ++i) vectors[i] = static_cast<i16>(i % 2 ? -1 : i / 2);
  k263e_mvp_pos positions[4][3];
  // Macroblock 2 starts the second row, so it has neighbours above but none on its left. Block 2
  // takes the median of 0, 8 and 9, which is 8; block 3 that of 10, 9 and 8, which is 9.
  k263e_get_mb_mvp_pos(positions, 2, 2, K263E_HAS_ABOVE);
  std::vector<int> predicted;
  for (const k263e_mvp_pos* candidates : positions) {
    k263e_get_mvp_blk(predictor, vectors, candidates);
    predicted.insert(predicted.end(), predictor, predictor + 2);
  }
  EXPECT_EQ(predicted, (std::vector{2, -1, 3, -1, 8, -1, 9, -1}));
}

// "0101 1": bytes, the last completed with zeros.
std::vector<u8> bytes_of(std::string_view bits) {
  std::vector<u8> bytes;
  int count = 0;
  for (const char bit : bits) {
    if (bit == ' ') continue;
    if (count++ % 8 == 0) bytes.push_back(0);
    // The count has already moved on, hence the - 1. Bits go in from the top, so "0101 1" becomes
    // 0x58.
    bytes.back() |= (bit == '1') << (7 - (count - 1) % 8);
  }
  return bytes;
}

TEST(h263_encoder, writer_building_blocks) {
  u8 bytes[32];
  k263e_bs bs;
  k263e_bs_init(&bs, bytes);
  // The size in bytes counts completed bytes only: 4 bits are 0 bytes, and 37 bits are 4.
  const auto size = [&] { return std::pair(k263e_bs_get_bs_size_in_byte(&bs), k263e_bs_get_bs_size_in_bit(&bs)); };
  EXPECT_EQ(size(), std::pair(0u, u64{0}));
  // Only the lowest bit of the value is written, so 3 gives a single 1.
  EXPECT_EQ(k263e_bs_write1(&bs, 3), 1);
  EXPECT_EQ(k263e_bs_write(&bs, 5, 3), 3);
  EXPECT_EQ(size(), std::pair(0u, u64{4}));
  // Four zeros first complete the open byte, for the start code must be aligned. Then follow 17
  // bits of start code and fields of 5, 2 and 5 bits: 4 + 4 + 29 = 37.
  k263e_vlc_gobh(&bs, 3, 2, 9);
  EXPECT_EQ(size(), std::pair(4u, u64{37}));

  // Table codes, escapes, and what no code exists for.
  const std::tuple<int, u32, u32, int> coefficients[] = {
      {-1, 0, 0, 3},  {1, 0, 1, 5},  {5, 1, 0, 12},  {7, 1, 0, 22},
      {1, 41, 1, 22}, {0, 0, 0, -1}, {1, 64, 0, -1}, {1, 0, 2, -1},
  };
  // An escape takes 7 + 1 + 6 + 8 = 22 bits, so a run of 64 does not fit its six bits. The three
  // refused cases return -1 and must leave no bits behind, which the comparison at the end shows.
  for (const auto& [level, run, last, written] : coefficients) {
    EXPECT_EQ(k263e_vlc_coeff(&bs, level, run, last, 0), written) << level << ' ' << run << ' ' << last;
  }
  testing::internal::CaptureStdout();
  // Levels out of range are written as 127 or -127, and -128 also becomes -127, as that code is
  // forbidden. The messages go to standard output, so they are captured and compared as well.
  EXPECT_EQ(vlc_escape_code(&bs, 200, 0, 0, 0), 22);
  EXPECT_EQ(vlc_escape_code(&bs, -128, 2, 1, 0), 22);
  EXPECT_EQ(vlc_escape_code(&bs, -200, 3, 0, 0), 22);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "level overflow \nforbidden -128 ");
  k263e_bs_write(&bs, 1, 2);
  k263e_vlc_align_data(&bs);
  // The second call finds the writer aligned and must add nothing; both sizes then stand for the
  // same 22 bytes.
  k263e_vlc_align_data(&bs);
  EXPECT_EQ(size().second, 8 * u64{size().first});

  EXPECT_EQ(std::vector(bytes, bytes + bs.bytes), bytes_of("1 101 0000  0000 0000 0000 0000 1 00011 10 01001"
                                                           "  10 1  0111 0  0000 0100 001 0"
                                                           "  0000011 0 000001 00000111  0000011 1 101001 00000001"
                                                           "  0000011 0 000000 01111111  0000011 1 000010 10000001"
                                                           "  0000011 0 000011 10000001  01 000 0000"));
}

}  // namespace
}  // namespace vzr::test
