// What a host sees of the VP8 decoder besides the pictures of valid streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/faults.h"
#include "support/streams.h"
#include "vazurizor/vp8.h"
#include "vp8/decoder/buffers.h"
#include "vp8/decoder/processors.h"

namespace vzr::vp8 {
namespace {

using frame = std::vector<u8>;
using test::test_stream;

// With the default `cut` the minimum is the unit's own size, so the whole unit is copied; a
// smaller value keeps only its first bytes.
frame frame_of(const test_stream& stream, usize index, usize cut = SIZE_MAX) {
  const host::bytes unit = stream.coded.units[index];
  return {unit.begin(), unit.begin() + std::min(cut, unit.size())};
}

// Takes the frame by value, so the caller's key frame stays intact for the next case. Both bytes
// at `offset` must lie inside the frame.
frame with_word(frame data, usize offset, u16 word) {
  store_unaligned(&data[offset], word);
  return data;
}

// A VP8 key frame starts with 10 uncompressed bytes: a 3-byte tag, a 3-byte start code and two
// 16-bit sizes. The partition size is the 19 bits of the tag from bit 5 up; the mask also drops
// the fourth byte that the 32-bit load brings in.
usize end_of_first_partition(const frame& key_frame) {
  return 10 + (load_unaligned<u32>(key_frame.data()) >> 5 & 0x7FFFF);
}

class vp8_decoder : public testing::Test {
 protected:
  // The 0x55 fill lets a test tell a word that the decoder wrote, even with zero, from one that it
  // left alone.
  i32 decode(const frame& data) {
    std::memset(&stat, 0x55, sizeof stat);
    const kcmn_dec_input input = host::input_of(data);
    return codec->decode(&input, &picture, &stat);
  }

  // Runs on the fixture's current codec, not on a fresh one, so at the end of a test it also
  // checks that the earlier calls did no lasting damage.
  void expect_exact(const test_stream& stream) {
    test::decode_result result;
    test::feed(*codec, stream.coded.units, result);
    EXPECT_EQ(result.pictures, stream.expected);
  }

  std::unique_ptr<host::decoder> create() {
    test::decode_result ignored;
    return inter.create_decoder({}, ignored);
  }

