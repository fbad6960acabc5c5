// Statuses, records and headers.
#include <gtest/gtest.h>

#include "h264/encoder/headers.h"
#include "rig.h"
#include "support/faults.h"

namespace vzr::test {
namespace {

using unit = h264_rig::unit;

TEST(h264_encoder, create_checks_its_parameters) {
  using change = std::pair<i32 k264e_param::*, int>;
  using p = k264e_param;
  // Rate control brings conditions of its own: it needs an idr_period other than 1, a frame rate
  // and ordered QP limits.
  const change rate = {&p::bit_rate, 64000}, period = {&p::idr_period, 2};
  // Each case changes fields of a valid 32 by 32 setup. A frame rate of 0 is an error only with a
  // bit rate, as the last case shows. Limits of 31 and 30 are refused for their order, yet 99 and
  // 0 are accepted. A set reserved0 is refused, a set reserved1 is not.
  const std::pair<std::vector<change>, i32> cases[] = {
      {{{&p::width, 0}}, KCMN_ERR_PARAM},
      {{{&p::height, 8161}}, KCMN_ERR_PARAM},
      {{{&p::width, 4096}, {&p::height, 4096}}, KCMN_ERR_PARAM},
      {{{&p::input_buffers, 5}}, KCMN_ERR_PARAM},
      {{{&p::input_buffers, -1}, {&p::ref_frames, 2}}, KCMN_ERR_PARAM},
      {{{&p::qp, 52}}, KCMN_ERR_PARAM},
      {{{&p::qp, -1}}, KCMN_ERR_PARAM},
      {{{&p::ref_frames, 0}}, KCMN_ERR_UNSUPPORTED},
      {{{&p::reserved0, 1}}, KCMN_ERR_UNSUPPORTED},
      {{rate, {&p::idr_period, 1}}, KCMN_ERR_UNSUPPORTED},
      {{rate, period, {&p::frame_rate, 0}}, KCMN_ERR_PARAM},
      {{rate, period, {&p::min_qp, 31}, {&p::max_qp, 30}}, KCMN_ERR_PARAM},
      {{rate, period, {&p::min_qp, 99}, {&p::max_qp, 0}}, KCMN_OK},
      {{{&p::frame_rate, 0}, {&p::reserved1, 1}}, KCMN_OK},
  };
  for (int i = 0; const auto& [changes, expected] : cases) {
    k264e_param param = h264_param(32, 32, 26);
    for (const auto& [field, value] : changes) param.*field = value;
    const h264_rig rig(param);
    EXPECT_EQ(rig.status, expected) << "case " << i++;
    EXPECT_EQ(rig.handle() != nullptr, expected == KCMN_OK);
  }
  EXPECT_EQ(k264e_create(nullptr, nullptr), nullptr);
}

TEST(h264_encoder, calls_check_their_records) {
  k264e_param param = h264_param(20, 16, 26);
  param.input_buffers = 2;
  h264_rig rig(param);
  k264e_ctx* const encoder = rig.handle();
  kcmn_picture lent = {};
  // With two buffers the valid indices are 0 and 1.
  EXPECT_EQ(k264e_get_inbuf(encoder, 2, &lent), KCMN_ERR_PARAM);
  ASSERT_EQ(k264e_get_inbuf(encoder, 1, &lent), KCMN_OK);
  // Buffers are lent in whole macroblocks, so a width of 20 becomes 32. Byte 127 is the last of
  // the 16 * 8 in the third plane, and it starts as zero.
  EXPECT_EQ(std::tuple(lent.width[0], lent.stride[0], lent.stride[2], lent.plane[2][127]),
            std::tuple(32u, 32u, 16u, 0));

  u8 room[1000];
  // The 9s are markers that a successful call has to overwrite, as checked at the end.
  kcmn_enc_output output = {room, 0, sizeof room, 9, 9}, no_room = {room, 0, 0, 9, 9};
  kcmn_enc_stat stat = {};
  host::packed_picture own(32, 16);
  // It has the right size, but it did not come from k264e_get_inbuf, and an encoder with input
  // buffers of its own refuses it.
  const kcmn_picture foreign = own.view();
  const k264e_ctrl bad_qp = {0, 52, 0, 0};
  for (const i32 status :
       {k264e_encode(nullptr, &lent, nullptr, &output, &stat), k264e_encode(encoder, nullptr, nullptr, &output, &stat),
        k264e_encode(encoder, &foreign, nullptr, &output, &stat), k264e_encode(encoder, &lent, &bad_qp, &output, &stat),
        k264e_encode(encoder, &lent, nullptr, &no_room, &stat), k264e_encode(encoder, &lent, nullptr, nullptr, &stat),
        k264e_encode(encoder, &lent, nullptr, &output, nullptr), k264e_encode_sps(encoder, &no_room, &stat),
        k264e_encode_pps(encoder, &output, nullptr)}) {
    EXPECT_EQ(status, KCMN_ERR_PARAM);
  }

  k264e_platform_deinit(encoder);
  // The state is checked before the arguments: k264e_encode_pps gets two null records here and
  // still answers KCMN_ERR_STATE.
  for (const i32 status :
       {k264e_encode(encoder, &lent, nullptr, &output, &stat), k264e_encode_sps(encoder, &output, &stat),
        k264e_encode_pps(encoder, nullptr, nullptr), k264e_get_inbuf(encoder, 0, &lent)}) {
    EXPECT_EQ(status, KCMN_ERR_STATE);
  }
  EXPECT_EQ(k264e_platform_init(encoder, nullptr), KCMN_OK);
  ASSERT_EQ(k264e_encode(encoder, &lent, nullptr, &output, &stat), KCMN_OK);
  EXPECT_EQ(std::tuple(output.flags, output.media_type), std::tuple(0u, u32{KCMN_MT_H264}));
  // frame_count is 0, so the refused calls above were not counted as pictures.
  EXPECT_EQ(std::tuple(stat.coded, stat.frame_count, stat.qp, stat.recon.width[0]), std::tuple(1u, 0u, 26u, 32u));
  k264e_platform_deinit(encoder);  // delete must still free everything
}

// Every allocation is made at create: each one that fails gives KCMN_ERR_NOMEM, and LeakSanitizer sees what stays.
TEST(h264_encoder, a_failed_allocation_leaves_nothing_behind) {
  k264e_param param = h264_param(48, 32, 26);
  param.bit_rate = 64000;
  param.idr_period = 2;
  param.input_buffers = 2;
  // Created before any counting or failing starts, so its own allocations do not disturb the
  // numbers below.
  h264_rig rig(param);
  int allocations = 0;
  {
    // A run without failures tells how many allocations there are, and the loop below then fails
    // the first, the second and so on to the last.
    const faults counted;
    k264e_delete(k264e_create(&param, nullptr));
    allocations = counted.allocations();
  }
  ASSERT_GT(allocations, 1);
  for (int failing = 1; failing <= allocations; ++failing) {
    const faults injected({.failing_allocation = failing});
    i32 status = KCMN_OK;
    EXPECT_EQ(k264e_create(&param, &status), nullptr) << failing;
    EXPECT_EQ(status, KCMN_ERR_NOMEM) << failing;
  }

  kcmn_picture input = {};
  ASSERT_EQ(k264e_get_inbuf(rig.handle(), 0, &input), KCMN_OK);
  std::vector<u8> room(1 << 16);
  kcmn_enc_output output = {room.data(), 0, static_cast<i32>(room.size()), 0, 0};
  kcmn_enc_stat stat = {};
  // Counting starts after the output buffer exists. With an idr_period of 2 the three pictures are
  // IDR, P and IDR, so both kinds have to manage without allocating.
  const faults counted;
  for (int picture = 0; picture < 3; ++picture)
    ASSERT_EQ(k264e_encode(rig.handle(), &input, nullptr, &output, &stat), KCMN_OK);
  EXPECT_EQ(counted.allocations(), 0);
}

TEST(h264_encoder, the_analysis_hooks_do_nothing) {
  h264_rig rig(h264_param(32, 32, 26)), untouched(h264_param(32, 32, 26));
  u8 record[64] = {};
  k264e_mode_after_pinter(rig.handle(), record, 7);
  k264e_mode_after_pintra(rig.handle(), record);
  k264e_mode_after_pinter(nullptr, nullptr, 0);
  k264e_mode_after_pintra(nullptr, nullptr);
  EXPECT_EQ(std::ranges::count(record, 0), 64);
  for (int i = 0; i < 2; ++i) {
    rig.encode_footage(i);
    untouched.encode_footage(i);
  }
  // The twin had the same input and no hook calls, so equal streams show that the hooks left no
  // mark on the encoder's state either.
  EXPECT_EQ(rig.stream, untouched.stream);
}

TEST(h264_encoder, parameter_sets_are_as_promised) {
  k264e_param param = h264_param(176, 144, 26);
  param.frame_rate = 15;
  param.annex_b = 0;
  const h264_rig rig(param);
  // Without Annex B framing a unit starts at its header byte and has no start code. The fourth
  // byte is the level, 10 here: 99 macroblocks * 15 pictures = 1485 a second, just what level 1
  // allows.
  EXPECT_EQ(rig.stream[0], (unit{0x67, 0x42, 0x80, 0x0A, 0xDA, 0x0B, 0x13, 0x10}));
  EXPECT_EQ(rig.stream[1], (unit{0x68, 0xCE, 0x3A, 0x80}));
  // Creating the rig writes the parameter sets, the picture set last, so the record describes that
  // one, and no picture is coded yet.
  EXPECT_EQ(std::tuple(rig.stat.coded, rig.stat.type), std::tuple(0u, u32{K264E_UNIT_PPS}));

  using h264::encoder::level_identify;
  // 99 * 30 = 2970 macroblocks a second are too many for level 1 and fit 1.1. For the two calls
  // below the size fits level 4, whose 20 Mbit/s the second exceeds, which gives 4.1.
  EXPECT_EQ(level_identify(30, 99, 64000), 11);
  EXPECT_EQ(level_identify(30, 8160, 20000000), 40);
  EXPECT_EQ(level_identify(30, 8160, 21000000), 41);
  // 99 times this rate does not fit 32 bits. It must not wrap to a small number and pick a low
  // level; the result is the highest, 51.
  param.frame_rate = 1 << 30;
  EXPECT_EQ(h264_rig(param).stream[0][3], 51) << "no level fits";
}

TEST(h264_encoder, the_writer_escapes_start_codes) {
  // Exactly the length of the result, so filling the last byte must not count as an overflow.
  unit room(14);
  h264::encoder::nal_writer out(room.data(), room.size(), true);
  out.begin_unit(0, 1);
  out.put(0, 32);
  // The payload is 0 0 0 0 1 0. A 3 goes in after the first two zeros and another after the next
  // two, and the final 0x80 is the stop bit.
  out.put(0x0100, 16);
  out.end_unit();
  EXPECT_EQ(room, (unit{0, 0, 0, 1, 1, 0, 0, 3, 0, 0, 3, 1, 0, 0x80}));
  EXPECT_FALSE(out.overflowed());
}

TEST(h264_encoder, a_forced_idr_picture_leaves_the_period_running) {
  k264e_param param = h264_param(48, 32, 30);
  param.idr_period = 20;
  h264_rig rig(param);
  for (u32 i = 0; i < 42; ++i) {
    // IDR pictures fall on 0, 20, 21, 23 and 40. If a forced one restarted the period, the one
    // after 23 would come at 43.
    const bool forced = i == 21 || i == 23;
    // The QP given at picture 5 stays in force for the rest, while 0 means no change.
    rig.encode_footage(i, {forced, i == 5 ? 20u : 0, 0, 0});
    EXPECT_EQ(rig.stat.type, forced || i % 20 == 0 ? K264E_UNIT_IDR : K264E_UNIT_P) << i;
    EXPECT_EQ(std::tuple(rig.stat.frame_count, rig.stat.qp), std::tuple(i, i < 5 ? 30u : 20u));
  }
  EXPECT_TRUE(rig.decodes_to_its_reconstruction());
}

TEST(h264_encoder, a_call_without_room_leaves_no_trace) {
  k264e_param param = h264_param(64, 48, 0);
  param.bit_rate = 60000;
  param.idr_period = 4;
  h264_rig undisturbed(param), rig(param);
  // Five bytes do not hold the parameter set, and this failure too must leave `rig` equal to its
  // twin.
  rig.write(5, k264e_encode_sps);
  EXPECT_EQ(rig.status, KCMN_ERR_INTERNAL);
  for (int i = 0; i < 10; ++i) {
    const unit expected = undisturbed.encode_footage(i);
    const int size = static_cast<int>(expected.size());
    // Other footage with a forced IDR picture and other control values, in 6 bytes. When the call
    // fails for lack of room, none of it may stay behind.
    rig.encode_footage(i + 7, {1, 0, 900000, 5}, 6);
    // The right picture with one byte too few, so the failure comes when nearly everything is
    // written.
    rig.encode_footage(i, {}, size - 1);
    EXPECT_EQ(std::tuple(rig.status, rig.stat.coded, rig.stat.bytes), std::tuple(KCMN_ERR_INTERNAL, 0u, 0u));
    // The exact size is enough, and equal bytes show that the period, the references and the rate
    // control stand where they would without the failed calls.
    ASSERT_EQ(rig.encode_footage(i, {}, size), expected) << i;
  }
}

}  // namespace
}  // namespace vzr::test
