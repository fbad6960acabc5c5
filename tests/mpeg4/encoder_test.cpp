// What is the MPEG-4 Part 2 encoder's own. tests/encoders has what it shares with others.
#include <gtest/gtest.h>

#include <numeric>

#include "support/dct_encoders.h"
#include "support/faults.h"
#include "support/random.h"

namespace vzr::test {
namespace {

using encoder = driven_encoder<mpeg4_api>;
using byte_list = std::vector<u8>;

struct layout {
  int width, height, packet_bytes, header_extension, data_partitioning;

  kmp4ve_param param(int qp) const {
    kmp4ve_param chosen = plain_param<mpeg4_api>(width, height, qp);
    chosen.packet_bytes = packet_bytes;
    chosen.header_extension = header_extension;
    chosen.data_partitioning = data_partitioning;
    return chosen;
  }
};

// Sets one field and leaves the others 0. A value of 0 therefore equals an empty record, which
// lets tests pass a condition as the value.
kmp4ve_ctrl control(u32 kmp4ve_ctrl::*field, u32 value) {
  kmp4ve_ctrl chosen = {};
  chosen.*field = value;
  return chosen;
}

// The sizes of the last VOP's packets, checked against its bytes.
std::span<const u32> packet_sizes(const encoder& coder) {
  // Looks into the encoder's table instead of copying it, so there must be a table, and the sizes
  // should be read before the next encode.
  const std::span<const u32> sizes(coder.stat.packet_table->sizes, coder.stat.packet_count);
  EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0u), coder.last().bytes);
  usize start = 0;
  for (const u32 size : sizes) {
    // Start codes and resync markers both begin with 16 zero bits, so the OR of the first two
    // bytes is 0 only at a true packet start. A size that leads past the end makes at() throw.
    EXPECT_EQ(coder.frames.back().at(start) | coder.frames.back().at(start + 1), 0) << "no start code or marker";
    start += size;
  }
  return sizes;
}

TEST(mpeg4_encoder, every_layout_decodes_exactly_at_every_quantiser) {
  constexpr layout layouts[] = {{100, 60, 0, 0, 0}, {80, 64, 40, 0, 0}, {80, 64, 1, 2, 0}, {80, 64, 0, 0, 1},
                                {70, 50, 20, 1, 1}, {16, 80, 30, 0, 0}, {1, 1, -1, 1, 1},  {33, 17, 100, 0, 2}};
  for (const layout& one : layouts) {
    for (int qp = 1; qp <= 31; ++qp) {
      kmp4ve_param param = one.param(qp);
      // Five pictures at 3 per second run past a full second, and the third is skipped, so the
      // time coding is exercised as well.
      param.frame_rate = 3;
      encoder coder(param);
      for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(coder.encode_next(control(&kmp4ve_ctrl::skip, frame == 2)), KCMN_OK);
        // Only the first layout asks for neither packets nor partitions. Either one is enough for
        // a table, even with a packet size of 0.
        ASSERT_EQ(coder.stat.packet_table != nullptr, &one != layouts);
        if (coder.stat.packet_table) packet_sizes(coder);
      }
      // Compared only after the last picture, so that an error carried along by prediction shows
      // too.
      ASSERT_TRUE(coder.decodes_to_reconstruction()) << "layout " << &one - layouts << ", quantiser " << qp;
    }
  }
}

// Pins every decision, on both architectures.
TEST(mpeg4_encoder, coded_bytes_are_the_known_ones) {
  const struct {
    layout shape;
    int qp, bit_rate;
    u64 digest;
  } cases[] = {
      {{176, 144, 0, 0, 0}, 5, 0, 0x5E2B541B169FF041},       {{176, 144, 300, 1, 0}, 1, 0, 0x6BF28441EB8D2FDF},
      {{170, 100, 150, 0, 1}, 14, 0, 0xE6E71EA3C4BE6EB3},    {{170, 140, 0, 0, 0}, 10, 1200000, 0x43839B07F1E74386},
      {{176, 144, 0, 0, 0}, 10, 400000, 0xD289B03953BED502},
  };
  for (const auto& one : cases) {
    encoder coder(pinned_param<mpeg4_api>(one.shape.param(one.qp), one.bit_rate));
    ASSERT_EQ(coder.encode_footage(40), KCMN_OK) << "case " << &one - cases;
    // Any change to a coding decision changes these digests, so an intended one needs new values
    // here.
    EXPECT_EQ(coder.digest(), one.digest) << "case " << &one - cases;
  }
}

