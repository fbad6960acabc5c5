/*
 * Finds pairs of zero bytes, sixteen positions at a time and then singly; the start-code search
 * and the escape remover step from pair to pair and test the byte behind.
 */
#include "common/start_code.h"

#include "common/simd/simd.h"

namespace vzr {

using namespace simd;

usize find_zero_pair(const u8* data, usize size, usize from) {
  usize at = from;
  // A pair at the block's last position needs its third byte too, hence 18 bytes.
  for (; at + u8x16::lanes + 2 <= size; at += u8x16::lanes) {
    if (any(eq(u8x16::load(data + at) | u8x16::load(data + at + 1), u8x16::zero()))) break;
  }
  for (; at + 2 < size; ++at) {
    if (load_unaligned<u16>(data + at) == 0) return at;
  }
  return size;
}

usize find_start_code(const u8* data, usize size, usize from) {
  // Resuming one byte later catches the overlapping pair in 00 00 00 01.
  usize at = find_zero_pair(data, size, from);
  while (at < size && data[at + 2] != 1) at = find_zero_pair(data, size, at + 1);
  return at;
}

usize remove_escapes(u8* dst, const u8* src, usize size) {
  u8* out = dst;
  usize copied = 0;
  for (usize at = find_zero_pair(src, size); at < size; at = find_zero_pair(src, size, at + 1)) {
    if (src[at + 2] != 3) continue;
    // Keeps both zeros: 00 00 03 01 becomes 00 00 01.
    out = std::copy(src + copied, src + at + 2, out);
    copied = at + 3;
  }
  return std::copy(src + copied, src + size, out) - dst;
}

}  // namespace vzr
