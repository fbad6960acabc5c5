// Writes NAL units straight into the host's buffer, escaping as it goes (7.4.1).
#pragma once

#include "common/vlc.h"

namespace vzr::h264::encoder {

// Bits of se(v).
constexpr int signed_code_length(int value) { return 2 * floor_log2(2 * (value < 0 ? -value : value) + 1) + 1; }

// It never writes beyond its capacity but keeps counting, so overflowed() is asked after the fact.
class nal_writer {
 public:
  nal_writer(u8* data, usize capacity, bool annex_b) : data_(data), capacity_(capacity), annex_b_(annex_b) {}

  void begin_unit(int ref_idc, int type) {
    if (annex_b_) {
      for (const u8 byte : {0, 0, 0, 1}) emit(byte);
    }
    put(ref_idc << 5 | type, 8);
  }

  void end_unit() {
    put_flag(true);
    put(0, -pending_bits_ & 7);
    flush();
  }

  // `bits` is 0 to 32, and `value` has no bit above them.
  VZR_INLINE void put(u32 value, int bits) {
    pending_ = pending_ << bits | value;
    pending_bits_ += bits;
    if (pending_bits_ >= 32) flush();
  }
  VZR_INLINE void put(codeword code) { put(code.bits, code.length); }
  VZR_INLINE void put_flag(bool flag) { put(flag, 1); }

  void put_ue(u32 value) {
    const int zeros = floor_log2(value + 1);
    put(0, zeros);
    put(value + 1, zeros + 1);
  }
  void put_se(i32 value) { put_ue(value > 0 ? 2 * value - 1 : -2 * value); }

  // Complete bytes so far, start codes and escapes included.
  usize bytes() {
    flush();
    return size_;
  }

  // Likewise, with the bits of the byte that has begun.
  usize bits() {
    flush();
    return 8 * size_ + pending_bits_;
  }

  bool overflowed() const { return size_ > capacity_; }

 private:
  void emit(u8 byte) {
    if (size_ < capacity_) data_[size_] = byte;
    ++size_;
  }

  void flush() {
    while (pending_bits_ >= 8) {
      pending_bits_ -= 8;
      const u8 byte = static_cast<u8>(pending_ >> pending_bits_);
      if (VZR_UNLIKELY(zero_run_ == 2 && byte <= 3)) {
        emit(3);
        zero_run_ = 0;
      }
      emit(byte);
      zero_run_ = byte == 0 ? zero_run_ + 1 : 0;
    }
  }

  u64 pending_ = 0;  // its low pending_bits_ bits are not in the buffer yet
  int pending_bits_ = 0;
  int zero_run_ = 0;  // 0 between units, which end with a nonzero byte
  u8* data_;
  usize size_ = 0;
  usize capacity_;
  bool annex_b_;
};

}  // namespace vzr::h264::encoder
