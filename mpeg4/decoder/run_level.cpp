#include "mpeg4/decoder/run_level.h"

#include "mpeg4/decoder/reversible_codes.h"

namespace vzr::mpeg4 {
namespace {

constexpr int root_bits = tcoef_syntax::root_bits;
constexpr auto intra_vlc = make_vlc<tcoef_intra_codes, root_bits>();
constexpr auto inter_vlc = make_vlc<h263::tcoef_codes, root_bits>();
constexpr auto reversible_intra_vlc = make_vlc<reversible_intra_codes, root_bits>();
constexpr auto reversible_inter_vlc = make_vlc<reversible_inter_codes, root_bits>();

constexpr int escape_bits = 7;

// `bits` bits of a window, from its bit `first` on.
constexpr u32 field(u64 window, int first, int bits) { return static_cast<u32>(window << first >> (64 - bits)); }

// LAST and RUN stand together in every fixed-length escape.
constexpr run_level fixed_length_event(u32 last_and_run, int level, int length) {
  return {static_cast<u16>(level < 0 ? -level : level), static_cast<u8>(last_and_run % 64), last_and_run >= 64,
          level < 0, static_cast<u8>(length)};
}

// 7.4.1.3: after the escape code, 0 enlarges the level of an ordinary code and 10 its run; 11 begins last, run, marker,
// level, marker.
template <const auto& Vlc, const escape_limits& Limits>
run_level parse_escape(u64 window) {
  const u32 type = field(window, escape_bits, 2);
  if (type == 0b11) return fixed_length_event(field(window, 9, 7), sign_extend(field(window, 17, 12), 12), 30);

  const int prefix_bits = escape_bits + (type == 0b10 ? 2 : 1);
  window <<= prefix_bits;
  run_level event = plain_event(Vlc.lookup(window), window);
  if (event.magnitude == 0) return {};
  if (type == 0b10) {
    event.run += Limits.max_run[event.last][event.magnitude] + 1;
  } else {
    event.magnitude += Limits.max_level[event.last][event.run];
  }
  event.length += prefix_bits;
  return event;
}

// 00001, last, run, marker, magnitude, marker, 0000, sign.
run_level parse_reversible_escape(u64 window) {
  if (field(window, 0, 5) != 1) return {};
  const int magnitude = static_cast<int>(field(window, 13, 11));
  return fixed_length_event(field(window, 5, 7), field(window, 29, 1) ? -magnitude : magnitude, 30);
}

// The escape code, last, run, level.
run_level parse_short_header_escape(u64 window) {
  return fixed_length_event(field(window, escape_bits, 7), sign_extend(field(window, 14, 8), 8), 22);
}

}  // namespace

constinit const tcoef_syntax intra_syntax{intra_vlc, parse_escape<intra_vlc, intra_escape_limits>};
constinit const tcoef_syntax inter_syntax{inter_vlc, parse_escape<inter_vlc, inter_escape_limits>};
constinit const tcoef_syntax reversible_intra_syntax{reversible_intra_vlc, parse_reversible_escape};
constinit const tcoef_syntax reversible_inter_syntax{reversible_inter_vlc, parse_reversible_escape};
constinit const tcoef_syntax short_header_syntax{inter_vlc, parse_short_header_escape};

}  // namespace vzr::mpeg4
