// The run-level codes of one block, in their three syntaxes: ordinary, reversible and short header.
#pragma once

#include "mpeg4/codes.h"

namespace vzr::mpeg4 {

struct run_level {
  u16 magnitude;
  u8 run;
  bool last;
  bool negative;
  u8 length;  // bits that it took; 0 when they were no code
};

// The syntaxes differ only in their tables and in what follows the escape code.
struct tcoef_syntax {
  static constexpr int root_bits = 10;

  vlc_view<tcoef, root_bits> codes;
  run_level (*parse_escape)(u64 window);  // the window begins with the escape code
};

extern const tcoef_syntax intra_syntax, inter_syntax;
extern const tcoef_syntax reversible_intra_syntax, reversible_inter_syntax;
extern const tcoef_syntax short_header_syntax;

// For a window that begins with the entry's code and its sign.
VZR_INLINE run_level plain_event(const vlc_entry<tcoef>& entry, u64 window) {
  return {entry.value.level, entry.value.run, entry.value.last != 0, static_cast<i64>(window << entry.length) < 0,
          static_cast<u8>(entry.length + 1)};
}

// Calls `place(scan_position, magnitude, negative)` for each coefficient up to the block's last.
template <class Place>
VZR_INLINE status parse_run_levels(bit_reader& reader, const tcoef_syntax& syntax, usize position, Place place) {
  bit_reader local = reader;
  const auto codes = syntax.codes;
  for (;; ++position) {
    const u64 window = local.window();
    const vlc_entry<tcoef>& entry = codes.lookup(window);
    run_level event = plain_event(entry, window);
    if (VZR_UNLIKELY(event.magnitude == 0)) {
      if (entry.length == 0) return status::bitstream;
      event = syntax.parse_escape(window);
      if (event.length == 0) return status::bitstream;
    }
    local.skip(event.length);
    position += event.run;
    if (VZR_UNLIKELY(position > 63)) return status::bitstream;
    place(position, event.magnitude, event.negative);
    if (event.last) break;
  }
  reader.seek(local.position());
  return status::ok;
}

}  // namespace vzr::mpeg4
