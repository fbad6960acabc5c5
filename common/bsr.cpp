// The bit reader that hosts use. The decoders have an inline one: bit_reader.h.
#include "common/base.h"

using namespace vzr;

namespace {

constexpr int cache_bits = 32;
constexpr int cache_bytes = 4;
// Reads return this in place of data. A single bit is 0 or 1, so a one-bit read can't produce it.
constexpr u32 failed_read = 0xFFFFFFFF;

// Shifts by any count. One that is out of range leaves nothing.
u32 shift_up(u32 value, i64 count) { return count >= 0 && count < cache_bits ? value << count : 0; }
u32 shift_down(u32 value, i64 count) { return count >= 0 && count < cache_bits ? value >> count : 0; }

// The two bit orders: how bits leave the cache, and how those of two caches make one value.
struct msb_first {
  static u32 place_byte(u8 byte, int index) { return u32{byte} << (24 - 8 * index); }
  // The extremes need no case of their own: 0 bits shift by 32, which shift_down turns into 0, and
  // 32 bits shift by 0, which gives the whole cache.
  static u32 first_bits(u32 cache, i64 bits) { return shift_down(cache, cache_bits - bits); }
  static u32 without_first(u32 cache, i64 bits) { return shift_up(cache, bits); }
  // first_bits has left zeros at the low end for the later bits, so they need no shift.
  static u32 after(u32 later_bits, i64 /*earlier_count*/) { return later_bits; }
};

struct lsb_first {
  static u32 place_byte(u8 byte, int index) { return u32{byte} << 8 * index; }
  static u32 first_bits(u32 cache, i64 bits) { return cache & ~shift_up(~0u, bits); }
  static u32 without_first(u32 cache, i64 bits) { return shift_down(cache, bits); }
  static u32 after(u32 later_bits, i64 earlier_count) { return shift_up(later_bits, earlier_count); }
};

// `last` points at the final byte, not past it.
isize bytes_left(const kcmn_bsr& bsr) { return bsr.next ? bsr.last + 1 - bsr.next : 0; }

template <class Order>
i32 load(kcmn_bsr& bsr, int wanted) {
  const int bytes = static_cast<int>(std::min<isize>(bytes_left(bsr), std::min(wanted, cache_bytes)));
  // Cleared before the test, so a failed load leaves an empty cache rather than stale bits. Near
  // the end of the data fewer than four bytes may arrive, and the rest of the cache stays zero.
  bsr.cache = 0;
  bsr.count = 0;
  if (bytes < 1) return KCMN_FAIL;
  for (int i = 0; i < bytes; ++i) bsr.cache |= Order::place_byte(*bsr.next++, i);
  bsr.count = 8 * bytes;
  return KCMN_OK;
}

// Consumes cached bits. A deficit deepens, but never so far that the count overflows.
template <class Order>
void drop(kcmn_bsr& bsr, i64 bits) {
  constexpr i64 deepest_deficit = -(1 << 30);
  bsr.cache = Order::without_first(bsr.cache, bits);
  // The count may go negative: dropping 24 bits when 16 are cached leaves -8.
  bsr.count = bits == cache_bits ? 0 : static_cast<i32>(std::clamp<i64>(bsr.count - bits, deepest_deficit, cache_bits));
}

// False when a refill was needed and failed.
template <class Order>
bool take(kcmn_bsr& bsr, i64 bits, u32& value) {
  value = 0;
  if (bits < 1) return true;
  // With 0xAB as the only 8 cached bits and 12 wanted, msb_first gives 0xAB0 here. If the refill
  // begins with 0xC, the value becomes 0xABC. This works because cache bits beyond the count are
  // zero.
  value = Order::first_bits(bsr.cache, bits);
  if (const i32 cached = bsr.count; cached < bits) {
    if (bsr.refill(&bsr, cache_bytes) != KCMN_OK) return false;
    bits -= cached;
    value |= Order::after(Order::first_bits(bsr.cache, bits), cached);
  }
  drop<Order>(bsr, bits);
  return true;
}

template <class Order>
u32 read(kcmn_bsr& bsr, int bits) {
  u32 value;
  return take<Order>(bsr, bits, value) ? value : failed_read;
}

}  // namespace

