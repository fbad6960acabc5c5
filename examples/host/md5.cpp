// MD5, RFC 1321.
#include "host/md5.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "host/picture.h"

namespace host {
namespace {

// A running MD5: add() accepts pieces of any length and digests each block of 64 bytes as it
// fills. finish() sends the padding through add() as well, so an object serves for one sum. Bytes
// are copied straight into words and back, which matches MD5's byte order on a little-endian
// machine.
class md5 {
 public:
  void add(bytes data) {
    while (!data.empty()) {
      // The fill level follows from size_. With 60 bytes held, adding 10 completes the block with
      // 4 and puts 6 into the next.
      const size_t used = size_ % sizeof block_;
      const size_t taken = std::min(data.size(), sizeof block_ - used);
      std::memcpy(reinterpret_cast<uint8_t*>(block_) + used, data.data(), taken);
      data = data.subspan(taken);
      size_ += taken;
      if (used + taken == sizeof block_) digest_block();
    }
  }

  std::string finish() {
    // Taken before the padding, because add() advances size_.
    const auto bit_count = std::bit_cast<std::array<uint8_t, 8>>(8 * size_);
    const uint8_t padding[sizeof block_] = {0x80};
    // One byte 0x80 and zeros leave room for the 8 length bytes. For 3 bytes this adds 53,
    // reaching 56; for 56 bytes the unsigned difference wraps and it adds 64, reaching 120.
    add({padding, (sizeof block_ - bit_count.size() - 1 - size_) % sizeof block_ + 1});
    add(bit_count);

    std::string hex;
    for (const uint8_t byte : std::bit_cast<std::array<uint8_t, 16>>(state_)) {
      hex += "0123456789abcdef"[byte >> 4];
      hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
  }

 private:
  void digest_block() {
    static constexpr int rotations[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    static const auto sines = [] {
      std::array<uint32_t, 64> table;
      for (int i = 0; i < 64; ++i) table[i] = static_cast<uint32_t>(std::ldexp(std::abs(std::sin(i + 1)), 32));
      return table;
    }();

    auto [a, b, c, d] = state_;
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
      switch (i / 16) {
        case 0: a += ((b & c) | (~b & d)) + block_[i]; break;
        case 1: a += ((b & d) | (c & ~d)) + block_[(5 * i + 1) % 16]; break;
        case 2: a += (b ^ c ^ d) + block_[(3 * i + 5) % 16]; break;
        default: a += (c ^ (b | ~d)) + block_[7 * i % 16]; break;
      }
      const uint32_t next = b + std::rotl(a + sines[i], rotations[i / 16][i % 4]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    state_ = {state_[0] + a, state_[1] + b, state_[2] + c, state_[3] + d};
  }

  std::array<uint32_t, 4> state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  uint32_t block_[16] = {};
  uint64_t size_ = 0;
};

}  // namespace

// Rows are added at their visible width, so the stride does not affect the sum.
std::string checksum_line(const kcmn_picture& picture) {
  md5 sum;
  for_each_row(picture, [&](bytes row) { sum.add(row); });
  return std::to_string(picture.width[0]) + 'x' + std::to_string(picture.height[0]) + ' ' + sum.finish();
}

}  // namespace host
