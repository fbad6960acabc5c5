// Calls, statuses and records.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "h264/decoder/player.h"
#include "support/streams.h"

namespace vzr::test {
namespace {

// Feeds hand-made units and raw buffers to the decoder and compares the returned statuses and the
// stat and picture records with exact values. unit_writer makes the bits, player passes them to
// k264d_decode and notes the first sample of the pictures that come out, and drain fetches the
// rest by flushing. Several tests run in both of these modes, which differ in timing and status:
// with threads a picture comes out a call later, and a bad slice header gives KCMN_ERR_INVALID
// instead of KCMN_ERR_BITSTREAM. Two tests decode streams from files and compare lists of
// pictures.
constexpr u32 one_thread = K264D_MODE_ONE_THREAD, threads = K264D_MODE_FOUR_THREADS;

TEST(h264_decoder, checks_its_arguments) {
  player p;
  i32 status = 0;
  // The third field is the mode, as in player's constructor. A mode of 1 is unsupported, while a
  // null record is a parameter error.
  const k264d_create_params refused = {1, 0, 1, {}};
  EXPECT_EQ(k264d_create(&refused, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_UNSUPPORTED);
  EXPECT_EQ(k264d_create(nullptr, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_PARAM);

  const u8 byte = 0;
  // The third field is the size: `empty` has a valid pointer but no bytes, `no_data` claims one
  // byte at a null pointer.
  const kcmn_dec_input empty = {&byte, 0, 0, 0}, no_data = {nullptr, 0, 1, 0}, input = {&byte, 0, 1, 0};
  for (const u32 mode : {one_thread, threads}) {
    player q(mode);
    // A marker: the three refused calls below must leave the stat record as it was, so the 7 has
    // to survive them.
    q.stat.width = 7;
    EXPECT_EQ(k264d_decode(q.handle(), nullptr, &q.picture, &q.stat), KCMN_ERR_PARAM);
    EXPECT_EQ(k264d_decode(q.handle(), &no_data, &q.picture, &q.stat), KCMN_ERR_PARAM);
    EXPECT_EQ(k264d_decode(q.handle(), &input, nullptr, &q.stat), KCMN_ERR_PARAM);
    EXPECT_EQ(q.stat.width, 7u);
    // Input of size 0 is accepted with threads, even without a picture record, and is a parameter
    // error with one thread.
    EXPECT_EQ(k264d_decode(q.handle(), &empty, nullptr, &q.stat), mode == threads ? KCMN_OK : KCMN_ERR_PARAM);
    // With a picture record a flush asks for one more picture, and KCMN_FAIL says that none is
    // left, which is what ends player::drain. Without one it drops whatever waits and succeeds.
    // The stat record may be null in both.
    EXPECT_EQ(k264d_dpb_flush(q.handle(), &q.picture, nullptr), KCMN_FAIL);
    EXPECT_EQ(k264d_dpb_flush(q.handle(), nullptr, nullptr), KCMN_OK);
  }
  EXPECT_EQ(k264d_decode(nullptr, &input, &p.picture, &p.stat), KCMN_ERR_PARAM);
  EXPECT_EQ(k264d_dpb_flush(nullptr, &p.picture, &p.stat), KCMN_ERR_PARAM);

  // The handle outlives its platform: decoding gives KCMN_ERR_STATE until platform_init is called
  // again on the same handle.
  k264d_platform_deinit(p.handle());
  EXPECT_EQ(p.decode(sps()), KCMN_ERR_STATE);
  EXPECT_EQ(k264d_platform_init(p.handle(), nullptr), KCMN_OK);
  EXPECT_EQ(p.decode(sps()), KCMN_OK);
}

TEST(h264_decoder, configuration_changes_only_what_is_read_back) {
  player p(threads);
  // k264d_config can write through the pointer to the value, so this returns the value after the
  // call, or the status when that is negative.
  const auto config = [&](u32 id, u32 value, u32 size = 4) {
    const i32 result = k264d_config(p.handle(), id, &value, &size);
    return result < 0 ? result : static_cast<i32>(value);
  };
  // Id 2100 reads back what id 100 sets: 4 at first in this mode, 1 after the accepted call below.
  // Values 0 and 5 are refused, and so is a size other than the usual 4 bytes.
  EXPECT_EQ(config(2100, 0), 4);
  EXPECT_EQ(config(100, 0), KCMN_ERR_PARAM);
  EXPECT_EQ(config(100, 5), KCMN_ERR_PARAM);
  EXPECT_EQ(config(100, 1, 8), KCMN_ERR_PARAM);
  // An unknown id has a status of its own, which wins over the wrong size.
  EXPECT_EQ(config(7, 1, 8), KCMN_ERR_INVALID);
  EXPECT_EQ(config(100, 1), 1);
  EXPECT_EQ(config(2100, 0), 1);
  p.start().decode(idr_picture(1));
  // The accepted setting has not changed the timing: the picture still comes out one call late, as
  // with threads, so nothing shows before the drain.
  EXPECT_EQ(p.shown, values{});
  EXPECT_EQ(p.drain(), values{1});
}

// Workers that have no picture sleep: the process uses no processor time while its handle waits for input.
TEST(h264_decoder, idles_without_using_the_processor) {
  // This clock adds up the time of all threads in the process, so a worker that spins would be
  // counted although this thread sleeps.
  const auto processor_time = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  player p(threads);
  p.start().decode(idr_picture(1));
  p.decode(idr_picture(2));
  // Gives the workers time to finish both pictures, so that decoding does not count as idling.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto before = processor_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The bound is 1% of the 200 ms slept; one spinning worker would use about the whole 200 ms.
  EXPECT_LT(processor_time() - before, std::chrono::milliseconds(2));
  EXPECT_EQ(p.drain(), (values{1, 2}));
}

TEST(h264_decoder, reports_units_and_pictures) {
  player p;
  EXPECT_EQ(p.decode(sps({.crop_left = 2, .crop_top = 1})), KCMN_OK);
  // After a sequence parameter set alone, the size is the coded one, 2 by 1 macroblocks, without
  // the cropping.
  EXPECT_EQ(std::tuple(p.stat.width, p.stat.height, p.stat.unit, p.stat.pic_type), std::tuple(32u, 16u, 7u, 3u));
  p.decode(pps());

  // User data with a two-byte size, then side-by-side packing whose payload is longer than its first fields.
  unit_writer sei(0x06);
  // The size is the sum of its bytes, 255 + 1 = 256, which is the number of bytes the loop writes.
  // A reader that took one size byte would go on in the middle of the data.
  sei.put(5, 8).put(0xFF01, 16);
  for (int i = 0; i < 256; ++i) sei.put(45, 8);
  // The fields take 9 bits, aligned to 2 bytes, and 2 more bytes make up the payload size of 4.
  // Those last two look like another message of type 45 and size 1, so the reader must skip by the
  // stated size and not go on where the fields end.
  EXPECT_EQ(p.decode(sei.put(45, 8).put(4, 8).put("1 0 0000011").align().put(45 << 8 | 1, 16)), KCMN_OK);

  EXPECT_EQ(p.decode(slice({.idr = true, .poc = 6}).pcm(10).pcm(20)), KCMN_NEW_SEQUENCE);
  // Cropping counts in units of two luma samples: 32 - 2 * 2 = 28 and 16 - 2 * 1 = 14.
  EXPECT_EQ(std::tuple(p.stat.picture_out, p.stat.width, p.stat.height, p.stat.counter), std::tuple(1u, 28u, 14u, 0u));
  EXPECT_EQ(std::tuple(p.stat.unit, p.stat.aux0, p.stat.aux1), std::tuple(0x305u, 2u, 6u));
  // Chroma has half the cropped width, 28 / 2. The stride and the rows are each 64 more than the
  // coded 32 by 16.
  EXPECT_EQ(std::tuple(p.picture.width[1], p.picture.stride[0], p.picture.alloc_rows[0]), std::tuple(14u, 96u, 80u));
  // The planes start at the cropped corner, so the edge between the macroblocks, at coded column
  // 16, is at 16 - 4 = 12 in luma and at 8 - 2 = 6 in chroma.
  EXPECT_EQ(std::tuple(p.picture.plane[0][11], p.picture.plane[0][12], p.picture.plane[2][6]), std::tuple(10, 20, 20));

  EXPECT_EQ(p.decode(skipped_picture(4)), KCMN_OK);
  EXPECT_EQ(std::tuple(p.stat.counter, p.stat.unit, p.stat.aux0), std::tuple(1u, 0x301u, 0u));
}

// The count stops at the first zero before the next start code, however many zeros there are: 5 in
// the third and fourth cases. Without a next unit it covers the whole input, trailing zeros
// included, 8 of 8 in the second case. In the fifth, a stray byte before the start code is
// skipped, and 0 0 3 1 is an escape and not a start code, so all 11 bytes go. A refused input
// consumes nothing.
TEST(h264_decoder, consumes_up_to_the_next_unit) {
  const struct {
    std::vector<u8> input;
    i32 status;
    u32 consumed;
  } cases[] = {
      {{0, 0, 0, 1, 9, 0x10}, KCMN_OK, 6},
      {{0, 0, 1, 9, 0x10, 0, 0, 0}, KCMN_OK, 8},
      {{0, 0, 1, 9, 0x10, 0, 0, 1, 9}, KCMN_OK, 5},
      {{0, 0, 1, 9, 0x10, 0, 0, 0, 0, 1, 9, 0x10, 0, 0}, KCMN_OK, 5},
      {{7, 0, 0, 1, 12, 0xFF, 0, 0, 3, 1, 0x80}, KCMN_OK, 11},
      {{0, 0, 1}, KCMN_ERR_INVALID, 0},
      {{9, 0x10, 0, 0, 2}, KCMN_ERR_INVALID, 0},
      {{0, 0, 1, 0x05, 0x88}, KCMN_ERR_INVALID, 0},
      {{0, 0, 1, 0x26, 0x80}, KCMN_ERR_INVALID, 0},
      {{0, 0, 1, 0x6F, 0x80}, KCMN_ERR_INVALID, 0},
      {{0, 0, 1, 0x62, 0x80}, KCMN_ERR_BITSTREAM, 0},
      {{0, 0, 1, 0x0A}, KCMN_ERR_BITSTREAM, 0},
      {{0, 0, 1, 0x65, 0x88, 0x80}, KCMN_ERR_STATE, 0},
  };
  for (const auto& [input, status, consumed] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    // A new decoder for each case has no parameter sets, which is why the well-formed IDR header
    // 0x65 ends in KCMN_ERR_STATE.
    player p;
    EXPECT_EQ(p.decode(input), status);
    EXPECT_EQ(p.stat.bytes_consumed, consumed);
  }
}

TEST(h264_decoder, decodes_whole_buffers_in_either_framing) {
  const host::decoder_kind& kind = *host::find_decoder("h264");
  for (const auto& paths : {small_streams(kind), corpus_streams(kind)}) {
    for (const std::filesystem::path& path : paths) {
      const test_stream stream(path);
      // One span from the first unit to the last, so the units must lie in a row in one buffer.
      // The decoder then has to find the unit borders itself.
      const host::bytes whole(stream.coded.units.front().begin(), stream.coded.units.back().end());
      if (stream.expected.empty()) continue;
      for (const bool bare : {false, true}) {
        decode_result result;
        const auto decoder = stream.create_decoder({.other_framing = bare}, result);
        feed(*decoder, {&whole, 1}, result);
        drain(*decoder, result);
        // Where a stream does not declare its reordering, pictures may come out before the decoder
        // can know of it. Then only the set of pictures is compared, with duplicates counted.
        const bool in_order = path.parent_path().filename() != "undeclared_reorder";
        EXPECT_TRUE(result.failures.empty()) << path;
        EXPECT_TRUE(in_order ? result.pictures == stream.expected
                             : std::ranges::is_permutation(result.pictures, stream.expected))
            << path;
      }
    }
  }
}

TEST(h264_decoder, can_do_without_the_loop_filter) {
  const test_stream unfiltered("h264/01_intra_no_filter.264"), filtered("h264/02_intra_filter.264");
  EXPECT_EQ(unfiltered.decode({.loop_filter = false}).pictures, unfiltered.expected);
  const checksums pictures = filtered.decode({.loop_filter = false}).pictures;
  EXPECT_EQ(pictures.size(), filtered.expected.size());
  // Without this the test would also pass if the option did nothing, since the first stream has no
  // filtering to leave out.
  EXPECT_NE(pictures, filtered.expected);
}

TEST(h264_decoder, refuses_bad_sequence_parameters) {
  // Sizes are limited by their product too: 65535 * 1 passes and 256 * 256 = 65536 does not, and
  // 0xFFFFFFFF squared must not pass for 1, its value in 32 bits. A crop of 15 removes 30 of 32
  // columns and is fine, 16 leaves none, and 0x80000000 doubled would wrap to 0. A buffer_size of
  // 1 is below the default two references.
  const std::pair<sps_fields, i32> cases[] = {
      {{.cols = 65535}, KCMN_OK},
      {{.cols = 256, .rows = 256}, KCMN_ERR_INVALID},
      {{.cols = 65537}, KCMN_ERR_INVALID},
      {{.cols = 0xFFFFFFFF, .rows = 0xFFFFFFFF}, KCMN_ERR_INVALID},
      {{.id = 32}, KCMN_ERR_INVALID},
      {{.id = 0x80000000}, KCMN_ERR_INVALID},
      {{.references = 17}, KCMN_ERR_INVALID},
      {{.crop_left = 15}, KCMN_OK},
      {{.crop_left = 16}, KCMN_ERR_INVALID},
      {{.crop_top = 0x80000000}, KCMN_ERR_INVALID},
      {{.buffer_size = 1}, KCMN_ERR_INVALID},
      {{.buffer_size = 2, .hrd_entries = 32}, KCMN_OK},
      {{.buffer_size = 2, .hrd_entries = 33}, KCMN_ERR_INVALID},
      {{.profile = 100}, KCMN_OK},
      {{.profile = 88}, KCMN_ERR_INVALID},
      {{.profile = 100, .chroma_format = 0}, KCMN_ERR_INVALID},
      {{.profile = 122, .chroma_format = 2}, KCMN_ERR_INVALID},
      {{.profile = 244, .chroma_format = 3}, KCMN_ERR_INVALID},
      {{.profile = 110, .luma_depth = 9}, KCMN_ERR_INVALID},
      {{.profile = 110, .chroma_depth = 9}, KCMN_ERR_INVALID},
      {{.profile = 144, .transform_bypass = true}, KCMN_ERR_INVALID},
  };
  for (int i = 0; const auto& [fields, status] : cases) EXPECT_EQ(player().decode(sps(fields)), status) << i++;

  // A damaged repeat leaves the set as it was; an unknown picture parameter set stands for the last one.
  player p;
  // The same 17 references give KCMN_ERR_INVALID in a new decoder. Here set 0 is already stored,
  // so the status is KCMN_OK and the width stays 32, not 5 * 16 = 80.
  EXPECT_EQ(p.start().decode(sps({.references = 17, .cols = 5})), KCMN_OK);
  EXPECT_EQ(p.decode(flat_picture(9, {.idr = true, .pps_id = 200})), KCMN_NEW_SEQUENCE);
  EXPECT_EQ(p.stat.width, 32u);
}

// A weight denominator above 7 is refused; a filter control above 2 filters everywhere, with offsets.
TEST(h264_decoder, reads_weights_and_filter_control_to_their_limits) {
  // Like pps(), but with id 1 and weighted prediction on for P slices, so that the slice header
  // carries the two denominators.
  const unit_writer weighted = unit_writer(0x68).put("010 1 0 0 1 1 1 1 00 1 1 1 1 0 0");
  const auto skipped = [](u32 luma_denominator, u32 chroma_denominator, u32 filter_idc) {
    unit_writer unit(0x61);
    unit.ue(0).ue(0).ue(1).put(1, 4).put(2, 8).put("0 0").ue(luma_denominator).ue(chroma_denominator).put("0 0 0");
    unit.se(0).ue(filter_idc);
    // The offsets are in the stream for any value but 1, so also for 3. Left out, the skip run
    // that follows would be read as an offset.
    if (filter_idc != 1) unit.se(0).se(0);
    return unit.ue(2);
  };
  const struct {
    u32 luma_denominator, chroma_denominator, filter_idc;
    bool accepted;
  } cases[] = {{7, 7, 1, true}, {8, 0, 1, false}, {0, 8, 1, false}, {0, 0, 3, true}};
  for (const u32 mode : {one_thread, threads}) {
    for (const auto& [luma, chroma, filter_idc, accepted] : cases) {
      player p(mode);
      p.start().decode(weighted);
      p.decode(idr_picture(1));
      EXPECT_EQ(p.decode(skipped(luma, chroma, filter_idc)), accepted          ? KCMN_OK
                                                             : mode == threads ? KCMN_ERR_INVALID
                                                                               : KCMN_ERR_BITSTREAM);
      // An accepted slice skips both macroblocks and so repeats the first picture.
      EXPECT_EQ(p.drain(), (accepted ? values{1, 1} : values{1})) << luma << chroma << filter_idc;
    }
  }
}

TEST(h264_decoder, refuses_bad_slices) {
  const slice_fields next = {.type = 'P', .frame_num = 1, .poc = 2}, intra = {.frame_num = 1, .poc = 2};
  // An Intra16x16 macroblock with DC prediction, up to its DC block; and the same with AC blocks.
  const auto intra_16x16 = [&](bool with_ac = false) { return slice(intra).ue(with_ac ? 15 : 3).ue(0).se(0); };
  // The values lie just past their limits: macroblock 2 in a picture of 0 and 1, mb_type 31 in a P
  // slice that ends at 30, ref_idx 3 with three references, a QP change of 26 where 25 is the
  // most, a filter offset of 7 where 6 is. `in_header` marks what the threaded mode reports as
  // KCMN_ERR_INVALID; a bad first macroblock gives KCMN_ERR_BITSTREAM in both modes.
  const struct {
    const char* what;
    unit_writer unit;
    bool in_header;
  } cases[] = {
      {"SP slice", slice({.type = 'S'}), true},
      {"17 references", slice({.type = 'P', .references = 17}).ue(2), true},
      {"filter offset", flat_picture(1, {.filter_offset = 7}), true},
      {"first macroblock", flat_picture(1, {.first_mb = 2}), false},
      {"mb_type", slice(next).ue(0).ue(31), false},
      {"ref_idx", slice({.type = 'P', .frame_num = 1, .references = 3}).ue(0).ue(0).ue(3).put("1 1 1"), false},
      {"32 leading zeros", slice(next).put(0, 32).put(~u64{0}, 40), false},
      {"mb_qp_delta", slice(intra).ue(3).ue(0).se(26).put("1"), false},
      {"total_zeros code", intra_16x16().put("01 0 000000000 1111"), false},
      {"too many zeros", intra_16x16(true).put("1 01 0 000000001").put(~u64{0}, 20), false},
      {"run_before", intra_16x16().put("001 00 0011 00001 1111"), false},
      {"level_prefix", intra_16x16().put("000101").put(0, 20).put(~u64{0}, 30), false},
      {"cut-off samples", slice(intra).ue(25).align().put(1, 64), false},
  };
  for (const u32 mode : {one_thread, threads}) {
    for (const auto& [what, unit, in_header] : cases) {
      SCOPED_TRACE(what);
      player p(mode);
      p.start().decode(idr_picture(1));
      EXPECT_EQ(p.decode(unit), in_header && mode == threads ? KCMN_ERR_INVALID : KCMN_ERR_BITSTREAM);
      EXPECT_EQ(std::tuple(p.stat.picture_out, p.stat.bytes_consumed), std::tuple(0u, 0u));
      // The fault must not stick: the next IDR picture decodes, and the drain shows it after the
      // first with nothing between.
      EXPECT_EQ(p.decode(idr_picture(2)), KCMN_OK);
      EXPECT_EQ(p.drain(), (values{1, 2}));
    }
  }
}

}  // namespace
}  // namespace vzr::test
