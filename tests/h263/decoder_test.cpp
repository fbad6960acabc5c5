// What the decoder tells its host, and what it does with lost, repeated and damaged units.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "common/base.h"
#include "support/dct_encoders.h"
#include "support/faults.h"
#include "support/streams.h"
#include "vazurizor/h263.h"

namespace vzr::h263 {
namespace {

// ---- Made units, whose macroblocks are flat ----

class unit {
 public:
  // Binary digits; blanks set fields apart.
  unit& bits(std::string_view digits) {
    // Bits fill each byte from the top, and a new zero byte is added when the last is full. With
    // `length_` at 9, a digit lands in bit 6 of the second byte. An unfinished byte keeps zeros at
    // its end.
    for (const char digit : digits) {
      if (digit == ' ') continue;
      if (length_ % 8 == 0) bytes.push_back(0);
      bytes.back() |= (digit == '1') << (7 - length_++ % 8);
    }
    return *this;
  }
  unit& number(int value, int width) {
    while (width--) bits(value >> width & 1 ? "1" : "0");
    return *this;
  }
  // Pads with zeros to a byte boundary first: after 13 bits, -13 & 7 is 3. The 17-bit code and the
  // 5-bit number then take 22 bits, so the fields that follow begin inside the third byte.
  unit& start_code(int group) { return number(0, -length_ & 7).number(1, 17).number(group, 5); }

  // For intra pictures only, as there is no COD bit. The five digits say intra with no coded
  // coefficients; six DC values follow, four luma and two chroma. A DC code counts in steps of 8,
  // which the transform divides out again, so code 50 gives samples of 50. Shades 0, 128 and 255
  // do not work: the first two codes are forbidden and 255 stands for 128.
  unit& intra_mbs(int count, int shade) {
    for (int mb = 0; mb < count; ++mb) {
      bits("1 0011");
      for (int block = 0; block < 6; ++block) number(shade, 8);
    }
    return *this;
  }
  // For inter pictures: a COD bit of 1 copies the macroblock from the reference.
  unit& uncoded_mbs(int count) { return bits(std::string(count, '1')); }

  std::vector<u8> bytes;

 private:
  int length_ = 0;
};

// `fields` begin with the source format.
unit h263_header(std::string_view fields) { return unit().start_code(0).bits("00000000 10 000").bits(fields); }

// 8 by 6 macroblocks for 128x96, and 22 by 18 for 352x288.
constexpr int sqcif_mbs = 48, cif_mbs = 396;

// Source format, intra, four optional modes off, quantiser 4, then no multipoint and no extra
// information. The inter header differs in the fourth bit alone.
unit sqcif_intra() { return h263_header("001 0 0000 00100 0 0"); }
unit sqcif_inter() { return h263_header("001 1 0000 00100 0 0"); }
unit gob(int number) { return unit().start_code(number).bits("00 00100"); }

// The extended header turns on slices. Its last three fields already open the first slice, at
// macroblock 0, which therefore has no start code of its own.
unit sliced_cif_intra() { return h263_header("111 001 011 0 0000010000 1000 000000001 0 00 00100 0 1 000000000 1"); }
// `mba` is the first macroblock of the slice. Nine bits suffice for CIF, and can also hold
// addresses beyond its last, 395.
unit cif_slice(int mba) { return unit().number(1, 17).bits("1").number(mba, 9).bits("00100 1 00"); }

// The version, 1, stands where H.263 has the group number, so the first 22 bits are those of GOB
// 1. Size code 001 announces two 16-bit dimensions; type 0 is intra and 1 is inter.
unit sorenson(int width, int height, int type) {
  return unit()
      .start_code(1)
      .bits("00000000 001")
      .number(width, 16)
      .number(height, 16)
      .number(type, 2)
      .bits("0 00100 0");
}

// Runs of macroblocks in raster order.
struct run {
  int mbs;
  int shade;
  bool operator==(const run&) const = default;
  friend std::ostream& operator<<(std::ostream& out, run r) { return out << r.mbs << " of " << r.shade; }
};
using runs = std::vector<run>;

// Holds one decoder and the records of its last call. The records outlive a restart, so a test can
// mark fields and see whether a call wrote them.
class h263_decoder : public testing::Test {
 protected:
  h263_decoder() { restart(); }

