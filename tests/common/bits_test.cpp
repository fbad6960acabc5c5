// The codecs' own reader and writer, code tables and start codes.
#include <gtest/gtest.h>

#include "common/bit_writer.h"
#include "common/start_code.h"
#include "support/random.h"

namespace vzr::test {
namespace {

// Steps through the data bit by bit and 80 bits beyond it, against a copy followed by 24 zero
// bytes. The padding also keeps the eight-byte loads of the expected value inside the copy.
TEST(bit_reader, reads_the_data_and_then_zeros) {
  random_source random;
  for (usize size = 0; size < 20; ++size) {
    const std::vector<u8> data = random.samples(size);
    std::vector<u8> padded = data;
    padded.resize(size + 24);
    bit_reader reader(data.data(), size);
    for (usize position = 0; position < 8 * size + 80; ++position, reader.skip(1)) {
      // The low bits of the window are not compared, because only `window_bits` of them are
      // promised.
      constexpr int spare = 64 - bit_reader::window_bits;
      ASSERT_EQ(reader.window() >> spare, load_be64(&padded[position / 8]) << position % 8 >> spare);
      // Standing exactly at the end is no overrun yet; one bit more is.
      ASSERT_EQ(reader.overrun(), position > 8 * size);
      // A byte counts as consumed once its first bit is: position 9 gives 2.
      ASSERT_EQ(reader.bytes_consumed(), std::min((position + 7) / 8, size));
    }
  }
}

TEST(bit_writer, writes_what_fits_and_counts_the_rest) {
  for (usize capacity = 0; capacity < 60; ++capacity) {
    const auto field = [](random_source& random) {
      // Widened to 64 bits, since a 32-bit field needs a shift by 32.
      const int bits = random.edgy(0, 32);
      return codeword(static_cast<u64>(random.next()) << bits >> 32, bits);
    };
    std::vector<u8> data(capacity);
    bit_writer writer(data.data(), capacity);
    // Equal seeds make both sources yield the same fields, so the expected ones need no storage.
    random_source written(capacity), read(capacity);
    while (writer.position() < 320) {
      // Restoring a copy must undo a write. The discarded bits are all ones, so that any left
      // behind would spoil the fields written next.
      const bit_writer bookmark = writer;
      writer.put(0xFFFFFFFF, 32);
      writer = bookmark;
      writer.put(field(written));
    }
    // Taken before the alignment, whose zeros are not part of the fields.
    const usize length = writer.position();
    writer.align_with_zeros();
    writer.flush();
    EXPECT_EQ(writer.overflowed(), length > 8 * capacity);

    for (bit_reader reader(data.data(), capacity); reader.position() < length;) {
      const codeword expected = field(read);
      const u32 bits = reader.read_optional(expected.length);
      // Fields past the capacity were counted but not stored, so comparison ends at the first that
      // is cut off.
      if (reader.overrun()) break;
      ASSERT_EQ(bits, expected.bits);
    }
  }
}

constexpr vlc_code<i16> codes[] = {{"1", 1},     {"011", 2},         {"0101", 3},
                                   {"01000", 4}, {"0010000001", -5}, {"00000000000000000000000000000001", 600}};
constexpr vlc_code<i16> prefix_in_root[] = {{"10", 1}, {"101", 2}};
constexpr vlc_code<i16> prefix_of_link[] = {{"000001", 1}, {"00", 2}};
// A size of 0 marks a set in which one code begins another, either within the three root bits or
// across a link to a deeper table.
static_assert(vlc_detail::table_size<3>(prefix_in_root) == 0 && vlc_detail::table_size<3>(prefix_of_link) == 0);

TEST(vlc, finds_each_code_at_any_depth_and_nothing_else) {
  static constexpr auto table = make_vlc<codes, 3>(-1);
  const vlc_view<i16, 3> view = table;
  random_source random;
  for (int i = 0; i < 5000; ++i) {
    // Shifting in leading zeros makes the long codes likely; the one for 600 begins with 31 of
    // them.
    const u64 window = (u64{random.next()} << 32 | random.next()) >> random.between(0, 33);
    // What a window that matches no code must give: the default value and length 0.
    vlc_code<i16> expected = {{}, -1};
    for (const auto& candidate : codes) {
      if (window >> (64 - candidate.code.length) == candidate.code.bits) expected = candidate;
    }
    ASSERT_EQ(view.lookup(window).value, expected.value);
    ASSERT_EQ(table.lookup(window).length, expected.code.length);
  }
}

TEST(start_code, search_and_unescaping_equal_a_bytewise_scan) {
  random_source random;
  for (int round = 0; round < 3000; ++round) {
    std::vector<u8> data(random.between(0, 70));
    // The upper bound of 0 in every fourth round leaves only values 0 to 3, dense in zeros and
    // escapes. The other rounds mix in 0xFF.
    for (u8& byte : data) byte = random.between(0, round % 4) ? 0xFF : random.edgy(0, 3);

    std::vector<u8> expected;
    usize start_code = data.size();
    for (usize i = 0; i < data.size(); ++i) {
      // Looks at the input, not the output, so a dropped 3 still ends a run of zeros: 0 0 3 0 0 3
      // becomes 0 0 0 0.
      const bool after_zeros = i >= 2 && data[i - 2] == 0 && data[i - 1] == 0;
      if (after_zeros && data[i] == 1) start_code = std::min(start_code, i - 2);
      if (!after_zeros || data[i] != 3) expected.push_back(data[i]);
    }
    ASSERT_EQ(find_start_code(data.data(), data.size()), start_code);
    std::vector<u8> unescaped(data.size());
    unescaped.resize(remove_escapes(unescaped.data(), data.data(), data.size()));
    ASSERT_EQ(unescaped, expected);
  }
}

}  // namespace
}  // namespace vzr::test
