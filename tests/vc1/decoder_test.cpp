// What a host sees of the VC-1 decoder besides the pictures of valid streams.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/picture.h"
#include "support/streams.h"
#include "vazurizor/vc1.h"

namespace vzr::test {
namespace {

using unit = std::vector<uint8_t>;
using units = std::vector<unit>;
using statuses = std::vector<int32_t>;

// Feeds recorded streams and units built bit by bit to the VC-1 decoder, and compares statuses,
// status words and picture checksums with what a host should see. `player` calls the bare kvc1d
// functions one unit at a time, while `create`, `feed` and `decode` go through the host adapter
// and need a drain to bring out the pictures still held. Two delays shape the expectations: an
// anchor waits in the decoder until the next anchor has ended, and with worker threads a picture
// comes out one call later still. The parameterised tests therefore run with one thread and with
// three.
constexpr int32_t ok = KCMN_OK, damaged = KCMN_ERR_BITSTREAM, invalid = KCMN_ERR_INVALID, missing = KCMN_ERR_STATE,
                  unsupported = KCMN_ERR_UNSUPPORTED;

// Joins bytes into one longer unit or units into one longer stream, depending on T: `header +
// entry` is a single unit, `{header, entry}` would be two. The left operand is taken by value, so
// neither source changes.
template <class T>
std::vector<T> operator+(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A stream of tests/data whose units a test may change.
struct stream {
  units coded;
  checksums expected;

  explicit stream(const std::filesystem::path& path) {
    const test_stream file("vc1" / path);
    for (const host::bytes each : file.coded.units) coded.emplace_back(each.begin(), each.end());
    expected = file.expected;
  }
};

std::unique_ptr<host::decoder> create(host::decoder_options options) {
  int32_t status = ok;
  return host::find_decoder("vc1")->create(options, status);
}

void feed(host::decoder& decoder, const units& coded, decode_result& result) {
  test::feed(decoder, std::vector<host::bytes>(coded.begin(), coded.end()), result);
}

decode_result decode(const units& coded, host::decoder_options options) {
  const auto decoder = create(options);
  decode_result result;
  feed(*decoder, coded, result);
  // Without the drain the last anchor, and with workers the picture in flight, would be absent
  // from the result.
  drain(*decoder, result);
  return result;
}

bool ends_with(const checksums& all, const checksums& tail) {
  // The size test has to come first: this form of std::equal reads as many elements from `all` as
  // `tail` has.
  return all.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), all.rbegin());
}

// The bare interface.
struct player {
  host::unique_handle<kvc1d_ctx, kvc1d_delete> handle;
  kcmn_picture picture = {};
  kcmn_dec_stat stat = {};

  explicit player(int threads) {
    kvc1_init();
    // One thread is asked for as 0, since a count of 1 is refused, as the `arguments` test checks.
    const kvc1d_create_params params = {0, 0, threads == 1 ? 0u : threads};
    handle.reset(kvc1d_create(&params, nullptr));
  }

  // `picture` and `stat` live on between calls, so a field that a call leaves alone keeps its old
  // value. Tests plant a 7 in a field to detect exactly that.
  int32_t decode(const unit& coded) {
    const kcmn_dec_input input = host::input_of(coded);
    return kvc1d_decode(handle.get(), &input, &picture, &stat);
  }
  int32_t last_frame() { return kvc1d_get_last_frame(handle.get(), &picture, &stat); }