  // Replaces the decoder, so the next good picture starts a new sequence. `picture` and `stat` are
  // left as they were.
  void restart(bool conceal = true) {
    k263_init();
    const k263d_create_params params = {conceal, 0};
    handle.reset(k263d_create(&params, nullptr));
  }

  i32 decode(host::bytes data) {
    // The copy has no spare bytes behind it, so a memory checker can notice a read past the end.
    // It is gone after the call, so the decoder must not depend on the input later.
    const std::vector<u8> exact(data.begin(), data.end());
    const kcmn_dec_input input = host::input_of(exact);
    return k263d_decode(handle.get(), &input, &picture, &stat);
  }
  i32 decode(const unit& made) { return decode(made.bytes); }

  // Of the picture that the last call delivered, if it did.
  runs shades() const {
    // Looks at the top left luma sample of each macroblock, which is enough as they are flat.
    // Equal neighbours join, also across rows. No delivered picture gives no runs.
    runs found;
    for (u32 y = 0; stat.picture_out && y < stat.height; y += mb_size) {
      for (u32 x = 0; x < stat.width; x += mb_size) {
        const int shade = picture.plane[0][y * picture.stride[0] + x];
        if (found.empty() || found.back().shade != shade) found.push_back({0, shade});
        ++found.back().mbs;
      }
    }
    return found;
  }

