// The macroblock syntax that H.263 and MPEG-4 Part 2 have in common, written from the decoders' code lists.
#pragma once

#include "common/bit_writer.h"
#include "h263/codes.h"
#include "h263/encoder/core/macroblock.h"

namespace vzr::h263::core {

constexpr codeword mcbpc_code(bool intra_picture, mb_type type, int cbpc) {
  return intra_picture ? mcbpc_intra_codes[4 * has_dquant(type) + cbpc].code
                       : mcbpc_inter_codes[4 * to_int(type) + cbpc].code;
}

constexpr codeword cbpy_code(bool intra, int cbp) { return cbpy_codes[intra ? cbp >> 2 : 15 - (cbp >> 2)].code; }

// With its sign. The difference is -32 to 32.
constexpr codeword mvd_code(int difference) {
  const codeword magnitude = mvd_codes[difference < 0 ? -difference : difference].code;
  return difference == 0 ? magnitude : magnitude.then({difference < 0, 1});
}

// COD, unless the picture is intra, and MCBPC, unless the macroblock is not coded.
VZR_INLINE void put_mb_type(bit_writer& out, bool intra_picture, const coded_macroblock& mb) {
  if (mb.mode == mb_mode::not_coded) return out.put_flag(true);
  constexpr mb_type types[] = {mb_type::inter, mb_type::inter4v, mb_type::intra};
  const codeword code = mcbpc_code(intra_picture, types[to_int(mb.mode)], mb.cbp & 3);
  out.put(code.bits, code.length + !intra_picture);
}

VZR_INLINE void put_cbpy(bit_writer& out, const coded_macroblock& mb) {
  out.put(cbpy_code(mb.mode == mb_mode::intra, mb.cbp));
}

// The vectors of a macroblock, if it has any. `site` has its `vectors` and can `predict(block)`; differences wrap.
template <class Site>
VZR_INLINE void put_vectors(bit_writer& out, mb_mode mode, const Site& site) {
  const int count = mode == mb_mode::inter ? 1 : mode == mb_mode::inter4v ? 4 : 0;
  for (int block = 0; block < count; ++block) {
    const motion_vector difference = site.vectors->block[block] - site.predict(block);
    out.put(mvd_code(sign_extend(difference.x, 6)).then(mvd_code(sign_extend(difference.y, 6))));
  }
}

// The codes of a TCOEF list by event.
class event_codes {
 public:
  static constexpr int max_level = 27;

  template <class Codes>
  constexpr explicit event_codes(const Codes& list) {
    for (const auto& [code, value] : list) {
      if (value.level == 0) {
        escape = code;
      } else {
        codes_[value.level - 1][value.last * event::last_flag + value.run] = {static_cast<u8>(code.bits << 1),
                                                                              static_cast<u8>(code.length + 1)};
      }
    }
  }

  // With the sign bit. Its length is 0 when the event has no code of its own.
  constexpr codeword find(event one) const {
    if (VZR_UNLIKELY(one.level > max_level)) return {};
    const short_code code = codes_[one.level - 1][one.last_run];
    return {u32{code.bits} | one.negative, code.length};
  }

  codeword escape;

 private:
  struct short_code {
    u8 bits, length;
  };
  short_code codes_[max_level][2 * event::last_flag] = {};
};

// All events of H.263, and those of the inter blocks of MPEG-4 Part 2.
inline constexpr event_codes inter_event_codes(tcoef_codes);

// `escaped(event)` gives the whole code of an event that has none in `codes`.
template <class Escaped>
VZR_INLINE void put_events(bit_writer& writer, std::span<const event> events, const event_codes& codes,
                           Escaped escaped) {
  bit_writer out = writer;
  for (const event one : events) {
    const codeword code = codes.find(one);
    out.put(VZR_LIKELY(code.length != 0) ? code : escaped(one));
  }
  writer = out;
}

}  // namespace vzr::h263::core
