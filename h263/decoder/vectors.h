// Motion vector differences (H.263 5.3.7, D.2). Each reader adds one to its prediction; a syntax error gives nothing.
#pragma once

#include "common/motion_vector.h"
#include "h263/codes.h"
#include "h263/decoder/headers.h"

namespace vzr::h263 {

// The MVD codes with their signs. Magnitude 32 means -32 with either.
inline constexpr auto signed_mvd_codes = [] {
  std::array<vlc_code<i16>, 2 * std::size(mvd_codes) - 1> list = {{{mvd_codes[0].code, 0}}};
  for (int magnitude = 1; magnitude <= 32; ++magnitude) {
    const codeword code = mvd_codes[magnitude].code;
    list[2 * magnitude - 1] = {code.then("0"), static_cast<i16>(sign_extend(magnitude, 6))};
    list[2 * magnitude] = {code.then("1"), static_cast<i16>(-magnitude)};
  }
  return list;
}();
inline constexpr i16 bad_mvd = INT16_MIN;
inline constexpr auto mvd_vlc = make_vlc<signed_mvd_codes, 9>(bad_mvd);

// Takes up to 26 bits of the window.
VZR_INLINE std::optional<motion_vector> read_wrapped_vector(bit_window& bits, motion_vector predicted) {
  const int dx = bits.read(mvd_vlc), dy = bits.read(mvd_vlc);
  if (dy == bad_mvd) return {};  // a bad code is not consumed, so a bad dx makes a bad dy
  return motion_vector(sign_extend(predicted.x + dx, 6), sign_extend(predicted.y + dy, 6));
}

std::optional<motion_vector> read_unrestricted_vector(bit_reader& reader, vector_coding coding,
                                                      motion_vector predicted);

}  // namespace vzr::h263
