// The windowed boolean decoder against the bit-by-bit one of RFC 6386 section 7.3.
#include <gtest/gtest.h>

#include "support/random.h"
#include "vp8/decoder/bool_reader.h"

namespace vzr::vp8 {
namespace {

// Holds an 8-bit window in `value_` and counts the bits taken so far in `position_`.
class plain_reader {
 public:
  explicit plain_reader(bytes data) : data_(data) {
    while (position_ < 8) shift_in();
  }

  bool read(u32 prob) {
    // With range 255 and probability 128 the split is 1 + (254 * 128 >> 8) = 128. A one then
    // leaves range 127, which a single doubling brings to 254, back above the minimum of 128.
    const u32 split = 1 + ((range_ - 1) * prob >> 8);
    const bool bit = value_ >= split;
    value_ -= bit * split;
    for (range_ = bit ? range_ - split : split; range_ < 128; range_ *= 2) shift_in();
    return bit;
  }

 private:
  void shift_in() {
    // Past the end the data continues as zero bits.
    const u8 byte = position_ / 8 < data_.size() ? data_[position_ / 8] : 0;
    value_ = (2 * value_ + (byte >> (7 - position_++ % 8) & 1)) % 256;
  }

  bytes data_;
  usize position_ = 0;
  u32 value_ = 0;
  u32 range_ = 255;
};

TEST(vp8_bool_reader, every_way_of_reading_agrees_up_to_and_beyond_the_end) {
  test::random_source source;
  for (int round = 0; round < 400; ++round) {
    const std::vector<u8> data = source.samples(round % 40);
    bool_reader reader(data);
    plain_reader plain(data);
    for (int i = 0; i < 200; ++i) {
      const int prob = source.edgy(0, 255), way = source.between(0, 2);
      if (way < 2) {
        ASSERT_EQ(way == 0 ? reader.read(prob) : reader.read_bit(prob) != 0, plain.read(prob)) << round << ", " << i;
        continue;
      }
      bool_reader::zero_run run;
      bool_reader::tabulate(run, prob);
      // Reads ahead on a copy. If any of the four bits is one, `plain` stays where it was, so
      // later reads fail unless `skip_zero_run` left its reader in place too.
      plain_reader ahead = plain;
      const bool zeros = !(ahead.read(prob) || ahead.read(prob) || ahead.read(prob) || ahead.read(prob));
      ASSERT_EQ(reader.skip_zero_run(run), zeros) << round << ", " << i;
      if (zeros) plain = ahead;
    }
  }
}

}  // namespace
}  // namespace vzr::vp8
