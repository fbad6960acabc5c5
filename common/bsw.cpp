// The bit writer that hosts use. The encoders have an inline one: bit_writer.h.
#include "common/base.h"

using namespace vzr;

namespace {

// A buffer of size 0 is full from the start, because `last` then lies before `cur`.
bool is_full(const kcmn_bsw& bsw) { return !bsw.cur || bsw.cur > bsw.last; }

}  // namespace

void kcmn_bsw_init(kcmn_bsw* bsw, u8* buffer, i32 size, kcmn_bsw_byte_done byte_done) {
  if (!buffer || size < 0) size = 0;
  *bsw = {buffer, 8, buffer ? buffer + size - 1 : nullptr, buffer, size, byte_done};
}

i32 kcmn_bsw_write1(kcmn_bsw* bsw, u32 bit) { return kcmn_bsw_write(bsw, bit, 1); }

i32 kcmn_bsw_write(kcmn_bsw* bsw, u32 value, i32 bits) {
  if (is_full(*bsw)) return KCMN_FAIL;
  for (bits = std::min(bits, 32); bits > 0;) {
    if (is_full(*bsw)) return KCMN_FAIL;
    // With 3 bits free, a 12-bit write is split into 3, 8 and 1. Eight shifts push out whatever
    // the byte held before, so the buffer needs no clearing.
    const int taken = std::min(bits, bsw->free_bits);
    bits -= taken;
    *bsw->cur = static_cast<u8>(*bsw->cur << taken | (value >> bits & ((1u << taken) - 1)));
    bsw->free_bits -= taken;
    if (bsw->free_bits == 0) {
      // The callback runs while `cur` still points at the finished byte.
      if (bsw->byte_done) bsw->byte_done(bsw);
      bsw->free_bits = 8;
      ++bsw->cur;
    }
  }
  return KCMN_OK;
}
