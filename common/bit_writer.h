// The encoders' bit writer, most significant bit first.
#pragma once

#include "common/vlc.h"

namespace vzr {

// It never writes beyond its capacity but keeps counting, so an encoder asks overflowed() once, at the end.
// A copy is a bookmark: assigning it back takes back what was written since.
class bit_writer {
 public:
  bit_writer() = default;
  bit_writer(u8* data, usize capacity) : data_(data), capacity_(capacity) {}

  // `bits` is 0 to 32, and `value` has no bit above them.
  VZR_INLINE void put(u32 value, int bits) {
    pending_ = pending_ << bits | value;
    pending_bits_ += bits;
    if (pending_bits_ < 32) return;
    if (VZR_UNLIKELY(size_ + 4 > capacity_)) return flush();
    pending_bits_ -= 32;
    store_unaligned(data_ + size_, __builtin_bswap32(static_cast<u32>(pending_ >> pending_bits_)));
    size_ += 4;
  }
  VZR_INLINE void put(codeword code) { put(code.bits, code.length); }
  VZR_INLINE void put_flag(bool flag) { put(flag, 1); }

  // The low `bits` bits (1 to 32) of a two's-complement number.
  VZR_INLINE void put_signed(i32 value, int bits) { put(static_cast<u32>(value) & ~0u >> (32 - bits), bits); }

  // 0 to 7.
  int bits_to_boundary() const { return -pending_bits_ & 7; }
  void align_with_zeros() { put(0, bits_to_boundary()); }

  // Moves every complete byte into the buffer.
  VZR_INLINE void flush() {
    for (; pending_bits_ >= 8; ++size_) {
      pending_bits_ -= 8;
      if (size_ < capacity_) data_[size_] = static_cast<u8>(pending_ >> pending_bits_);
    }
  }

  usize position() const { return 8 * size_ + pending_bits_; }
  usize bytes_written() const { return (position() + 7) / 8; }
  bool overflowed() const { return bytes_written() > capacity_; }
  u8* data() const { return data_; }

 private:
  u64 pending_ = 0;  // its low pending_bits_ bits are not in the buffer yet
  int pending_bits_ = 0;
  u8* data_ = nullptr;
  usize size_ = 0;
  usize capacity_ = 0;
};

}  // namespace vzr
