// Byte-aligned start codes, and the escapes that keep them out of a payload (H.264 7.4.1, SMPTE 421M Annex E).
#pragma once

#include "common/base.h"

namespace vzr {

// The offset of the first 00 00 at or after `from` that has a byte behind it; `size` when there is none.
usize find_zero_pair(const u8* data, usize size, usize from = 0);

// The offset of the first 00 00 01 at or after `from`; `size` when there is none.
usize find_start_code(const u8* data, usize size, usize from = 0);

// Copies `size` bytes without the 03 of each 00 00 03, and returns how many it wrote.
usize remove_escapes(u8* dst, const u8* src, usize size);

}  // namespace vzr
