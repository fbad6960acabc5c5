// The decoders' bit reader, most significant bit first.
#pragma once

#include "common/base.h"

namespace vzr {

// Its only changing state is a bit position, so a copy is a bookmark. Beyond the data it reads zeros and keeps
// counting: a parser asks overrun() once per header or macroblock, not once per read. It touches no byte outside the
// data and calls nothing.
//
// A hot loop takes one window(), decodes several fields from it, and skips their sum. It works on a local copy of the
// reader, which stays in registers whatever the loop stores, and ends with `reader.seek(local.position())`.
class bit_reader {
 public:
  // Valid bits of a window.
  static constexpr int window_bits = 57;

  bit_reader() = default;
  bit_reader(const u8* data, usize size) : data_(data), size_(8 * size) {
    const usize tail_bytes = std::min(size, sizeof tail_);
    tail_start_ = 8 * (size - tail_bytes);
    for (usize i = 0; i < tail_bytes; ++i) tail_ |= u64{data[size - tail_bytes + i]} << (56 - 8 * i);
  }

  // The next bits, the first in bit 63.
  VZR_INLINE u64 window() const {
    if (VZR_LIKELY(position_ < tail_start_)) return load_be64(data_ + position_ / 8) << position_ % 8;
    const usize used = position_ - tail_start_;
    return used < 64 ? tail_ << used : 0;
  }

  // `bits` is 1 to 32.
  VZR_INLINE u32 peek(int bits) const { return static_cast<u32>(window() >> (64 - bits)); }
  VZR_INLINE void skip(usize bits) { position_ += bits; }
  VZR_INLINE u32 read(int bits) {
    const u32 value = peek(bits);
    skip(bits);
    return value;
  }
  VZR_INLINE i32 read_signed(int bits) { return sign_extend(read(bits), bits); }
  VZR_INLINE bool read_flag() { return read(1); }

  // A field whose width may be 0.
  VZR_INLINE u32 read_optional(int bits) { return bits ? read(bits) : 0; }

  // Counts the bits before the first `Stop` bit and consumes that bit too; gives up after `limit` (up to 32) bits.
  template <bool Stop>
  VZR_INLINE int read_unary(int limit) {
    const int run = std::min(std::countl_zero(Stop ? window() : ~window()), limit);
    skip(run + (run < limit));
    return run;
  }

  // 0 to 7.
  int bits_to_boundary() const { return static_cast<int>(-position_ % 8); }
  void align() { skip(bits_to_boundary()); }

  usize position() const { return position_; }
  void seek(usize bit_position) { position_ = bit_position; }

  // Negative after an overrun.
  isize bits_left() const { return static_cast<isize>(size_ - position_); }
  bool overrun() const { return VZR_UNLIKELY(position_ > size_); }

  // A byte that was begun counts; never more than the data.
  u32 bytes_consumed() const { return static_cast<u32>((std::min(position_, size_) + 7) / 8); }

  const u8* data() const { return data_; }
  usize size_in_bytes() const { return size_ / 8; }

 private:
  usize position_ = 0;
  usize tail_start_ = 0;  // bit position of tail_
  const u8* data_ = nullptr;
  u64 tail_ = 0;    // the last eight bytes or fewer, where a load would pass the end
  usize size_ = 0;  // in bits
};

// Reads several fields from one window of a reader, whose position moves along. Between refills the fields may take
// bit_reader::window_bits bits in all.
class bit_window {
 public:
  VZR_INLINE explicit bit_window(bit_reader& reader) : reader_(reader), bits_(reader.window()) {}
  VZR_INLINE void refill() { bits_ = reader_.window(); }

  // The next bits, the first in bit 63.
  VZR_INLINE u64 peek() const { return bits_; }
  VZR_INLINE void skip(u8 bits) {
    bits_ <<= bits;
    reader_.skip(bits);
  }

  // `bits` is 1 to 32.
  VZR_INLINE u32 read(int bits) {
    const u32 value = static_cast<u32>(bits_ >> (64 - bits));
    skip(bits);
    return value;
  }
  VZR_INLINE bool read_flag() { return read(1); }

  // A code of a table of vlc.h.
  template <class Table>
  requires std::is_class_v<Table> VZR_INLINE auto read(const Table& vlc) {
    const auto& entry = vlc.lookup(bits_);
    const auto value = entry.value;
    skip(entry.length);
    return value;
  }

 private:
  bit_reader& reader_;
  u64 bits_;
};

}  // namespace vzr