// Null data or a negative size gives an empty reader. The default refill loads bytes for
// msb_first, so a reader meant for the kcmn_bsr_le functions has to be given a refill that places
// bytes their way, such as kcmn_bsr_le_flush.
void kcmn_bsr_init(kcmn_bsr* bsr, const u8* data, i32 size, kcmn_bsr_refill refill) {
  if (!data || size < 0) size = 0;
  *bsr = {0, 0, data, data ? data + size - 1 : nullptr, data, size, refill ? refill : kcmn_bsr_flush};
}

i32 kcmn_bsr_flush(kcmn_bsr* bsr, i32 bytes) { return load<msb_first>(*bsr, bytes); }
u32 kcmn_bsr_read(kcmn_bsr* bsr, i32 bits) { return read<msb_first>(*bsr, bits); }
void kcmn_bsr_skip(kcmn_bsr* bsr, i32 bits) { read<msb_first>(*bsr, bits); }
// Loads bring whole bytes, so the count modulo 8 is the distance to the boundary: after 3 of 32
// bits, 29 & 7 = 5 remain to drop.
void kcmn_bsr_skip_to_align8(kcmn_bsr* bsr) { drop<msb_first>(*bsr, bsr->count & 7); }

u32 kcmn_bsr_peek(kcmn_bsr* bsr, i32 bits) {
  const i32 cached = bsr->count;
  if (bits < 1 || cached < 0) return 0;
  // A refill overwrites the cache, so the old bits are saved and the new ones placed behind them.
  // Asking only for whole bytes that fit keeps the count within 32, and the shift by `cached` at
  // 24 or less.
  if (const int room = (cache_bits - cached) / 8; cached < bits && room > 0) {
    const u32 old_cache = bsr->cache;
    bsr->refill(bsr, room);
    bsr->cache = old_cache | bsr->cache >> cached;
    bsr->count += cached;
  }
  u32 value = msb_first::first_bits(bsr->cache, bits);
  // No whole byte fits the cache: the last bits come straight from the data.
  if (const int missing = bits - bsr->count; missing > 0 && bytes_left(*bsr) > 0) {
    // With 27 bits cached and 32 wanted, these are the top 5 bits of the next byte, which stays
    // unconsumed.
    value |= shift_down(*bsr->next, 8 - missing);
  }
  return value;
}

u32 kcmn_bsr_skip_peek(kcmn_bsr* bsr, i32 skip_bits, i32 peek_bits) {
  u32 skipped;
  // take reports failure apart from the value, so skipping 32 one bits isn't mistaken for a failed
  // read.
  return take<msb_first>(*bsr, skip_bits, skipped) ? kcmn_bsr_peek(bsr, peek_bits) : 0;
}

u32 kcmn_bsr_read1(kcmn_bsr* bsr) {
  if (bsr->count == 0 && bsr->refill(bsr, cache_bytes) != KCMN_OK) return failed_read;
  const u32 bit = msb_first::first_bits(bsr->cache, 1);
  drop<msb_first>(*bsr, 1);
  return bit;
}

// On failure `*bit` keeps its old value.
i32 kcmn_bsr_read1_value(kcmn_bsr* bsr, u8* bit) {
  const u32 value = kcmn_bsr_read1(bsr);
  if (value == failed_read) return KCMN_FAIL;
  *bit = static_cast<u8>(value);
  return KCMN_OK;
}

i32 kcmn_bsr_le_flush(kcmn_bsr* bsr, i32 bytes) { return load<lsb_first>(*bsr, bytes); }
u32 kcmn_bsr_le_read(kcmn_bsr* bsr, i32 bits) { return read<lsb_first>(*bsr, bits); }
void kcmn_bsr_le_skip(kcmn_bsr* bsr, i32 bits) { drop<lsb_first>(*bsr, bits); }
void kcmn_bsr_le_skip_to_align8(kcmn_bsr* bsr) { drop<lsb_first>(*bsr, bsr->count & 7); }

u32 kcmn_bsr_clz_in_code(u32 value) { return std::countl_zero(value); }
// 0 and 1 give 0, and 5 gives 3.
i32 kcmn_ceil_log2(u32 value) { return ceil_log2(value); }
// 5 gives 2, and 0 gives -1.
i32 kcmn_floor_log2(u32 value) { return floor_log2(value); }
