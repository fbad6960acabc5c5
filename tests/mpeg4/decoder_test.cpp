// What a host sees of the MPEG-4 decoder beyond the pictures of valid streams: statuses, records, order, concealment.
#include <gtest/gtest.h>

#include "host/decoder.h"
#include "unit_writer.h"
#include "vazurizor/mpeg4.h"

namespace vzr::mpeg4 {
namespace {

constexpr vop_type i_vop = vop_type::intra, p_vop = vop_type::predicted, b_vop = vop_type::bidirectional;

// The chained calls return a reference to this temporary, so a unit that outlives the statement
// must be copied into a unit_writer.
unit_writer unit() { return {}; }

// Owns one decoder and keeps the picture and record of its last call, which the next call
// overwrites. Both are public so that a test can inspect them or fill them beforehand.
class player {
 public:
  explicit player(bool conceal = false) {
    kmp4v_init();
    const kmp4vd_create_params params = {conceal, 0};
    handle_.reset(kmp4vd_create(&params, nullptr));
  }
  // Delegates first, so the decoder exists before the layer is sent. Afterwards `stat` describes
  // that layer's unit.
  explicit player(const layer_options& layer, bool conceal = false) : player(conceal) {
    EXPECT_EQ(decode(unit().vol(layer)), KCMN_NEW_SEQUENCE);
  }

  kmp4vd_ctx* handle() const { return handle_.get(); }

  int decode(const unit_writer& written) { return decode(host::input_of(written.bytes())); }
  int decode(const kcmn_dec_input& input) { return kmp4vd_decode(handle(), &input, &picture, &stat); }
  int drain() { return decode({nullptr, 0, KMP4VD_DRAIN, 0}); }

  // The first luma sample of a macroblock of the picture that the last call delivered; -1 without one.
  int luma(int address = 0) const {
    if (!stat.picture_out) return -1;
    const int mb_cols = mb_count(picture.width[0]);
    return picture.plane[0][16 * (address / mb_cols * picture.stride[0] + address % mb_cols)];
  }

  // Of a unit that must succeed.
  int shows(const unit_writer& written) {
    // Not an equality, so a status above KCMN_OK passes too.
    EXPECT_GE(decode(written), KCMN_OK);
    return luma();
  }

  kcmn_picture picture{};
  kcmn_dec_stat stat{};

