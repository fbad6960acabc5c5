// The exported bit readers and writer, whose state at the end of the data is part of the interface.
#include <gtest/gtest.h>

#include "support/random.h"

namespace vzr::test {
namespace {

constexpr u32 failed_read = 0xFFFFFFFF;
constexpr u8 six_bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

// The refill function sets the bit order: `kcmn_bsr_le_flush` serves the little-endian calls, and
// the default the others.
kcmn_bsr reader_of(const u8* data, int size, kcmn_bsr_refill refill = nullptr) {
  kcmn_bsr bsr;
  kcmn_bsr_init(&bsr, data, size, refill);
  return bsr;
}

// Runs two readers, one for each bit order, in step over the same data. Stopping 20 bytes early
// keeps the loads of the expected values inside the data.
TEST(kcmn_bsr, any_mix_of_operations_follows_the_data) {
  random_source random;
  const std::vector<u8> data = random.samples(4000);
  kcmn_bsr msb = reader_of(data.data(), 4000), lsb = reader_of(data.data(), 4000, kcmn_bsr_le_flush);
  for (int position = 0; position < 8 * 3980;) {
    int bits = random.edgy(0, 32);
    const auto msb_at = [&](int at) {
      // Takes the 32 bits at `at` and keeps the upper `bits` of them. The 64-bit type makes
      // lengths 0 and 32 work without a special case.
      return static_cast<u32>(load_be64(&data[at / 8]) << at % 8 >> 32 << bits >> 32);
    };
    const u64 lsb_value = load_unaligned<u64>(&data[position / 8]) >> position % 8 & ((u64{1} << bits) - 1);
    ASSERT_EQ(kcmn_bsr_le_read(&lsb, bits), lsb_value);
    switch (random.between(0, 3)) {
      // Falls through to the read, which must return the same bits, as a peek consumes nothing.
      case 0: ASSERT_EQ(kcmn_bsr_peek(&msb, bits), msb_at(position)); [[fallthrough]];
      case 1: ASSERT_EQ(kcmn_bsr_read(&msb, bits), msb_at(position)); break;
      case 2: ASSERT_EQ(kcmn_bsr_skip_peek(&msb, bits, bits), msb_at(position + bits)); break;
      default:
        kcmn_bsr_skip(&msb, bits);
        kcmn_bsr_skip_to_align8(&msb);
        kcmn_bsr_le_skip_to_align8(&lsb);
        // Adds the bits skipped by the alignment: if the sum is 13, -13 & 7 is 3, which leads to
        // 16.
        bits += -(position + bits) & 7;
    }
    position += bits;
    // `count` holds the bits loaded but not yet read, so it ties the load pointer to the position.
    ASSERT_EQ(8 * (msb.next - msb.start) - msb.count, position);
  }
}

TEST(kcmn_bsr, a_long_peek_loads_no_byte) {
  kcmn_bsr bsr = reader_of(six_bytes, 6);
  EXPECT_EQ(kcmn_bsr_read(&bsr, 4), 0x1u);
  EXPECT_EQ(kcmn_bsr_peek(&bsr, 32), 0x23456789u);
  // Still 32 - 4: the peek took its last four bits from the fifth byte without loading it. The
  // read then loads the remaining two, which leaves 48 - 36 = 12.
  EXPECT_EQ(bsr.count, 28);
  EXPECT_EQ(kcmn_bsr_read(&bsr, 32), 0x23456789u);
  EXPECT_EQ(bsr.count, 12);
}

TEST(kcmn_bsr, pads_a_short_read_and_fails_the_next) {
  const u8 byte = 0xA5;
  kcmn_bsr bsr = reader_of(&byte, 1);
  EXPECT_EQ(kcmn_bsr_read(&bsr, 12), 0xA50u);
  // Four of the twelve bits were missing and came as zeros, and a negative count records them.
  // Single-bit reads go on returning zeros from there.
  EXPECT_EQ(bsr.count, -4);
  EXPECT_EQ(kcmn_bsr_peek(&bsr, 8), 0u);
  EXPECT_EQ(kcmn_bsr_read1(&bsr), 0u);
  EXPECT_EQ(bsr.count, -5);

  // A further decrement must not wrap the count to a positive one, which would look like available
  // data.
  bsr.count = INT32_MIN;
  EXPECT_EQ(kcmn_bsr_read1(&bsr), 0u);
  EXPECT_LT(bsr.count, 0);
  EXPECT_EQ(kcmn_bsr_read(&bsr, 1), failed_read);
  // The failure resets the debt, so the state afterwards is 0 and not negative.
  EXPECT_EQ(bsr.count, 0);

  bsr = reader_of(six_bytes, 6, kcmn_bsr_le_flush);
  kcmn_bsr_le_read(&bsr, 12);
  EXPECT_EQ(kcmn_bsr_le_read(&bsr, 32), 0xC9A78563u);
  // Only 48 - 44 = 4 bits remain, and the little-endian read fails at once where the other would
  // pad.
  EXPECT_EQ(kcmn_bsr_le_read(&bsr, 8), failed_read);
  EXPECT_EQ(bsr.count, 0);
}

TEST(kcmn_bsr, no_data_fails_every_read) {
  // An empty, a negative and a null input must behave alike. Peeks answer 0, not the failure
  // value, and a failed `kcmn_bsr_read1_value` leaves its output alone.
  for (kcmn_bsr bsr : {reader_of(six_bytes, 0), reader_of(six_bytes, -3), reader_of(nullptr, 6)}) {
    u8 bit = 7;
    EXPECT_EQ(kcmn_bsr_read(&bsr, 8), failed_read);
    EXPECT_EQ(kcmn_bsr_peek(&bsr, 8), 0u);
    EXPECT_EQ(kcmn_bsr_skip_peek(&bsr, 1, 8), 0u);
    EXPECT_EQ(kcmn_bsr_read1(&bsr), failed_read);
    EXPECT_EQ(kcmn_bsr_read1_value(&bsr, &bit), -1);
    EXPECT_EQ(bit, 7);
  }
}

TEST(kcmn_bsw, shifts_bits_in_and_stops_at_the_end) {
  // Static, because a lambda passed as a plain function pointer cannot capture.
  static std::vector<u8> completed;
  u8 buffer[3] = {0xFF, 0xFF, 0x77};
  kcmn_bsw bsw;
  kcmn_bsw_init(&bsw, buffer, 2, [](kcmn_bsw* writer) { completed.push_back(*writer->cur); });
  EXPECT_EQ(kcmn_bsw_write(&bsw, 0xF0, 2), 0);
  EXPECT_EQ(kcmn_bsw_write1(&bsw, 2), 0);
  // Only the low bits of a value are written, here three zeros. They push the old 0xFF up by three
  // places, which gives 0xF8.
  EXPECT_EQ(buffer[0], 0xF8);
  EXPECT_EQ(kcmn_bsw_write(&bsw, 0xABCDE, 20), -1);
  // Of the 20 bits, 13 fit: five ones and zeros, 10101, complete the first byte as 0x15, and the
  // next eight make 0x79. The callback sees a byte while `cur` still points at it.
  EXPECT_EQ(completed, (std::vector<u8>{0x15, 0x79}));
  EXPECT_EQ(buffer[2], 0x77);
  EXPECT_EQ(kcmn_bsw_write(&bsw, 0, 0), -1);

  kcmn_bsw_init(&bsw, nullptr, 2, nullptr);
  EXPECT_EQ(kcmn_bsw_write1(&bsw, 1), -1);
}

TEST(kcmn_log2, rounds_each_way) {
  const struct {
    u32 value;
    int floor, ceil;
  } cases[] = {{0, -1, 0}, {1, 0, 0}, {3, 1, 2}, {4, 2, 2}, {5, 2, 3}, {0x80000000, 31, 31}, {0xFFFFFFFF, 31, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(kcmn_floor_log2(c.value), c.floor);
    EXPECT_EQ(kcmn_ceil_log2(c.value), c.ceil);
    // For 0 the floor is -1, so the expected count of leading zeros is 31 + 1 = 32.
    EXPECT_EQ(kcmn_bsr_clz_in_code(c.value), 31u - c.floor);
  }
}

}  // namespace
}  // namespace vzr::test