  const test_stream inter{"vp8/05_inter_sixtap_filtered.ivf"};
  const test_stream resizing{"vp8/13_key_frame_size_changes.ivf"};  // frame 3 is a key frame of a new size
  // Initialized through `create()`, which reads `inter`, so `inter` has to be declared before it.
  std::unique_ptr<host::decoder> codec = create();
  kcmn_picture picture = {};
  kcmn_dec_stat stat = {};
};

TEST_F(vp8_decoder, checks_create_and_config_arguments) {
  i32 result = 0;
  kvp8d_create_params params = {{1, 2, 3}, 1, 5};
  EXPECT_EQ(kvp8d_create(nullptr, &result), nullptr);
  EXPECT_EQ(result, KCMN_ERR_PARAM);
  EXPECT_EQ(kvp8d_create(&params, &result), nullptr);
  EXPECT_EQ(result, KCMN_ERR_UNSUPPORTED);

  params.platform_id = 0;
  const host::unique_handle<kvp8d_ctx, kvp8d_delete> handle(kvp8d_create(&params, nullptr));
  // The rows run in order on one handle. The second sets 1, the refused ones must not change that,
  // and the last reads 1 back. The row with id 5 also has the wrong size, which shows that an
  // unknown id is reported first.
  const struct {
    i32 id;
    u32 value, size;
    i32 status;
    u32 value_after;
  } calls[] = {{2100, 9, 4, KCMN_OK, 0},       {100, 1, 4, KCMN_OK, 1},         {100, 2, 4, KCMN_ERR_PARAM, 2},
               {100, 0, 8, KCMN_ERR_PARAM, 0}, {2100, 9, 8, KCMN_ERR_PARAM, 9}, {5, 0, 8, KCMN_ERR_INVALID, 0},
               {2100, 9, 4, KCMN_OK, 1}};
  // A copy, because the call writes through the pointers and the table is const.
  for (auto call : calls) {
    EXPECT_EQ(kvp8d_config(handle.get(), call.id, &call.value, &call.size), call.status) << call.id;
    EXPECT_EQ(call.value, call.value_after);
  }
  u32 four = 4;
  EXPECT_EQ(kvp8d_config(handle.get(), 2100, nullptr, &four), KCMN_ERR_PARAM);
  EXPECT_EQ(kvp8d_config(handle.get(), 2100, &four, nullptr), KCMN_ERR_PARAM);
  EXPECT_EQ(kvp8d_config(nullptr, 2100, &four, &four), KCMN_ERR_PARAM);
}

TEST_F(vp8_decoder, writes_nothing_for_a_bad_call) {
  EXPECT_EQ(decode({}), KCMN_ERR_PARAM);
  codec->platform_deinit();
  EXPECT_EQ(decode(frame_of(inter, 0)), KCMN_ERR_PARAM);
  // The fill is still there, so the refused call did not touch the statistics.
  EXPECT_EQ(stat.picture_out, 0x55555555u);
  codec->platform_init();
  expect_exact(inter);
}

TEST_F(vp8_decoder, reports_shown_and_hidden_frames) {
  const test_stream stream("vp8/07_golden_altref_hidden_probs.ivf");
  u64 shown = 0;
  for (usize i = 0; i < stream.coded.units.size(); ++i) {
    const frame data = frame_of(stream, i);
    // Reset each time, so that a hidden frame has to leave 0 here while a shown one sets 1.
    picture.format = 0;
    ASSERT_EQ(decode(data), KCMN_OK);
    // What a hidden frame reports. Bit 0 of the first byte is clear for a key frame, bit 4 is set
    // for a shown one, and the last two words must keep the fill.
    kcmn_dec_stat expected = {0, 0, 0, static_cast<u32>(data.size()), 0, 0, data[0] & 1u, 0x55555555, 0x55555555};
    if (data[0] & 0x10) {
      expected.picture_out = 1;
      expected.width = picture.width[0];
      expected.height = picture.height[0];
      expected.counter = shown++;
    }
    EXPECT_EQ(std::memcmp(&stat, &expected, sizeof stat), 0) << i;
    EXPECT_EQ(picture.format, expected.picture_out);
  }
  // Without a hidden frame in the stream, the loop would have checked only half of its purpose.
  EXPECT_LT(shown, stream.coded.units.size());

  ASSERT_EQ(decode(frame_of(test_stream("vp8/11_odd_size_67x45.ivf"), 0)), KCMN_OK);
  // Chroma sizes round down: 67x45 gives 33x22. The allocation instead starts from whole
  // macroblocks, 80x48, and adds 64 to each luma dimension and 32 to each chroma dimension.
  EXPECT_EQ((std::array{picture.width[1], picture.height[1], picture.stride[0], picture.stride[1],
                        picture.alloc_rows[0], picture.alloc_rows[1]}),
            (std::array<u32, 6>{33, 22, 80 + 64, 40 + 32, 48 + 64, 24 + 32}));
}

TEST_F(vp8_decoder, refuses_bad_frames_and_recovers) {
  const frame key = frame_of(inter, 0);
  // The flag marks key frames whose 10-byte header is intact and whose data is merely short. They
  // fail like the others, but the unit word is then 0. The width 0xC000 sets only the two scaling
  // bits above the 14-bit width, so the width itself is zero.
  const struct {
    const char* name;
    frame data;
    bool passes_as_first_frame;
  } cases[] = {
      {"two bytes", frame_of(inter, 0, 2), false},
      {"nine bytes", frame_of(inter, 0, 9), false},
      {"start code", with_word(key, 3, 0), false},
      {"no width", with_word(key, 6, 0xC000), false},
      {"no height", with_word(key, 8, 0), false},
      {"too wide", with_word(key, 6, 4081), false},
      {"cut first partition", frame_of(inter, 0, 20), true},
      {"cut first partition of another size", frame_of(resizing, 3, 20), true},
      {"cut inter frame", frame_of(inter, 1, 3), false},
  };
  for (const auto& [name, data, passes_as_first_frame] : cases) {
    SCOPED_TRACE(name);
    codec = create();
    EXPECT_EQ(decode(data), KCMN_ERR_BITSTREAM);
    EXPECT_EQ(stat.unit, passes_as_first_frame ? 0 : KVP8D_UNIT_NO_FIRST_FRAME);
    // Even a key frame with a good header must not count as a reference once its data was refused.
    EXPECT_EQ(decode(frame_of(inter, 1)), KCMN_ERR_BITSTREAM);
    EXPECT_EQ(stat.unit, KVP8D_UNIT_NO_FIRST_FRAME);

    // In mid-stream it changes nothing.
    test::decode_result result;
    // Both calls to `feed` append to one result, so the pictures before and after the bad frame
    // are compared as a single run.
    test::feed(*codec, std::span(inter.coded.units).first(2), result);
    EXPECT_EQ(decode(data), KCMN_ERR_BITSTREAM);
    EXPECT_EQ(stat.unit | stat.picture_out | stat.bytes_consumed, 0u);
    test::feed(*codec, std::span(inter.coded.units).subspan(2), result);
    EXPECT_EQ(result.pictures, inter.expected);
  }
}

// Unlike the cut inside the first partition in the test above, these failures come later and cost
// the decoder its old references.
TEST_F(vp8_decoder, has_no_references_after_a_refused_size_change) {
  const frame key = frame_of(resizing, 3);
  const usize table = end_of_first_partition(key);
  const auto fail_allocation = [&] {
    const test::faults injected({.failing_allocation = 3});
    return decode(key);
  };
  // In turn: nothing after the first partition; a partition size whose upper two bytes are 0xFF,
  // so at least 0xFFFF00 bytes; and a failing third allocation, where the fault object lives for
  // that one call only.
  const std::function<i32()> refusals[] = {
      [&] { return decode(frame_of(resizing, 3, table)); },
      [&] { return decode(with_word(key, table + 1, 0xFFFF)); },
      fail_allocation,
  };
  for (const auto& refusal : refusals) {
    ASSERT_EQ(decode(frame_of(resizing, 0)), KCMN_OK);
    EXPECT_EQ(refusal(), KCMN_ERR_BITSTREAM);
    // Frame 4 is refused with a unit word of 0, not with the no-first-frame code, and decoding
    // from frame 0 then works again.
    EXPECT_EQ(decode(frame_of(resizing, 4)), KCMN_ERR_BITSTREAM);
    EXPECT_EQ(stat.unit, 0u);
    expect_exact(resizing);
  }
}

TEST_F(vp8_decoder, takes_its_threads_from_either_processor_count) {
  const test_stream stream("vp8/10_partitions_8_4_2_1.ivf");
  for (const int source : {KVP8D_CPUS_ONLINE, KVP8D_CPUS_POSSIBLE}) {
    // Counted before the capture starts, so whatever this call prints stays out of the output
    // checked below.
    const int cores = std::min(source == KVP8D_CPUS_ONLINE ? online_processors() : possible_processors(), 8);
    codec = create();
    ASSERT_EQ(codec->configure(source), KCMN_OK);
    const test::faults counted;
    testing::internal::CaptureStdout();
    expect_exact(stream);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(output.ends_with("no. of core = " + std::to_string(cores) + "\n")) << output;
    EXPECT_EQ(output.starts_with("[get_physical_processor_cnt]"), source == KVP8D_CPUS_POSSIBLE);
    // The decoding thread takes a share of the rows itself, so one thread fewer than the core
    // count is started.
    EXPECT_EQ(counted.threads(), cores - 1);
  }
}

TEST(vp8_processors, any_kernel_file_gives_a_count) {
  // The process id keeps test runs that share a temporary directory apart.
  const std::string path = testing::TempDir() + "vp8_possible_" + std::to_string(getpid());
  // The count is the last number plus one, so "0-7" gives 8. Of the fourteen nines only eight
  // count: 99999999 + 1 = 100000000. Null content means that no file is written, which is why each
  // round removes its own.
  const struct {
    const char* content;
    int count;
    const char* complaint;
  } cases[] = {{"0-7\n", 8, nullptr},        {"0\n", 1, nullptr},
               {"0-127\n", 128, nullptr},    {"0-99999999999999", 100000000, nullptr},
               {"0--3", 1, nullptr},         {"none", 1, "buffer is not a character! \n"},
               {"", 1, "file is empty! \n"}, {nullptr, 1, "could not open file! \n"}};
  const std::string tag = "[get_physical_processor_cnt] ";
  for (const auto& [content, count, complaint] : cases) {
    if (content) std::ofstream(path) << content;
    testing::internal::CaptureStdout();
    const int result = possible_processors(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              (complaint ? tag + complaint : "") + tag + std::to_string(count) + " \n");
    EXPECT_EQ(result, count);
    std::filesystem::remove(path);
  }
}

// No stream has these two cases, on which decoders disagree.
TEST(vp8_frame_store, copies_to_altref_first_and_knows_the_first_buffer) {
  // With both copies set to `other`, altref takes golden first, and golden then copies an altref
  // that already equals it. Both end as the old golden; a swap or the opposite order would fail
  // here.
  frame_store frames;
  const frmbuf* const first_buffer = &frames.new_frame();
  const frmbuf* const old_golden = &frames[reference::golden];
  reference_header refs = {};
  refs.copy_to_gf = refs.copy_to_arf = copy_source::other;
  frames.update_references(refs);
  EXPECT_EQ(&frames[reference::golden], old_golden);
  EXPECT_EQ(&frames[reference::altref], old_golden);

  refs.copy_to_gf = copy_source::first_buffer;
  frames.update_references(refs);
  EXPECT_EQ(&frames[reference::golden], first_buffer);
}

}  // namespace
}  // namespace vzr::vp8