  host::unique_handle<k263d_ctx, k263d_delete> handle;
  kcmn_picture picture = {};
  kcmn_dec_stat stat = {};
};

// ---- Calls ----

TEST_F(h263_decoder, refuses_bad_create_parameters) {
  i32 status = 0;
  EXPECT_EQ(k263d_create(nullptr, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_PARAM);
  const k263d_create_params other_platform = {0, 1};
  EXPECT_EQ(k263d_create(&other_platform, &status), nullptr);
  EXPECT_EQ(status, KCMN_ERR_UNSUPPORTED);
}

TEST_F(h263_decoder, checks_its_records_before_it_writes_any) {
  const u8 data[4] = {};
  const kcmn_dec_input sound = {data, 0, 4, 0}, empty = {data, 0, 0, 0};
  // The sevens are markers: refused calls must leave them alone. The call that gets as far as the
  // bitstream clears the width but still leaves both aux fields.
  stat.width = stat.aux0 = stat.aux1 = 7;
  // Two faults at once: the empty input must win over the missing `stat`, which alone gives a
  // state error below.
  EXPECT_EQ(k263d_decode(handle.get(), &empty, &picture, nullptr), KCMN_ERR_PARAM);
  EXPECT_EQ(k263d_decode(handle.get(), &sound, nullptr, &stat), KCMN_ERR_PARAM);
  EXPECT_EQ(k263d_decode(handle.get(), &sound, &picture, nullptr), KCMN_ERR_STATE);
  k263d_platform_deinit(handle.get());
  EXPECT_EQ(decode(data), KCMN_ERR_PARAM);
  EXPECT_EQ(stat.width, 7u);

  EXPECT_EQ(k263d_platform_init(handle.get(), nullptr), KCMN_OK);
  EXPECT_EQ(decode(data), KCMN_ERR_BITSTREAM);
  EXPECT_EQ((std::array{stat.width, stat.aux0, stat.aux1}), (std::array{0u, 7u, 7u}));
}

TEST_F(h263_decoder, reports_each_unit_of_a_buffer) {
  // The two zeros before 0x7F look like a start code but lack its final 1 bit, so the decoder must
  // pass over them and count all five bytes as consumed with the first picture.
  const std::vector<u8> junk = {0xFF, 0, 0, 0x7F, 0};
  const unit first = sqcif_intra().intra_mbs(sqcif_mbs, 50), second = sqcif_inter().uncoded_mbs(sqcif_mbs);
  std::vector<u8> data;
  // Ten zeros after the 22 bits of the end code make four bytes, of which three are consumed.
  // Without the fourth the code is refused, as the last call shows.
  for (const auto& part : {junk, first.bytes, second.bytes, unit().start_code(31).number(0, 10).bytes}) {
    data.insert(data.end(), part.begin(), part.end());
  }

  host::bytes rest = data;
  const auto expect_call = [&](i32 status, usize consumed, u32 picture_out, u64 counter, u32 kind, u32 type) {
    EXPECT_EQ(decode(rest), status);
    EXPECT_EQ(std::tie(stat.bytes_consumed, stat.picture_out, stat.counter, stat.unit, stat.pic_type),
              std::tie(consumed, picture_out, counter, kind, type));
    EXPECT_EQ(std::pair(stat.width, stat.height), std::pair(128u, 96u));
    rest = rest.subspan(stat.bytes_consumed);
  };
  expect_call(KCMN_NEW_SEQUENCE, junk.size() + first.bytes.size(), 1, 0, 0, K263_PICTURE_INTRA);
  EXPECT_EQ(std::pair(picture.stride[0], picture.alloc_rows[1]), std::pair(128u + 64, 48u + 32));
  expect_call(KCMN_OK, second.bytes.size(), 1, 1, 0, K263_PICTURE_INTER);
  // A marker: a call that delivers no picture must not touch the picture record.
  picture.format = 0;
  expect_call(KCMN_OK, 3, 0, 0, K263_UNIT_END_OF_SEQUENCE, K263_PICTURE_INTER);
  EXPECT_EQ(picture.format, 0u);
  EXPECT_EQ(decode(unit().start_code(31)), KCMN_ERR_BITSTREAM);  // only three bytes
}

TEST_F(h263_decoder, sets_up_memory_again_after_a_failure) {
  ASSERT_EQ(decode(sorenson(16, 16, 0).intra_mbs(1, 50)), KCMN_NEW_SEQUENCE);
  const unit larger = sorenson(32, 16, 0).intra_mbs(2, 60);
  {
    // The larger size needs new memory, and its second allocation fails. The fault ends with the
    // block, so the retry can succeed.
    const test::faults second_frame({.failing_allocation = 2});
    EXPECT_EQ(decode(larger), KCMN_ERR_NOMEM);
  }
  // After the failure there is no picture size to decode with, so a GOB is refused until a header
  // sets up the sequence again.
  EXPECT_EQ(decode(gob(2).uncoded_mbs(1)), KCMN_ERR_STATE);
  EXPECT_EQ(decode(larger), KCMN_NEW_SEQUENCE);
  EXPECT_EQ(shades(), (runs{{2, 60}}));
}

// ---- Headers ----

TEST_F(h263_decoder, a_refused_header_leaves_no_trace) {
  // The custom format codes the width as (n + 1) * 4 and the height as n * 4, so 000000011 is 16
  // samples wide while a height code of 0 really means 0.
  const auto custom = [](std::string_view format) {
    return h263_header("111 001 110 0 0000000000 1000 000000001 0").bits(format).bits("00100 0");
  };
  const struct {
    const char* fault;
    unit header;
    i32 status = KCMN_ERR_BITSTREAM;
  } cases[] = {
      {"arithmetic coding", h263_header("010 0 0100 00100 0 0")},
      {"PB frame", h263_header("010 1 0001 00100 0 0")},
      {"quantiser 0", h263_header("010 0 0000 00000 0 0")},
      {"continuous presence", h263_header("010 0 0000 00100 1 0")},
      {"ends within PSUPP", h263_header("010 0 0000 00100 0 1 00")},
      {"B picture", h263_header("111 001 010 0 0000000000 1000 011000001 0 00100 0")},
      {"reduced resolution", h263_header("111 001 010 0 0000000000 1000 001010001 0 00100 0")},
      {"UUI 00", h263_header("111 001 010 0 1000000000 1000 000000001 0 00 00100 0")},
      {"first slice without SEPB3", h263_header("111 001 010 0 0000010000 1000 000000001 0 00 00100 0 1 0000000 0")},
      {"height 0", custom("0010 000000011 1 000000000")},
      {"aspect ratio 0", custom("1111 000000011 1 000000100 00000001 00000000")},
      {"nothing to inherit", h263_header("111 000 000000001 0 00100 0"), KCMN_ERR_STATE},
      {"Sorenson width 0", sorenson(0, 16, 0)},
      {"Sorenson height 4081", sorenson(16, 4081, 0)},
      {"group number 25", gob(25)},
      {"GOB of no picture", gob(2).intra_mbs(8, 50), KCMN_ERR_INVALID},
  };
  for (const auto& [fault, header, status] : cases) {
    SCOPED_TRACE(fault);
    restart();
    EXPECT_EQ(decode(header), status);
    EXPECT_EQ(stat.bytes_consumed, 0u);
    // A new-sequence status for this good picture shows that the refused header set up nothing.
    // Each case has a fresh decoder, so none can hide behind the one before.
    EXPECT_EQ(decode(sqcif_intra().intra_mbs(sqcif_mbs, 50)), KCMN_NEW_SEQUENCE);
  }
}

TEST_F(h263_decoder, recovers_from_taking_gob_1_for_sorenson) {
  ASSERT_EQ(decode(sorenson(16, 16, 0).intra_mbs(1, 50)), KCMN_NEW_SEQUENCE);
  EXPECT_EQ(decode(sqcif_intra().intra_mbs(8, 60)), KCMN_NEW_SEQUENCE);
  // These 22 leading bits could also open a Sorenson picture, and the decoder has just seen one.
  // They must count as GOB 1 here, whose 40 macroblocks fill rows 1 to 5 without further headers.
  EXPECT_EQ(decode(gob(1).intra_mbs(40, 70)), KCMN_OK);
  EXPECT_EQ(shades(), (runs{{8, 60}, {40, 70}}));
}

TEST_F(h263_decoder, a_sorenson_picture_has_no_gobs) {
  EXPECT_EQ(decode(sorenson(16, 32, 0).intra_mbs(1, 50).start_code(2).bits("00 00100").intra_mbs(1, 50)),
            KCMN_ERR_INVALID);
  // The status is not a new sequence: the broken picture before it had already set the size.
  EXPECT_EQ(decode(sorenson(16, 32, 0).intra_mbs(2, 60)), KCMN_OK);
  EXPECT_EQ(shades(), (runs{{2, 60}}));
}

// ---- Macroblocks ----

TEST_F(h263_decoder, a_damaged_macroblock_leaves_no_coefficients_behind) {
  // COD, INTER, only block 0 coded.
  const auto inter_mb = [](std::string_view rest) { return sorenson(16, 16, 1).bits("0 1 1011").bits(rest); };
  const std::pair<const char*, unit> cases[] = {
      {"MCBPC", sorenson(16, 16, 1).bits("0 0000000001101 111")},
      {"CBPY", sorenson(16, 16, 1).bits("0 1 000001 111111111")},
      {"MVD", inter_mb("000000000001 111111111")},
      {"TCOEF", inter_mb("1 1 1111 0 1111 0 0000000001 111111111")},
      {"run beyond the block", inter_mb("1 1 1111 0 1111 0 0000011 0 1 111110 0000001")},
      {"cut short", inter_mb("1 1 1111 0 1111 0 0000011 1 1 0")},
  };
  // One decoder goes through all the cases, since what a failed macroblock leaves behind is what
  // is tested.
  for (const auto& [fault, damaged] : cases) {
    SCOPED_TRACE(fault);
    EXPECT_EQ(decode(damaged), KCMN_ERR_INVALID);
    EXPECT_EQ(decode(sorenson(16, 16, 0).intra_mbs(1, 50)), KCMN_OK);
    EXPECT_EQ(decode(inter_mb("1 1 0000011 0 1 000001 0000000")), KCMN_OK);  // a full transform of nothing
    // The last macroblock's one coefficient has level 0, so it adds nothing to the copied 50. A
    // coefficient left over from the damaged one would be transformed with it and could show here.
    EXPECT_EQ(shades(), (runs{{1, 50}}));
  }
}

// ---- Losses ----

TEST_F(h263_decoder, conceals_a_lost_slice_and_the_macroblocks_before_it) {
  for (const bool conceal : {true, false}) {
    restart(conceal);
    // The picture to conceal from.
    decode(sliced_cif_intra().intra_mbs(cif_mbs, 50));
    EXPECT_EQ(decode(sliced_cif_intra().intra_mbs(150, 60)), KCMN_OK);
    EXPECT_EQ(decode(cif_slice(200).intra_mbs(50, 70)), KCMN_OK);
    EXPECT_EQ(shades(), runs{});
    EXPECT_EQ(decode(cif_slice(300).intra_mbs(96, 80)), KCMN_OK);
    // Macroblocks 150 to 199 and 250 to 299 are missing. With concealment, 99 of the 150 received
    // before the first gap are given up too, so 99 + 50 = 149 show the old 50, while the slice
    // between the gaps stays whole. Without it, what arrived stays and the gaps are 0.
    EXPECT_EQ(shades(), conceal ? (runs{{51, 60}, {149, 50}, {50, 70}, {50, 50}, {96, 80}})
                                : (runs{{150, 60}, {50, 0}, {50, 70}, {50, 0}, {96, 80}}));
  }
}

TEST_F(h263_decoder, an_unfinished_picture_is_concealed_and_counted_but_not_delivered) {
  decode(sqcif_intra().intra_mbs(sqcif_mbs, 50));
  EXPECT_EQ(decode(sqcif_intra().intra_mbs(8, 60)), KCMN_OK);
  // GOB 2 starts at macroblock 16, so row 1, macroblocks 8 to 15, never arrives.
  EXPECT_EQ(decode(gob(2).intra_mbs(32, 60)), KCMN_OK);
  EXPECT_EQ(shades(), runs{});
  EXPECT_EQ(decode(sqcif_inter().uncoded_mbs(sqcif_mbs)), KCMN_OK);
  // An uncoded picture shows its reference: 50 throughout, with none of the 60 that did arrive.
  // The counter reaches 2 because the undelivered picture took 1.
  EXPECT_EQ(shades(), (runs{{sqcif_mbs, 50}}));
  EXPECT_EQ(stat.counter, 2u);
}

TEST_F(h263_decoder, counts_a_repeated_slice_once_and_refuses_a_late_one) {
  const unit middle = cif_slice(132).intra_mbs(132, 60);
  decode(sliced_cif_intra().intra_mbs(132, 50));
  // Three slices of 132 make 396. If the repeat counted, the total would be reached here and the
  // picture delivered without its last slice.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(decode(middle), KCMN_OK);
    EXPECT_EQ(shades(), runs{});
  }
  // The address is one past the last macroblock, and refusing it must not disturb the open
  // picture.
  EXPECT_EQ(decode(cif_slice(cif_mbs).intra_mbs(1, 70)), KCMN_ERR_BITSTREAM);
  EXPECT_EQ(decode(cif_slice(264).intra_mbs(132, 70)), KCMN_OK);
  EXPECT_EQ(shades(), (runs{{132, 50}, {132, 60}, {132, 70}}));
  // The picture is already delivered, so its slice has nowhere to go.
  EXPECT_EQ(decode(middle), KCMN_ERR_INVALID);
}

TEST(h263_stream, is_exact_again_from_the_intra_picture_after_any_loss) {
  for (const char* name : {"h263/04_gob_packets_eos.ivf", "h263/10_plus_slice_packets.ivf"}) {
    const test::test_stream stream(name);
    const std::span<const host::bytes> units = stream.coded.units;
    for (usize lost = 0; lost < units.size(); ++lost) {
      test::decode_result damaged, again;
      const auto decoder = stream.create_decoder({.conceal = true}, damaged);
      test::feed(*decoder, units.first(lost), damaged);
      test::feed(*decoder, units.subspan(lost + 1), damaged);
      // The same decoder gets the whole stream again, with no reset, so whatever the loss left
      // behind must be gone by the first intra picture.
      test::feed(*decoder, units, again);
      EXPECT_EQ(again.pictures, stream.expected) << name << " without unit " << lost;
    }
  }
}

// The units of a coded picture, split at its byte-aligned start codes.
std::vector<host::bytes> units_of(host::bytes picture) {
  std::vector<host::bytes> units;
  usize start = 0;
  // Starting at 1 keeps the code at the very beginning from making an empty unit. Codes at 0, 40
  // and 90 of 120 bytes give units of 40, 50 and 30. The units are views, so the picture must
  // outlive them.
  for (usize i = 1; i + 2 < picture.size(); ++i) {
    if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] >= 0x80) {
      units.push_back(picture.subspan(start, i - start));
      start = i;
    }
  }
  units.push_back(picture.subspan(start));
  return units;
}