TEST(mpeg4_encoder, stream_headers) {
  kmp4ve_param param = layout{176, 144, 0, 0, 1}.param(8);
  // Junk that kmp4ve_create must set back to 0 in the caller's own record.
  param.reserved0 = 7;
  kmp4v_init();
  const host::unique_handle<kmp4ve_ctx, kmp4ve_delete> handle(kmp4ve_create(&param, nullptr));
  EXPECT_EQ(param.reserved0, 0);
  EXPECT_EQ(kmp4ve_config(handle.get(), 100, nullptr, nullptr), KCMN_ERR_UNSUPPORTED);
  // The key is the same as above, so the missing handle takes precedence over the unsupported key.
  EXPECT_EQ(kmp4ve_config(nullptr, 100, nullptr, nullptr), KCMN_ERR_PARAM);

  const byte_list expected = {0, 0, 1, 0xB0, 8,    0,    0,    1,    0xB5, 9,    0,    0,    1,    0,
                              0, 0, 1, 0x20, 0x00, 0x84, 0x5D, 0x4C, 0x28, 0x2C, 0x20, 0x90, 0xA2, 0x8F};
  EXPECT_EQ(mpeg4_api::headers(handle.get()), expected);

  // One byte too few. The call must fail as a whole and report 0 bytes, not a partial header.
  byte_list room(expected.size() - 1);
  kcmn_enc_output output = {room.data(), 0, static_cast<i32>(room.size()), 0, 0};
  kmp4ve_stat stat;
  EXPECT_EQ(kmp4ve_encode_header(handle.get(), &output, &stat), KCMN_ERR_INTERNAL);
  EXPECT_EQ(stat.common.bytes, 0u);
}

TEST(mpeg4_encoder, uncoded_vops_keep_the_time) {
  kmp4ve_param param = plain_param<mpeg4_api>(16, 16, 8);
  // Puts picture 1 half a second in and picture 2 on the full second, where the time has to carry
  // over.
  param.frame_rate = 2;
  encoder coder(param);
  ASSERT_EQ(coder.encode_next(), KCMN_OK);
  for (int frame = 1; frame < 3; ++frame) ASSERT_EQ(coder.encode_next(control(&kmp4ve_ctrl::skip, 1)), KCMN_OK);
  // The record says 1 even though the picture was skipped.
  EXPECT_EQ(coder.last().coded, 1u);
  EXPECT_EQ(coder.frames[1], (byte_list{0, 0, 1, 0xB6, 0x57, 0x53, 0x13}));  // at 15000 of 30000
  EXPECT_EQ(coder.frames[2], (byte_list{0, 0, 1, 0xB6, 0x68, 0x00, 0x09}));  // a new second
}

TEST(mpeg4_encoder, plain_packets_just_exceed_their_size_and_partitioned_ones_keep_it) {
  for (const int partitioned : {0, 1}) {
    encoder coder(layout{176, 144, 1000, 0, partitioned}.param(12));
    for (const u32 new_size : {0, 0, 500}) {
      ASSERT_EQ(coder.encode_next(control(&kmp4ve_ctrl::packet_bytes, new_size)), KCMN_OK);
      // A 0 in the control record keeps the limit in force. Partitioned packets start at 256
      // although the layout asks for 1000, but they take the 500 as it is.
      const u32 limit = new_size != 0 ? new_size : partitioned ? 256 : 1000;
      EXPECT_EQ(coder.stat.packet_table->packet_bytes, limit);
      const std::span<const u32> sizes = packet_sizes(coder);
      ASSERT_GT(sizes.size(), 1u);
      // The last packet holds whatever is left and may be far smaller.
      for (const u32 size : sizes.first(sizes.size() - 1)) {
        // A plain packet is closed only once it has passed the limit, a partitioned one before it
        // would.
        EXPECT_EQ(size > limit, !partitioned);
        EXPECT_NEAR(size, limit, 200);
      }
    }
  }
}