  // picture_out, width, height, bytes_consumed, counter, unit, pic_type
  std::vector<uint64_t> words() const {
    return {stat.picture_out, stat.width, stat.height, stat.bytes_consumed, stat.counter, stat.unit, stat.pic_type};
  }
};

// ---- Units by hand ----

unit from_bits(std::string_view digits) {
  // Fills each byte from its highest bit and pads the last with zeros. "110 0 01001" has nine
  // digits and becomes 0xC4 0x80. Spaces only group the digits.
  unit bytes;
  int count = 0;
  for (const char digit : digits) {
    if (digit == ' ') continue;
    if (count % 8 == 0) bytes.push_back(0);
    bytes.back() |= (digit == '1') << (7 - count++ % 8);
  }
  return bytes;
}

unit start_code(uint8_t suffix, const std::string& payload = "") {
  // The added 1 marks the end of the payload, and the zeros that fill its byte follow it:
  // "000000001 0" becomes 0x00 0xA0. Nothing is escaped, so a payload must not itself contain the
  // bytes 0 0 1.
  return unit{0, 0, 1, suffix} + from_bits(payload + "1");
}

// 32 x 16 unless the width is given, as MAX_CODED_WIDTH.
unit sequence_header(const std::string& width = "000000001111", const std::string& interlace = "0") {
  // Both sizes are coded as half the size less one, in 12 bits: 000000001111 is 15, for a width of
  // 32, and 000000000111 is 7, for a height of 16.
  return start_code(0x0F, "11 111 01 111 11111 0" + width + "000000000111 0" + interlace + "0010 0 0");
}

// With DQUANT 1 and an implicit quantiser.
unit entry_point(const std::string& link = "01", const std::string& size = "0") {
  // `link` holds the broken and the closed flag, in that order. `size` is "0", or "1" with a width
  // and a height coded as in the sequence header. The "coded sizes" case accepts 30 x 16, which
  // still takes two macroblocks, but refuses 16 x 16, which takes one, and 32 x 18, which exceeds
  // the sequence.
  return start_code(0x0E, link + "0 1 000 01 0 0 00" + size + "0 0");
}

// An I picture with PQUANT 6 and the mid-rate coding sets, of two macroblocks.
const std::string flat_mb = "1 0 1111 00 00";
unit intra_frame(const std::string& vopdquant = "0", const std::string& first_mb = flat_mb) {
  return start_code(0x0D, "110 0 01001 0 0000 11 11 0" + vopdquant + first_mb + flat_mb);
}
// The symbols end the first macroblock, so they must close their block themselves; otherwise the
// decoder would read the bits of the second macroblock as more symbols.
unit intra_frame_with_cr_symbols(const std::string& symbols) {
  return intra_frame("0", "010111 0 1111 00 00" + symbols);
}

// A sequence record of 36 bytes: seven little-endian words and 12 zero bytes. The height is fixed
// at 16, so a width of 16 gives the single macroblock that `main_frame` codes.
unit record(uint8_t profile, uint16_t width, const std::string& multires = "0") {
  const auto word = [](uint32_t value) { return unit{uint8_t(value), uint8_t(value >> 8), 0, 0}; };
  unit struct_c = from_bits("0000 111 11111 0 0" + multires + "1 0 0 00 0 0 0 0 0 000 00 0 1");
  // The profile takes the top four bits of the byte, which the bit string leaves at zero: profile
  // 4 turns 0x0F into 0x4F.
  struct_c[0] |= profile << 4;
  return unit{0, 0, 0, 0xC5} + word(4) + struct_c + word(16) + word(width) + word(12) + unit(12);
}

// An I picture of one macroblock.
unit main_frame(const std::string& respic = "") { return from_bits("00 0 1111111 01001" + respic + "0 0 0" + flat_mb); }

class vc1 : public testing::TestWithParam<int> {
 protected:
  const int threads = GetParam();
};
INSTANTIATE_TEST_SUITE_P(, vc1, testing::Values(1, 3), testing::PrintToStringParamName());

// The decoder's state decides which status a bad unit gets. The header that is too wide is
// `invalid` while no sequence has been accepted, but `damaged` after one, and then frames are
// `missing` until a sequence header and an entry point arrive again. The lists hold for both
// thread counts, so each failure must be reported by the call that brings the unit.
TEST_P(vc1, statuses) {
  const unit header = sequence_header(), entry = entry_point(), start = header + entry, frame = intra_frame();
  // The width field is 2040 here, which stands for 4082 samples.
  const unit too_wide = sequence_header("011111111000"), slice = start_code(0x0B, "000000001 0");
  const unit main = record(4, 16);
  // The escape prefix of the AC symbols. A 1 after it must be followed by an ordinary symbol, so a
  // second escape there is damage. After 00 the run is written out: 111110 is 62, which from
  // coefficient 1 reaches 63, the last of the block, while 111111 would reach 64.
  const std::string escape = "0000011";
  const struct {
    const char* what;
    units coded;
    statuses expected;
  } cases[] = {
      {"no sequence", {frame, {0, 0, 1}, unit(main.begin(), main.end() - 1), main}, {invalid, invalid, invalid, ok}},
      {"refused records", {record(12, 16), record(8, 16), start}, {unsupported, invalid, ok}},
      {"refused sizes",
       {main, record(0, 0), main_frame(), record(0, 4081), main, main_frame()},
       {ok, unsupported, missing, unsupported, ok, ok}},
      {"more than a record", {main + main_frame(), main_frame()}, {ok, ok}},
      {"RESPIC", {record(4, 16, "1"), main_frame("00"), main_frame("01")}, {ok, ok, damaged}},
      {"first header refused", {too_wide, sequence_header("000000001111", "1"), main}, {invalid, invalid, ok}},
      {"later header refused", {start, too_wide, frame, start, frame}, {ok, damaged, missing, ok, ok}},
      {"entry point apart", {header, frame, entry, frame}, {ok, missing, ok, ok}},
      {"no entry point", {header + start_code(0x1F, "0101 0101 0101 0101"), frame}, {ok, missing}},
      {"entry point after user data", {header + start_code(0x1F) + entry, frame}, {ok, ok}},
      {"broken and closed", {start, entry_point("11"), frame}, {ok, damaged, ok}},
      {"coded sizes",
       {start, entry_point("01", "1 000000001110 000000000111"), entry_point("01", "1 000000000111 000000000111"),
        entry_point("01", "1 000000001111 000000001000")},
       {ok, ok, damaged, damaged}},
      {"other units",
       {start,
        start_code(0x0A),
        start_code(0x1B),
        start_code(0x0C),
        start_code(0x1A),
        start_code(0x20),
        {0, 0, 1},
        main},
       {ok, ok, ok, missing, missing, missing, damaged, damaged}},
      {"slice of no picture", {start, slice, frame, slice}, {ok, damaged, ok, damaged}},
      {"picture headers",
       {start,
        {0, 0, 1, 0x0D},
        start_code(0x0D, "110 0 00000 1111 1111 1111"),
        start_code(0x0D, "10 0 1111110 01001 1111 1111 1111 1111 1111 1111 1111")},
       {ok, damaged, damaged, damaged}},
      {"ALTPQUANT 1 and 0", {start, intra_frame("1 00 111 00001"), intra_frame("1 00 111 00000")}, {ok, ok, damaged}},
      {"AC symbols",
       {start, intra_frame_with_cr_symbols(escape + "1 0111 0"),
        intra_frame_with_cr_symbols(escape + "1" + escape + "0"), intra_frame_with_cr_symbols("000000000111"),
        intra_frame_with_cr_symbols(escape + "00 1 001 11 111110 0 1"),
        intra_frame_with_cr_symbols(escape + "00 1 001 11 111111 0 1")},
       {ok, ok, damaged, damaged, ok, damaged}},
  };
  for (const auto& [what, coded, expected] : cases) {
    // A new decoder for each case, because the statuses depend on what came before.
    player decoder(threads);
    statuses actual;
    for (const unit& each : coded) actual.push_back(decoder.decode(each));
    EXPECT_EQ(actual, expected) << what;
  }
}

TEST_P(vc1, arguments) {
  player decoder(threads);
  auto& [handle, picture, stat] = decoder;
  const unit coded = record(4, 16);
  const kcmn_dec_input input = host::input_of(coded), no_data = {nullptr, 0, 1, 0}, empty = {coded.data(), 0, 0, 0};
  EXPECT_EQ(kvc1d_decode(nullptr, &input, &picture, &stat), KCMN_ERR_PARAM);
  EXPECT_EQ(kvc1d_decode(handle.get(), &no_data, &picture, nullptr), KCMN_ERR_PARAM);
  EXPECT_EQ(kvc1d_decode(handle.get(), &input, nullptr, &stat), KCMN_ERR_PARAM);
  // A missing status record is answered with the state error, not the parameter error that a
  // missing picture gets.
  EXPECT_EQ(kvc1d_decode(handle.get(), &input, &picture, nullptr), missing);
  // With workers an empty unit is a request for the picture in flight, so it is a valid call; with
  // one thread nothing can be in flight and it is refused.
  EXPECT_EQ(kvc1d_decode(handle.get(), &empty, &picture, nullptr), threads == 1 ? KCMN_ERR_PARAM : missing);
  EXPECT_EQ(kvc1d_decode(handle.get(), &empty, &picture, &stat), threads == 1 ? KCMN_ERR_PARAM : ok);
  EXPECT_EQ(kvc1d_get_last_frame(handle.get(), &picture, nullptr), KCMN_ERR_PARAM);
  // The handle survives the deinit, but decoding is refused until the platform is initialised
  // again.
  kvc1d_platform_deinit(handle.get());
  EXPECT_EQ(decoder.decode(coded), KCMN_ERR_PARAM);
  EXPECT_EQ(kvc1d_platform_init(handle.get(), nullptr), ok);
  EXPECT_EQ(decoder.decode(coded), ok);

  int32_t status = ok;
  const kvc1d_create_params refused = {0, 0, 1};
  EXPECT_EQ(kvc1d_create(&refused, &status), nullptr);
  EXPECT_EQ(status, unsupported);
}

TEST_P(vc1, status_record) {
  using words = std::vector<uint64_t>;
  const units coded = stream("10_adv_p_b_cropped.ivf").coded;  // I P B B P BI B P P
  player decoder(threads);
  // Planted values: asking for the last frame when there is none succeeds and writes nothing.
  // `aux0` must still be 7 at the very end, after pictures have been delivered too.
  decoder.stat.picture_out = decoder.stat.aux0 = 7;
  EXPECT_EQ(decoder.last_frame(), ok);
  EXPECT_EQ(decoder.stat.picture_out, 7u);

  const int types[] = {0, 2, 3, 3, 2, 1, 3, 2, 2};
  for (size_t i = 0; i < 10; ++i) {
    ASSERT_EQ(decoder.decode(coded[i]), ok);
    // Unit 0 is the header, so picture n arrives in unit n + 1. `ended` is the picture whose
    // decoding this call completes. It gives the counter and the type, although the picture shown
    // may be an earlier anchor: at unit 5 one thread has ended picture 4, a P, and three threads
    // picture 3, a B. For i below `lag` the subtraction wraps, but then the other branch is taken.
    const size_t lag = threads == 1 ? 1 : 2, ended = i - lag, size = coded[i].size();
    EXPECT_EQ(decoder.words(),
              (i <= lag ? words{0, 0, 0, size, 0, 1, 0} : words{1, 90, 70, size, ended, 1, uint64_t(types[ended])}))
        << "unit " << i;
  }
  // 90 x 70 rounds up to 96 x 80 in whole macroblocks, so chroma has 40 rows. The luma stride and
  // row count are 64 larger than that, 160 and 144.
  const kcmn_picture& picture = decoder.picture;
  EXPECT_EQ((words{picture.width[0], picture.height[1], picture.stride[0], picture.stride[2], picture.alloc_rows[0]}),
            (words{96, 40, 160, 80, 144}));

  ASSERT_EQ(decoder.decode(coded[10]), ok);  // the end of the sequence
  EXPECT_EQ(decoder.words(), words(7));
  if (threads > 1) {
    // The last picture is still with the workers. One empty unit fetches what its end delivers,
    // and a second finds nothing. The final anchor stays held until `last_frame` asks for it.
    ASSERT_EQ(decoder.decode({}), ok);
    EXPECT_EQ(decoder.words(), (words{1, 90, 70, 0, 8, 1, 2}));
    ASSERT_EQ(decoder.decode({}), ok);
    EXPECT_EQ(decoder.words(), words(7));
  }
  ASSERT_EQ(decoder.last_frame(), ok);
  EXPECT_EQ(decoder.words(), (words{1, 90, 70, 0, 9, 1, 2}));
  EXPECT_EQ(decoder.stat.aux0, 7u);
}

TEST_P(vc1, skips_the_frame_prefix) {
  const host::decoder_kind& kind = *host::find_decoder("vc1");
  for (const std::filesystem::path& path : small_streams(kind) + corpus_streams(kind)) {
    stream subject(path);
    const auto is_record = [](const unit& each) { return each.size() == 36 && each[3] == 0xC5; };
    if (!is_record(subject.coded[0]) || subject.expected.empty()) continue;
    for (unit& each : subject.coded) {
      // The filler differs from any start of a picture, so the checksums match only if all eight
      // bytes are skipped. Records keep their form, as they carry no prefix.
      if (!is_record(each)) each = unit(8, 0xA5) + each;
    }
    // Seven bytes cannot hold the prefix of eight, which makes this the one expected failure.
    subject.coded.emplace_back(7);
    const decode_result result = decode(subject.coded, {.threads = threads, .other_framing = true});
    EXPECT_EQ(result.pictures, subject.expected) << path;
    EXPECT_EQ(result.failures, statuses{damaged}) << path;
  }
}

TEST_P(vc1, a_frame_of_one_byte_repeats_the_anchor) {
  stream subject("02_simple_p_1mv.ivf");
  subject.coded.insert(subject.coded.begin() + 3, unit{0x80});
  subject.expected.insert(subject.expected.begin() + 1, subject.expected[1]);
  EXPECT_EQ(decode(subject.coded, {.threads = threads}).pictures, subject.expected);
}

TEST_P(vc1, flush_forgets_all_that_is_held) {
  for (const char* name :
       {"05_main_b_bi_extended_mv.ivf", "11_adv_slices.ivf", "12_adv_skipped_repeated_headers.ivf"}) {
    const stream subject(name);
    for (auto cut = subject.coded.begin() + 1; cut != subject.coded.end(); ++cut) {
      const auto decoder = create({.threads = threads});
      decode_result before, after;
      feed(*decoder, {subject.coded.begin(), cut}, before);
      // Whatever survived the flush would come out of the drain or the second pass as an extra
      // picture ahead of the expected ones. The cuts visit every unit boundary inside the stream,
      // including those between the slices of a picture.
      decoder->flush(false);
      drain(*decoder, after);
      feed(*decoder, subject.coded, after);
      drain(*decoder, after);
      EXPECT_EQ(after.pictures, subject.expected) << name << ", cut at " << cut - subject.coded.begin();
    }
  }
}

TEST_P(vc1, b_pictures_after_a_flush_wait_for_two_anchors) {
  const stream subject("10_adv_p_b_cropped.ivf");
  const units& coded = subject.coded;
  const auto decoder = create({.threads = threads});
  decode_result before, after;
  feed(*decoder, coded, before);
  decoder->flush(false);
  // Units 3 and 4 are B pictures, sent here with no anchor and with one anchor decoded since the
  // flush. Both must vanish without trace. Unit 0 is not sent again, so the sequence has to
  // outlive the flush.
  feed(*decoder, units{coded[3], coded[1], coded[4]} + units(coded.begin() + 2, coded.end()), after);
  drain(*decoder, after);
  EXPECT_EQ(after.pictures, subject.expected);
}

// With threads the last picture before the new size ends with the header, which then delivers the anchor before it in
// the old size; one thread has delivered that anchor already. Only the held anchor is lost.
TEST_P(vc1, a_new_size_drops_what_was_not_drained) {
  for (const auto& [first, second] : {std::pair("01_simple_intra.ivf", "02_simple_p_1mv.ivf"),
                                      std::pair("02_simple_p_1mv.ivf", "03_simple_4mv_transforms.ivf"),
                                      std::pair("09_adv_intra_condover_dquant.ivf", "14_adv_one_mb_wide.ivf"),
                                      std::pair("11_adv_slices.ivf", "10_adv_p_b_cropped.ivf")}) {
    const stream a(first), b(second);
    const checksums shown(a.expected.begin(), a.expected.end() - 1);
    EXPECT_EQ(decode(a.coded + b.coded, {.threads = threads}).pictures, shown + b.expected) << first;

    player decoder(threads);
    for (const unit& each : a.coded) ASSERT_EQ(decoder.decode(each), ok);
    const kcmn_dec_stat before = decoder.stat;
    ASSERT_EQ(decoder.decode(b.coded[0]), ok);
    const kcmn_dec_stat& at = decoder.stat;
    // As a factor it turns every expected word to 0 for one thread, where the header delivers
    // nothing.
    const uint64_t delivers = threads > 1;
    EXPECT_EQ((std::vector<uint64_t>{at.picture_out, at.width, at.height, at.counter}),
              (std::vector<uint64_t>{delivers, delivers * before.width, delivers * before.height,
                                     delivers * (before.counter + 1)}))
        << first;
  }

  // A refused size forgets the pictures too; with workers it still delivers the one before, beside its failure.
  for (const auto& [name, refused, refusal] :
       {std::tuple("02_simple_p_1mv.ivf", record(4, 0), unsupported),
        std::tuple("11_adv_slices.ivf", sequence_header("000000001111", "1"), damaged)}) {
    player decoder(threads);
    for (const unit& each : stream(name).coded) ASSERT_EQ(decoder.decode(each), ok);
    EXPECT_EQ(decoder.decode(refused), refusal) << name;
    EXPECT_EQ(decoder.stat.picture_out, threads > 1 ? 1u : 0u) << name;
    // Planted to show that `last_frame` has nothing left to report, since it would overwrite the
    // field.
    decoder.stat.unit = 7;
    EXPECT_EQ(decoder.last_frame(), ok);
    EXPECT_EQ(decoder.stat.unit, 7u) << name;
  }
}

// A drain shows the held anchor before its turn. The decoder must still deliver that anchor in its
// turn and predict from it unchanged, however often it has been shown.
TEST_P(vc1, draining_leaves_the_references_alone) {
  for (const char* name : {"08_main_range_reduction.ivf", "13_adv_range_map_pan_scan.ivf"}) {
    const stream subject(name);
    const auto decoder = create({.threads = threads});
    decode_result result;
    for (const unit& each : subject.coded) {
      feed(*decoder, {each}, result);
      drain(*decoder, result);
      result.pictures.pop_back();
    }
    drain(*decoder, result);
    EXPECT_EQ(result.pictures, subject.expected) << name;
  }
}

TEST_P(vc1, conceals_a_lost_slice) {
  const units coded = stream("11_adv_slices.ivf").coded;  // an I picture in units 1 to 3, a P picture in 4 to 7
  // The rows of the last anchor among the units before `end`. A skipped picture ends and repeats it.
  const auto anchor_before = [&](int end) {
    const auto decoder = create({.threads = threads, .conceal = true});
    decode_result ignored;
    feed(*decoder, units(coded.begin(), coded.begin() + end) + units{start_code(0x0D, "1111")}, ignored);
    units rows;
    decoder->drain([&](const kcmn_picture& picture) {
      // The drain may deliver several pictures; clearing keeps the rows of the last one.
      rows.clear();
      host::for_each_row(picture, [&](host::bytes row) { rows.emplace_back(row.begin(), row.end()); });
    });
    return rows;
  };
  const units reference = anchor_before(4);
  for (const int lost : {3, 7}) {
    // Nine bits after the four bytes of the start code: eight from byte 4 and the top one from
    // byte 5. Bytes 0x02 0x00 give row 4.
    const int first_lost_mb_row = coded[lost][4] << 1 | coded[lost][5] >> 7;  // SLICE_ADDR
    units expected = anchor_before(lost + 1);
    for (const auto& [top, size] : {std::pair(0, 16), std::pair(96, 8), std::pair(144, 8)}) {
      // The picture has six macroblock rows, its planes starting at rows 0, 96 and 144 of the
      // list. The lost slice is the last of its picture, so the damage runs to the end of each
      // plane: from macroblock row 4 that is rows 64 to 95, 128 to 143 and 176 to 191.
      for (int y = top + size * first_lost_mb_row; y < top + 6 * size; ++y) {
        expected[y] = lost == 3 ? expected[y - 1] : reference[y];
      }
    }
    EXPECT_EQ(anchor_before(lost), expected) << "without unit " << lost;
  }
}

// A damaged picture costs at most one delivery, and the same one however many threads there are.
TEST(vc1_damage, ends_at_the_next_key_picture) {
  for (const std::filesystem::path& path : small_streams(*host::find_decoder("vc1"))) {
    const stream subject(path);
    int refusals = 0;
    for (size_t victim = 1; victim < subject.coded.size(); ++victim) {
      SCOPED_TRACE(path.filename().string() + ", unit " + std::to_string(victim));
      // The stream follows itself, so the second copy opens with fresh headers and a key picture
      // and must come out whole. The damage hits the first copy, in any unit but its header.
      units coded = subject.coded + subject.coded;
      // Cuts to two thirds, but keeps four bytes, the length of a start code: 90 bytes become 60,
      // and 5 become 4.
      coded[victim].resize(std::max(coded[victim].size() * 2 / 3, size_t{4}));
      const bool conceal = victim % 2;
      const decode_result single = decode(coded, {.conceal = conceal});
      const decode_result threaded = decode(coded, {.threads = 4, .conceal = conceal});
      EXPECT_TRUE(ends_with(single.pictures, subject.expected));
      // Without the second anchor, the B picture after it is dropped too.
      EXPECT_GE(single.pictures.size() + (victim == 2 ? 2 : 1), 2 * subject.expected.size());
      EXPECT_EQ(threaded.pictures, single.pictures);
      EXPECT_EQ(threaded.failures, single.failures);
      // Some cuts may pass unnoticed, so a refusal is counted rather than demanded for each; every
      // stream must produce at least one.
      refusals += !single.failures.empty() && single.failures[0] == damaged;
    }
    EXPECT_GT(refusals, 0) << path;
  }
}

TEST(vc1_mode_2, decodes_as_if_the_stream_had_no_loop_filter) {
  stream subject("07_main_loop_filter.ivf");
  const checksums unfiltered = decode(subject.coded, {.loop_filter = false}).pictures;
  EXPECT_NE(unfiltered, subject.expected);
  // The sequence record holds its coding flags from byte 8 on. Pictures predicted from others can
  // match this decode only if the option leaves their references unfiltered too.
  subject.coded[0][9] &= ~0x08;  // LOOPFILTER
  EXPECT_EQ(unfiltered, decode(subject.coded, {}).pictures);
}

TEST(vc1_host, find_chunk_length) {
  const uint8_t data[] = {0, 0, 1, 0x0F, 0, 0, 0, 1, 0x0E, 0, 0, 1};
  // Each row is position, size and result. The result is a position in the data, not a length:
  // that of the next 0 0 1 after the given one, or the size if there is none. From 0 it is 5, so
  // the zero at 4 stays with the first unit. A size of 11 cuts the last start code short, and a
  // position past the end gives the size.
  const uint32_t cases[][3] = {{0, 12, 5}, {5, 12, 9}, {5, 11, 11}, {9, 12, 12}, {0, 1, 1}, {0, 0, 0}, {~0u, 12, 12}};
  for (const auto& [position, size, expected] : cases) EXPECT_EQ(find_chunk_length(data, position, size), expected);
}

}  // namespace
}  // namespace vzr::test
