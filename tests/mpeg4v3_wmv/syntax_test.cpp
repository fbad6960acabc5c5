// Hand-written pictures, for what no valid stream holds.
#include "calls.h"

namespace vzr::test {
namespace {

// Blanks set the fields apart.
std::vector<uint8_t> bits(const std::string& digits) {
  std::vector<uint8_t> bytes;
  int count = 0;
  for (const char digit : digits) {
    if (digit == ' ') continue;
    if (count % 8 == 0) bytes.push_back(0);
    bytes.back() |= (digit == '1') << (7 - count++ % 8);
  }
  return bytes;
}

// All at quantiser 9, with DC table 0 and vector table 1. The P headers have no skip bits; `set` is the run/level set's
// code.
std::string v3_p_header(const std::string& set = "0") { return "01 01001 0 " + set + " 0 1 "; }
std::string wmv8_p_header(const std::string& set = "0") { return "1 01001 00 0 " + set + " 0 1 "; }
const std::string wmv8_sequence = "00000 00000000000 000000 001 0000000";
std::string wmv7_i_header(const std::string& bit_rate) { return "00 01001 10111 00000 " + bit_rate + " 0 "; }

// An inter macroblock with a zero vector and only its V block coded.
const std::string v3_coded_v = "0000000 00 ";
const std::string wmv8_coded_v = "00010000 00 ";
const std::string escape = "000001101 ";

// An intra macroblock without AC levels, whose first block has this DC difference.
std::string flat_intra(const std::string& difference) { return "1 0 " + difference + " 1 1 1 00 00 "; }

struct outcome {
  int32_t status;
  int sample;  // the first of the plane, or -1 without a picture

  bool operator==(const outcome&) const = default;
  friend void PrintTo(const outcome& o, std::ostream* out) { *out << o.status << ", " << o.sample; }
};

// Of the last of some 16x16 pictures.
outcome outcome_of(std::string_view name, std::initializer_list<std::string> pictures, int plane, int threads = 1) {
  const auto decoder = make_decoder(name, 16, 16, threads);
  if (name == "wmv8") decode(*decoder, bits(wmv8_sequence));
  outcome last = {};
  for (const std::string& picture : pictures) {
    const auto sink = [&](const kcmn_picture& delivered) { last.sample = delivered.plane[plane][0]; };
    last.sample = -1;
    last.status = decoder->feed(bits(picture), sink);
    if (last.status == KCMN_OK) last.status = decoder->drain(sink);
  }
  return last;
}

TEST(wmv_syntax, damage_in_a_block_ends_it_in_mpeg4v3_and_fails_the_later_formats) {
  const struct {
    std::string set, v3_events, wmv_events;
  } cases[] = {
      {"0", escape + "1" + escape, escape + "01" + escape},
      {"11", "000000000", "000000000"},
      {"0", "100 0" + escape + "00 1 111111 00000001", "100 0" + escape + "00 1 1 11 111111 0 01"},
  };
  const std::string more_data = "11111111";
  for (const auto& [set, v3_events, wmv_events] : cases) {
    SCOPED_TRACE(wmv_events);
    EXPECT_EQ(outcome_of("mpeg4v3", {v3_p_header(set) + v3_coded_v + v3_events + more_data}, 0), (outcome{0, 128}));
    for (const int threads : {1, 3}) {
      const outcome refused = {KCMN_ERR_BITSTREAM, -1};
      EXPECT_EQ(outcome_of("wmv7", {v3_p_header(set) + v3_coded_v + wmv_events + more_data}, 0, threads), refused);
      EXPECT_EQ(outcome_of("wmv8", {wmv8_p_header(set) + wmv8_coded_v + wmv_events + more_data}, 0, threads), refused);
    }
  }
}

TEST(wmv_syntax, an_escaped_level_of_zero_gets_the_bias) {
  const std::string zero_dc = escape + "00 1 1 00 000 1 00";
  EXPECT_EQ(outcome_of("mpeg4v3", {v3_p_header() + v3_coded_v + escape + "00 1 000000 00000000"}, 2),
            (outcome{0, 129}));
  EXPECT_EQ(outcome_of("wmv7", {v3_p_header() + v3_coded_v + zero_dc}, 2), (outcome{0, 129}));
  EXPECT_EQ(outcome_of("wmv8", {wmv8_p_header() + wmv8_coded_v + zero_dc}, 2), (outcome{0, 127}));
}

TEST(wmv_syntax, a_dc_escape_may_hold_a_small_magnitude) {
  const std::string header = "00 01001 10111 0 0 0 ";
  const outcome plain = outcome_of("mpeg4v3", {header + flat_intra("0001 1")}, 0);
  EXPECT_EQ(plain, (outcome{0, 123}));
  EXPECT_EQ(outcome_of("mpeg4v3", {header + flat_intra("000001100000011110001111 00000010 1")}, 0), plain);
}

TEST(wmv_syntax, wmv7_reads_the_set_codes_again_once_the_bit_rate_is_low) {
  const std::string sets_per_macroblock = wmv7_i_header("00000110011") + "1 0 " + flat_intra("1");
  const std::string sets_per_picture = wmv7_i_header("00000110010") + "11 11 0 " + flat_intra("0001 1");
  EXPECT_EQ(outcome_of("wmv7", {sets_per_macroblock, sets_per_picture}, 0), (outcome{0, 125}));
}

TEST(wmv_syntax, bad_headers) {
  const outcome refused = {KCMN_ERR_INVALID, -1};
  EXPECT_EQ(outcome_of("wmv7", {"00 01001 10111 0000"}, 0), refused);
  EXPECT_EQ(outcome_of("wmv8", {"1 00000 00 0 0 0 1 1111"}, 0), refused);

  const auto no_slices = make_decoder("wmv8", 16, 16);
  EXPECT_EQ(decode(*no_slices, std::vector<uint8_t>(4)).status, KCMN_OK);
  EXPECT_EQ(decode(*no_slices, bits("0 0000000 01001 0 0 0 " + flat_intra("1"))).status, KCMN_ERR_INVALID);
}

TEST(wmv_syntax, mpeg4v3_takes_any_picture_type_and_slice_code) {
  const auto decoder = make_decoder("mpeg4v3", 16, 32);
  for (const char* slice_code : {"00000", "10101", "10110", "11111"}) {
    const std::string header = std::string("00 01001 ") + slice_code + " 0 0 0 ";
    const call_result result = decode(*decoder, bits(header + flat_intra("0001 1") + flat_intra("1")));
    EXPECT_EQ(result.luma(0, 16), 123) << "one slice predicts from above, code " << slice_code;
  }

  // The skip flag is set, yet the macroblock has no skip bit.
  const call_result result = decode(*decoder, bits("11 01001 1 0 0 1 " + v3_coded_v + escape + "00 1 000000 00000100"));
  EXPECT_EQ(std::tuple(result.stat.unit, result.picture.plane[2][0]), std::tuple(3, 138));
}

}  // namespace
}  // namespace vzr::test