TEST(mpeg4_encoder, the_last_table_entry_takes_in_further_packets) {
  for (const int partitioned : {0, 1}) {
    // At a size of 1 each of the 22 * 18 = 396 macroblocks gets a packet of its own, more than the
    // table's 256 entries. packet_sizes still finds the sum equal to the VOP's bytes, so the last
    // entry holds all the rest.
    encoder coder(layout{352, 288, 1, 0, partitioned}.param(4));
    ASSERT_EQ(coder.encode_next(), KCMN_OK);
    EXPECT_EQ(packet_sizes(coder).size(), 256u);
    // The start of the last packet, which is the last macroblock, not that of the packet opening
    // the final entry.
    EXPECT_EQ(coder.stat.packet_table->first_mb, 395u);
    EXPECT_TRUE(coder.decodes_to_reconstruction());
  }
}

TEST(mpeg4_encoder, partitions_hold_any_macroblock_and_grow_with_the_packet_size) {
  encoder coder(layout{64, 64, 1, 0, 1}.param(1));
  host::packed_picture noise(64, 64);
  random_source random;
  const kmp4ve_ctrl unlimited = control(&kmp4ve_ctrl::packet_bytes, UINT32_MAX);
  // Draws new noise for each call. A failed encode counts as 0 packets, which no expectation below
  // accepts.
  const auto packets_of_noise = [&](const kmp4ve_ctrl& changes) {
    random.fill(noise.samples());
    return coder.encode(noise.view(), changes) == KCMN_OK ? packet_sizes(coder).size() : 0;
  };

  EXPECT_EQ(packets_of_noise({}), 16u);
  {
    // The larger packets need memory, and the first allocation fails. The braces end the fault
    // before the next encode.
    const faults injected({.failing_allocation = 1});
    EXPECT_EQ(coder.encode(noise.view(), unlimited), KCMN_ERR_NOMEM);
  }
  // Still 16, one per macroblock: the failed call must not have left its packet size behind.
  EXPECT_EQ(packets_of_noise({}), 16u);
  EXPECT_EQ(packets_of_noise(unlimited), 1u);
  EXPECT_TRUE(coder.decodes_to_reconstruction());
}

// After a left-out I-VOP, after few P-VOPs, and after none.
TEST(mpeg4_encoder, a_late_or_forced_i_vop_stays_near_the_quantisers_before_it) {
  kmp4ve_param param = plain_param<mpeg4_api>(176, 144, 20);
  param.bit_rate = 30000;
  param.intra_period = 8;
  encoder coder(param);
  for (u32 frame = 0; frame < 19; ++frame) {
    // The I-VOP due at picture 8 is left out and so comes late; those at 11 and 17 are forced.
    ASSERT_EQ(coder.encode_next({frame == 11 || frame == 17, frame == 8, 0, 0, 0, 0}), KCMN_OK);
    // Allows 20 to 26 for all pictures, so an I-VOP may neither jump away from its neighbours nor
    // disturb those after it.
    EXPECT_NEAR(coder.last().qp, 23, 3) << frame;
  }
}

TEST(mpeg4_encoder, a_foreign_picture_is_refused_after_its_control_record_is_taken) {
  kmp4ve_param param = plain_param<mpeg4_api>(20, 20, 8);
  param.input_buffers = 1;
  encoder coder(param);
  // With input buffers in use, a picture that the encoder did not lend is refused.
  EXPECT_EQ(coder.encode_next({1, 1, 17, 0, 0, 0}), KCMN_ERR_PARAM);

  kcmn_picture lent;
  ASSERT_EQ(kmp4ve_get_inbuf(coder.handle(), 0, &lent), KCMN_OK);
  // The lent buffer's width is 20 rounded up to whole macroblocks.
  EXPECT_EQ(lent.width[0], 32u);
  ASSERT_EQ(coder.encode(lent), KCMN_OK);
  // 17 and not the 8 of the parameters: the refused call's record was kept for this picture.
  EXPECT_EQ(coder.last().qp, 17u);
  EXPECT_EQ(coder.last().type, KMP4VE_PICTURE_I);
}

}  // namespace
}  // namespace vzr::test