 private:
  host::unique_handle<kmp4vd_ctx, kmp4vd_delete> handle_;
};

// ---- Calls and records ----

TEST(decoder, checks_its_arguments_in_order) {
  player host;
  int32_t status = 0;
  const kmp4vd_create_params other_platform = {0, 1};
  EXPECT_EQ(kmp4vd_create(&other_platform, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_UNSUPPORTED);

  const u8 byte = 0;
  const kcmn_dec_input input = {&byte, 0, 1, 0};
  EXPECT_EQ(kmp4vd_decode(nullptr, &input, &host.picture, &host.stat), KCMN_ERR_PARAM);
  EXPECT_EQ(kmp4vd_decode(host.handle(), &input, nullptr, nullptr), KCMN_ERR_PARAM);
  // With a valid handle and picture, a missing input is a matter of state, not of parameters.
  EXPECT_EQ(kmp4vd_decode(host.handle(), nullptr, &host.picture, nullptr), KCMN_ERR_STATE);
  // Set beforehand to show that even a refused call resets the record.
  host.stat.aux1 = 1;
  EXPECT_EQ(host.decode({&byte, 0, 0, 0}), KCMN_ERR_PARAM);
  EXPECT_EQ(host.stat.aux1, 0u);

  // The same input fails on state while the platform is down and on its bits once it is up again,
  // so the state is checked before any parsing.
  kmp4vd_platform_deinit(host.handle());
  EXPECT_EQ(host.decode(input), KCMN_ERR_STATE);
  EXPECT_EQ(kmp4vd_platform_init(host.handle(), nullptr), KCMN_OK);
  EXPECT_EQ(host.decode(input), KCMN_ERR_BITSTREAM);
}

TEST(decoder, takes_short_headers_after_start_codes_only_when_configured) {
  player host({.mb_cols = 8, .mb_rows = 6, .partitioned = true});
  const unit_writer picture = unit().flat_short_header_picture(1, 48, 70);
  EXPECT_EQ(host.decode(picture), KCMN_ERR_BITSTREAM);

  // Three refusals come first: an unknown key, the value 2, and a wrong size with a valid value.
  // Only then is the setting made.
  int32_t value = 2, size = 4, wrong_size = 8;
  EXPECT_EQ(kmp4vd_config(host.handle(), 7, &value, &size), KCMN_ERR_INVALID);
  EXPECT_EQ(kmp4vd_config(host.handle(), 100, &value, &size), KCMN_ERR_PARAM);
  value = 1;
  EXPECT_EQ(kmp4vd_config(host.handle(), 100, &value, &wrong_size), KCMN_ERR_PARAM);
  EXPECT_EQ(kmp4vd_config(host.handle(), 100, &value, &size), KCMN_OK);
  // Cleared so that the 1 found below must have been written by the call with key 500.
  value = 0;
  EXPECT_EQ(kmp4vd_config(host.handle(), 500, &value, &size), KCMN_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(host.shows(picture), 70);
  EXPECT_EQ(host.stat.unit, KMP4VD_UNIT_SHORT_HEADER);
}

TEST(decoder, reorders_and_reports_each_vop) {
  // Without low delay, an I- or P-VOP comes out only when the next one arrives, while B-VOPs come
  // out at once. The uncoded B-VOP repeats 40, and the other one averages its references: (40 +
  // 80) / 2 = 60.
  const struct {
    unit_writer written;
    int luma;
    u32 pic_type, counter;
  } steps[] = {
      {unit().vop(i_vop, 0).flat(4, 40), -1, KMP4VD_PICTURE_NONE, 0},
      {unit().vop(i_vop, 3).flat(4, 80), 40, KMP4VD_PICTURE_I, 1},
      {unit().vop_start(b_vop, 1, false), 40, KMP4VD_PICTURE_NOT_CODED, 2},
      {unit().vop(b_vop, 2).bits("1111"), 60, KMP4VD_PICTURE_B, 3},
      {unit().vop(p_vop, 4).bits("1111"), 80, KMP4VD_PICTURE_P, 4},
  };
  player host({.low_delay = false});
  EXPECT_EQ(host.stat.unit, KMP4VD_UNIT_VOL);
  EXPECT_EQ(host.stat.width, 32u);
  for (const auto& [written, luma, pic_type, counter] : steps) {
    EXPECT_EQ(host.shows(written), luma);
    EXPECT_EQ(host.stat.pic_type, pic_type);
    EXPECT_EQ(host.stat.counter, counter);
    // Without a delivered picture the record has no size either.
    EXPECT_EQ(host.stat.height, luma < 0 ? 0u : 32u);
    EXPECT_EQ(host.stat.bytes_consumed, written.bytes().size());
  }
  // A second drain delivers the same picture again, and the counter stays at 5.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(host.drain(), KCMN_OK);
    EXPECT_EQ(host.luma(), 80);
    EXPECT_EQ(host.stat.unit, KMP4VD_UNIT_VOP);
    EXPECT_EQ(host.stat.counter, 5u);
    EXPECT_EQ(host.stat.bytes_consumed, 0u);
  }
}

TEST(decoder, new_frame_memory_loses_no_picture_and_invents_none) {
  player host({.low_delay = false});
  EXPECT_EQ(host.shows(unit().vop(i_vop, 0).flat(4, 40)), -1);
  // The 40 is still held when a width of 5 * 16 = 80 is announced. This call reports no new
  // sequence, and the record still says 32.
  EXPECT_EQ(host.decode(unit().vol({.mb_cols = 5, .low_delay = false})), KCMN_OK);
  EXPECT_EQ(host.stat.width, 32u);
  // This layer pushes the held picture out, so its luma arrives together with the new-sequence
  // status.
  EXPECT_EQ(host.decode(unit().vol({.low_delay = true})), KCMN_NEW_SEQUENCE);
  EXPECT_EQ(host.luma(), 40);
  EXPECT_EQ(host.stat.aux0, 1u);
  EXPECT_EQ(host.shows(unit().vop(i_vop, 1).flat(4, 50)), 50);
  EXPECT_EQ(host.shows(unit().vol({.low_delay = false})), -1);
  // The 50 was already delivered under low delay. Neither the layer change nor the drain may
  // deliver it again.
  host.drain();
  EXPECT_EQ(host.stat.unit, KMP4VD_UNIT_NONE);
  EXPECT_EQ(host.shows(unit().vop(i_vop, 2).flat(4, 60)), -1);

  // Short headers need no layer. The first picture is held until one of another format, 99
  // macroblocks instead of 48, pushes it out; addresses 47 and 98 are the last macroblocks of
  // each.
  player phone;
  EXPECT_EQ(phone.shows(unit().flat_short_header_picture(1, 48, 70)), -1);
  EXPECT_EQ(phone.decode(unit().flat_short_header_picture(2, 99, 90)), KCMN_NEW_SEQUENCE);
  EXPECT_EQ(phone.luma(47), 70);
  EXPECT_EQ(phone.stat.width, 128u);
  phone.drain();
  EXPECT_EQ(phone.luma(98), 90);
}

TEST(decoder, building_blocks) {
  // Two 8x8 blocks side by side, of which only the left may change. -9 / 8 must round to -1;
  // rounding down would give -2.
  i16 block[8][16] = {{-9}};
  kmp4v_idct_blk_in_mb_dc_only(block[0]);
  EXPECT_EQ(block[7][7], -1);
  EXPECT_EQ(block[7][8], 0);

  const u8 data[] = {0x7F, 0xE7, 0x80};
  kcmn_bsr bsr;
  kcmn_bsr_init(&bsr, data, sizeof data, nullptr);
  // The skips add up to bit positions 0, 11, 12 and 17, since the checks themselves consume
  // nothing. There the bits up to the byte's end are 01111111, 00111, 0111 and 0000000: a zero
  // followed by ones is MPEG-4 stuffing, zeros alone are that of short headers.
  for (const auto& [skip, mpeg4, short_header] : {std::tuple{0, 1, 0}, {11, 0, 0}, {1, 1, 0}, {5, 0, 1}}) {
    kcmn_bsr_skip(&bsr, skip);
    EXPECT_EQ(kmp4vd_vld_check_stuffing(&bsr, 1), mpeg4);
    EXPECT_EQ(kmp4vd_vld_check_stuffing(&bsr, 0), short_header);
  }

  player host({.mb_cols = 3});
  host.shows(unit().vop(i_vop, 0).flat(6, 40));
  u8* const* const planes = host.picture.plane;
  // Describes the delivered picture by hand: the strides 112 and 56 are the widths 48 and 24 plus
  // 64 and 32. As `described` starts uninitialised, the comparison also requires the call to set
  // every byte.
  const kmp4v_frmbuf frame = {{}, {planes[0], planes[1], planes[2]}, 112, 56, 48, 32, 24, 16};
  kcmn_picture described;
  kmp4vd_frm_to_img(host.handle(), &frame, &described);
  EXPECT_EQ(std::memcmp(&described, &host.picture, sizeof described), 0);
}

// ---- Syntax that the test streams lack ----

TEST(decoder, takes_packets_in_calls_of_their_own) {
  constexpr int mbs = 22 * 18;  // then packets at the start of the picture begin like a short header
  player host({.mb_cols = 22, .mb_rows = 18});
  // The VOP stops after 2 of its macroblocks. That is reported as an error, yet the VOP stays open
  // for the packets of later calls.
  EXPECT_EQ(host.decode(unit().vop(i_vop, 0).flat(2, 40).repeat(2, "000000001")), KCMN_ERR_BITSTREAM);
  const unit_writer lookalike = unit().packet(i_vop, 2, mbs, 3).bits("0").flat(20, 50);
  // A short header is a 22-bit start code, 8 bits of time, which the mask drops, and then the bits
  // 10. Address 2 with quantiser 3 gives 0x8086, which the mask turns into 0x8002, just like one.
  ASSERT_EQ(load_be32(lookalike.bytes().data()) & ~0x3FCu, 0x8002u);
  EXPECT_EQ(host.decode(lookalike), KCMN_ERR_BITSTREAM);
  EXPECT_EQ(host.shows(unit().packet(i_vop, 22, mbs).bits("0").flat(mbs - 22, 60)), 40);
  EXPECT_EQ(host.stat.unit, KMP4VD_UNIT_VIDEO_PACKET);
  // Shows that the lookalike was decoded as a packet of the open VOP, although its own call
  // returned an error.
  EXPECT_EQ(host.luma(2), 50);
  EXPECT_EQ(host.luma(mbs - 1), 60);
}

TEST(decoder, a_b_vop_ends_once_with_its_last_macroblock_that_has_bits) {
  player host({.low_delay = false});
  host.shows(unit().vop(i_vop, 0).flat(4, 40));
  // Macroblock 0 is coded with a zero vector, and 1 to 3 are skipped. A B-VOP has no bits for
  // macroblocks skipped in its following reference, so the single bit sent below completes it.
  EXPECT_EQ(host.decode(unit().vop(p_vop, 2).bits("0 1 11 1 1  1")), KCMN_ERR_BITSTREAM);
  host.shows(unit().packet(p_vop, 2, 4).bits("0 11"));
  EXPECT_EQ(host.shows(unit().vop(b_vop, 1).bits("1")), 40);
  // A late packet for the finished B-VOP is accepted but must not deliver the picture twice.
  EXPECT_EQ(host.shows(unit().packet(b_vop, 2, 4).bits("0")), -1);
}

TEST(decoder, a_later_layer_may_bring_partitions) {
  player host(layer_options{});
  // The size stays the same, so this is no new sequence.
  EXPECT_EQ(host.decode(unit().vol({.partitioned = true})), KCMN_OK);
  // In each packet the DCs of both macroblocks precede the marker, and their remaining bits follow
  // it. Prediction restarts at 128 in each packet: 128 - 88 = 40, then 128 + 10 = 138 for
  // macroblocks 2 and 3.
  unit_writer vop = unit().vop(i_vop, 0).bits("1").dcs(-88).bits("1").dcs(0).bits("000000001");
  vop.code(dc_marker).repeat(2, "0 0011").stuffing().packet(i_vop, 2, 4).bits("0 1").dcs(10).bits("1").dcs(0);
  EXPECT_EQ(host.shows(vop.bits("000000001").code(dc_marker).repeat(2, "0 0011")), 40);
  EXPECT_EQ(host.luma(3), 138);
}

TEST(decoder, the_first_coded_macroblock_chooses_its_dc_code_by_its_own_quantiser) {
  // The limit is 13. The first intra macroblock steps from 13 to 12 and has DC codes; the second steps back and has
  // them too; the third, after 13, has none.
  unit_writer vop = unit().vop(p_vop, 1, {.quant = 13, .dc_vlc_thr = 1}).bits("1");
  vop.bits("0 000100 0 0011 00").dcs(4).bits("0 000100 0 0011 10").dcs(-8).bits("0 00011 0 0011");
  player host(layer_options{});
  host.shows(unit().vop(i_vop, 0).flat(4, 40));
  EXPECT_EQ(host.shows(vop), 40);
  // No neighbour is intra, so the prediction is 1024 divided by the DC scaler. At quantiser 12 the
  // scaler is 20 and the prediction 51: (20 * 55 + 4) >> 3 = 138. At 13 they are 21 and 49, which
  // gives 108.
  EXPECT_EQ(host.luma(1), (20 * (51 + 4) + 4) >> 3);
  EXPECT_EQ(host.luma(2), (21 * (49 - 8) + 4) >> 3);
}

// ---- Damage ----

TEST(decoder, refuses_bad_layers) {
  // The third layer brings an intra matrix whose first weight is 0.
  const std::pair<layer_options, int> cases[] = {
      {{.mb_cols = 0}, KCMN_ERR_BITSTREAM},
      {{.mb_cols = 120, .mb_rows = 69}, KCMN_ERR_BITSTREAM},
      {{.quant_method = "1 1 00000000 0"}, KCMN_ERR_BITSTREAM},
      {{.reduced_resolution = true}, KCMN_ERR_UNSUPPORTED},
  };
  for (const auto& [layer, status] : cases) {
    player host;
    EXPECT_EQ(host.decode(unit().vol(layer)), status);
    // A refused layer must not be left in force: the VOP after it finds none to decode by.
    EXPECT_EQ(host.decode(unit().vop(i_vop, 0).flat(4, 40)), KCMN_ERR_BITSTREAM);
  }
}

TEST(decoder, reports_damaged_vops_and_goes_on) {
  // Covers macroblocks 0 and 1 only, so the cases built on it continue with a packet at address 2.
  const unit_writer half = unit().vop(p_vop, 2).bits("11").stuffing();
  const auto then = [&] { return unit_writer(half); };
  // The sound case has a header extension that repeats the VOP's time, 0010, and its type, 01. The
  // next one claims type 10 and so contradicts its VOP. Cases without a status expect
  // KCMN_ERR_BITSTREAM.
  const struct {
    const char* name;
    unit_writer written;
    int status = KCMN_ERR_BITSTREAM;
  } cases[] = {
      {"sound", then().packet(p_vop, 2, 4).bits("1 0 1 0010 1 01 000 001  11"), KCMN_OK},
      {"extension of another type", then().packet(p_vop, 2, 4).bits("1 0 1 0010 1 10 000 001 001  11")},
      {"endless steps back", then().packet(p_vop, 0, 4).bits("0 111").stuffing().packet(p_vop, 0, 4).bits("0 1111")},
      {"sprite", unit().vop_start(vop_type::sprite, 2, true), KCMN_ERR_UNSUPPORTED},
      {"B-VOP under low delay", unit().vop(b_vop, 0).bits("1111"), KCMN_ERR_INTERNAL},
      {"quantiser 0", unit().vop(p_vop, 2, {.quant = 0}).bits("1111")},
      {"fcode 0", unit().vop(p_vop, 2, {.fcode = 0}).bits("1111")},
      {"truncated", unit().vop(p_vop, 2).bits("1")},
      {"no MCBPC", unit().vop(p_vop, 2).bits("0 00000000010 11 00 11111111 111")},
      {"no vector", unit().vop(p_vop, 2).bits("0 1 11 00000000000 1111")},
      {"no coefficient", unit().vop(p_vop, 2).bits("0 0011 11 1 1 000000000 1111 111")},
      {"run beyond the block", unit().vop(p_vop, 2).bits("0 0011 11 1 1 100 0000011 11 1 111111 1 000000000001 1 111")},
  };
  for (const auto& [name, written, status] : cases) {
    SCOPED_TRACE(name);
    player host({}, true);
    host.shows(unit().vop(i_vop, 1).flat(4, 40));
    EXPECT_EQ(host.decode(written), status);
    EXPECT_EQ(host.luma(), status == KCMN_OK ? 40 : -1);
    // All macroblocks are skipped and so copy the reference. 40 here means that nothing of the
    // damaged VOP shows in later pictures.
    EXPECT_EQ(host.shows(unit().vop(p_vop, 3).bits("1111")), 40);
    EXPECT_EQ(host.luma(3), 40);
  }
}

TEST(decoder, conceals_a_lost_packet_and_the_99_macroblocks_before_it) {
  constexpr int cols = 22, rows = 18, mbs = cols * rows;
  for (const int lost_row : {7, rows - 1}) {
    unit_writer damaged = unit().vop(i_vop, 1).flat(cols, 200);
    for (int row = 1; row < rows; ++row) {
      if (row != lost_row) damaged.stuffing().packet(i_vop, row * cols, mbs).bits("0").flat(cols, 200);
    }
    player host({.mb_cols = cols, .mb_rows = rows}, true);
    const auto expect_concealed = [&] {
      for (int mb = 0; mb < mbs; ++mb) {
        // For lost row 7 these are macroblocks 154 - 99 = 55 to 175, for row 17 they are 275 to
        // 395. They show the 50 of the picture before.
        ASSERT_EQ(host.luma(mb), mb >= lost_row * cols - 99 && mb < (lost_row + 1) * cols ? 50 : 200) << mb;
      }
    };
    host.shows(unit().vop(i_vop, 0).flat(mbs, 50));

    // Without its last packet the VOP is never delivered, but it is the next one's reference all the same.
    const bool finished = lost_row < rows - 1;
    EXPECT_EQ(host.decode(damaged), finished ? KCMN_OK : KCMN_ERR_BITSTREAM);
    if (finished) expect_concealed();
    // Skips everything and so makes the reference itself visible, delivered or not.
    host.shows(unit().vop(p_vop, 2).repeat(mbs, "1"));
    expect_concealed();
    // The three VOPs count 0, 1 and 2, so even an undelivered one takes a number.
    EXPECT_EQ(host.stat.counter, 2u);

    // A complete I-VOP must wipe out all that was concealed.
    host.shows(unit().vop(i_vop, 3).flat(mbs, 90));
    for (int mb = 0; mb < mbs; ++mb) ASSERT_EQ(host.luma(mb), 90);
  }
}

}  // namespace
}  // namespace vzr::mpeg4