// In the middle of a stream, with no new decoder: whatever packet of an inter picture goes missing, the intra picture
// that follows and everything after it come out as the encoder reconstructed them.
TEST(h263_stream, is_exact_from_the_next_intra_picture_after_a_lost_packet) {
  // Intra pictures are 0 and 4, so the damaged picture 2 is an inter picture and the last four
  // pictures must be exact.
  constexpr int frames = 8, intra_period = 4, damaged = 2;
  const struct {
    int mode, gob_interval, slice_bytes;
  } layouts[] = {{K263E_MODE_BASELINE, 1, 0}, {K263E_MODE_DEBLOCKING, 0, 150}};
  for (const auto& layout : layouts) {
    k263e_param param = test::plain_param<test::h263_api>(176, 144, 6);
    param.mode = layout.mode;
    param.gob_interval = layout.gob_interval;
    param.slice_bytes = layout.slice_bytes;
    param.intra_period = intra_period;
    test::driven_encoder<test::h263_api> coder(param);
    test::checksums recon;
    for (int frame = 0; frame < frames; ++frame) {
      ASSERT_EQ(coder.encode_next(), KCMN_OK);
      recon.push_back(host::checksum_line(coder.last().recon));
    }
    const std::vector<host::bytes> units = units_of(coder.frames[damaged]);
    ASSERT_GT(units.size(), 4u);

    for (usize lost = 0; lost < units.size(); ++lost) {
      SCOPED_TRACE("mode " + std::to_string(layout.mode) + " without unit " + std::to_string(lost));
      // Pictures 0 and 1 whole, picture 2 without one of its units, then 3 to 7 whole.
      std::vector<host::bytes> fed(coder.frames.begin(), coder.frames.begin() + damaged);
      fed.insert(fed.end(), units.begin(), units.begin() + static_cast<isize>(lost));
      fed.insert(fed.end(), units.begin() + static_cast<isize>(lost) + 1, units.end());
      fed.insert(fed.end(), coder.frames.begin() + damaged + 1, coder.frames.end());

      i32 status = KCMN_OK;
      const auto decoder = host::find_decoder("h263")->create({.conceal = true}, status);
      test::decode_result decoded;
      test::feed(*decoder, fed, decoded);
      // A loss may cost a picture, so the comparison below counts back from the end; this check
      // keeps it from reaching before the beginning.
      ASSERT_GE(decoded.pictures.size(), usize{frames - intra_period});
      EXPECT_TRUE(std::equal(recon.end() - intra_period, recon.end(), decoded.pictures.end() - intra_period));
      // Shows that the loss did harm, without which the exact ending would prove nothing.
      EXPECT_NE(decoded.pictures[damaged], recon[damaged]);
    }
  }
}

}  // namespace
}  // namespace vzr::h263
