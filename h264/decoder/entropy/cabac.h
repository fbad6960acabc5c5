// The arithmetic decoder of CABAC (9.3.1.2, 9.3.3.2).
#pragma once

#include "h264/decoder/entropy/cabac_tables.h"

namespace vzr::h264 {

// 8 * pStateIdx + 4 * valMPS, so that adding the top three bits of the range makes a table index.
using cabac_context = u16;

struct cabac_lookup {
  static constexpr int size = 4 * 128 + 4;

  u64 range_lps[size];
  cabac_context next[2 * size];  // after the most probable symbol at size + index, after the other at size + ~index
};
extern const cabac_lookup cabac_lookup_tables;

// Between uses; cabac_decoder does the work.
struct k264d_cabac_state {
  // codIRange stands in the top nine bits of `range` and codIOffset in those of `offset`. Below the offset follow bits
  // read ahead, and then a single one that marks their end.
  u64 range;
  u64 offset;
  const u8* next;
  const u8* end;  // of the data; an rbsp's padding follows
  cabac_context contexts[cabac_context_count];

  // `table` is an index of cabac_init.
  void init_contexts(int table, int qp);
  void start(const u8* from);

  // The byte after the last that the decoder has begun.
  const u8* position() const { return next - (54 - std::countr_zero(offset)) / 8; }

  // `next` goes no further, and an error sends it there.
  const u8* limit() const { return end + 16; }

  // Encoders may leave out the last two bytes that the decoder looks at.
  bool overrun() const { return VZR_UNLIKELY(next > end) && position() > end + 2; }
};

// Keeps the state in registers while it lives.
class cabac_decoder {
 public:
  VZR_INLINE explicit cabac_decoder(k264d_cabac_state& state)
      : state_(state), range_(state.range), offset_(state.offset) {}
  VZR_INLINE ~cabac_decoder() {
    state_.range = range_;
    state_.offset = offset_;
  }
  cabac_decoder(const cabac_decoder&) = delete;
  cabac_decoder& operator=(const cabac_decoder&) = delete;

  VZR_INLINE cabac_context* context(usize index) { return state_.contexts + index; }
  VZR_INLINE bool decode(usize index) { return decode(context(index)); }

  VZR_INLINE bool decode(cabac_context* context) {
    const i64 index = *context + (range_ >> 61);
    const u64 range_lps = cabac_lookup_tables.range_lps[index], range_mps = range_ - range_lps;
    const i64 lps = -i64{offset_ >= range_mps};
    offset_ -= range_mps & lps;
    range_ = range_mps ^ ((range_mps ^ range_lps) & lps);
    const i64 outcome = index ^ lps;
    *context = (cabac_lookup_tables.next + cabac_lookup::size)[outcome];
    renormalise();
    return !(outcome & 4);
  }

  VZR_INLINE bool decode_bypass() {
    const u64 half = range_ >> 1;
    const bool bin = offset_ >= half;
    offset_ = std::min(offset_, offset_ - half);
    shift_in(1);
    return bin;
  }

  // After a 1 the decoder has to be started again.
  VZR_INLINE bool decode_terminate() {
    const u64 range = range_ - (u64{2} << 55);
    if (VZR_UNLIKELY(offset_ >= range)) return true;
    range_ = range;
    renormalise();
    return false;
  }

  // The Exp-Golomb suffix of 9.3.2.3.
  VZR_INLINE int decode_escape(int order) {
    constexpr int max_ones = 16;
    int length = order;
    while (decode_bypass()) {
      if (++length > order + max_ones) return spoil();
    }
    int value = 1;
    while (length--) value = 2 * value + decode_bypass();
    return value - (1 << order);
  }

  // Makes the state count as overrun. Returns 0, for the caller to go on with.
  VZR_INLINE int spoil() {
    state_.next = state_.limit();
    return 0;
  }

 private:
  VZR_INLINE void renormalise() {
    const int shift = __builtin_clzll(range_);
    range_ <<= shift;
    shift_in(shift);
  }

  VZR_INLINE void shift_in(int bits) {
    offset_ <<= bits;
    if (VZR_LIKELY(static_cast<u32>(offset_))) return;
    // The new bits take the marker's place, and a new marker follows them.
    offset_ += (2 * u64{load_be32(state_.next)} - 0xFFFFFFFF) << (__builtin_ctzll(offset_) - 32);
    state_.next = std::min(state_.next + 4, state_.limit());
  }

  k264d_cabac_state& state_;
  u64 range_;
  u64 offset_;
};

}  // namespace vzr::h264
