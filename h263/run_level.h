// The run-level codes of a block and their inverse quantisation, for the H.263 and MPEG-4 Part 2 decoders.
#pragma once

#include "h263/codes.h"
#include "h263/tables.h"

namespace vzr::h263 {

// Bit 5 of a coded block pattern is block 0.
constexpr bool is_coded(u32 cbp, int block) { return cbp & 32 >> block; }

// ---- Inverse quantisation ----

// H.263 6.2.1, and I.3 for advanced intra coding.
template <bool Advanced>
constexpr i16 dequantise(int level, int quant) {
  if (level == 0) return 0;
  const int offset = Advanced ? 0 : (quant - 1) | 1;
  return clip(2 * quant * level + (level < 0 ? -offset : offset), -2048, 2047);
}

// The values of the levels that have a code of their own, by quantiser and by level + level_bias.
inline constexpr int level_bias = 32;
using level_values = std::array<i16, 2 * level_bias>;

template <bool Advanced>
inline constexpr auto values_by_quant = [] {
  std::array<level_values, max_quant + 1> values;
  for (int quant = 0; quant <= max_quant; ++quant) {
    for (int i = 0; i < 2 * level_bias; ++i) values[quant][i] = dequantise<Advanced>(i - level_bias, quant);
  }
  return values;
}();

// ---- Codes ----

// A TCOEF code with its sign. All but an ordinary coefficient step far beyond the block, so that one comparison finds
// the last coefficient, the escape and every error.
struct token {
  u8 biased_level;
  u8 step;  // RUN + 1, plus last_step for the last coefficient
};
inline constexpr int last_step = 128;
inline constexpr token escape_token = {level_bias, 255};

template <const auto& Codes>
inline constexpr auto token_codes = [] {
  std::array<vlc_code<token>, 2 * std::size(Codes) - 1> list;
  auto* next = list.data();
  for (const auto& [code, coef] : Codes) {
    if (coef.level == tcoef_escape.level) {
      *next++ = {code, escape_token};
      continue;
    }
    const u8 step = coef.run + 1 + coef.last * last_step;
    *next++ = {code.then("0"), {static_cast<u8>(level_bias + coef.level), step}};
    *next++ = {code.then("1"), {static_cast<u8>(level_bias - coef.level), step}};
  }
  return list;
}();

// Bits that begin no code look like an escape of no length.
template <const auto& Codes>
inline constexpr auto token_vlc = make_vlc<token_codes<Codes>, 10>(escape_token);
using token_view = vlc_view<token, 10>;

// What follows an escape code.
struct escaped_coef {
  bool last;
  u8 run;
  i16 level;
};
inline constexpr escaped_coef bad_escape = {true, 255, 0};

// Reads a block's codes, none longer than `LongestToken` bits, from scan position `first` on; false on a syntax error.
// Calls `place_token(position, biased_level)` for a coefficient with a code of its own, and `place_level(position,
// level)` for one that `read_escape()` gives.
template <int LongestToken, class ReadEscape, class PlaceToken, class PlaceLevel>
[[nodiscard]] VZR_INLINE bool read_run_levels(bit_reader& reader, token_view vlc, isize first, ReadEscape read_escape,
                                              PlaceToken place_token, PlaceLevel place_level) {
  for (isize position = first - 1;;) {
    bit_window bits(reader);
    const vlc_entry<token>* entry;
    VZR_UNROLL
    for (int i = 0; i < bit_reader::window_bits / LongestToken; ++i) {
      entry = &vlc.lookup(bits.peek());
      bits.skip(entry->length);
      position += entry->value.step;
      if (position > 63) break;
      place_token(position, entry->value.biased_level);
    }
    if (position <= 63) continue;

    position -= last_step;
    if (VZR_LIKELY(static_cast<usize>(position) <= 63)) {
      place_token(position, entry->value.biased_level);
      return true;
    }

    if (entry->value.step != escape_token.step || entry->length == 0) return false;
    const escaped_coef coef = read_escape();
    position += last_step - escape_token.step + coef.run + 1;
    if (position > 63) return false;
    place_level(position, coef.level);
    if (coef.last) return true;
  }
}

}  // namespace vzr::h263
