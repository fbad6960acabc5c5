/*
 * Supplies the code tables and the escape readers that the run-level parser is given through
 * tcoef_syntax. Each reader starts just after the escape code and returns a last flag, a run and a
 * signed level, or bad_escape if the bits cannot be valid. The ordinary syntax has three kinds of
 * escape, the reversible and short header ones a single fixed-length form.
 */
#include "mpeg4/decoder/run_level.h"

#include "mpeg4/decoder/reversible_codes.h"

namespace vzr::mpeg4 {
namespace {

using h263::escaped_coef;
using h263::token_vlc;

// Every fixed-length escape begins with these two.
escaped_coef read_last_and_run(bit_window& bits) {
  // Braced initialisers are evaluated from left to right, so the flag is read before the run.
  return {.last = bits.read_flag(), .run = static_cast<u8>(bits.read(6)), .level = 0};
}

// The marker bits around a level are not tested.
u32 read_between_markers(bit_window& bits, int length) { return bits.read(length + 2) >> 1 & ((1u << length) - 1); }

// 7.4.1.3: 0 enlarges the level of the ordinary code that follows, 10 its run; 11 is the fixed-length escape.
template <const auto& Codes, const escape_limits& Limits>
escaped_coef read_escape(bit_reader& reader) {
  bit_window bits(reader);
  const bool longer_run = bits.read_flag();
  if (longer_run && bits.read_flag()) {
    escaped_coef coef = read_last_and_run(bits);
    coef.level = static_cast<i16>(sign_extend(read_between_markers(bits, 12), 12));
    return coef;
  }

  const h263::token inner = bits.read(token_vlc<Codes>);
  // An escape inside an escape is invalid.
  if (inner.step == h263::escape_token.step) return h263::bad_escape;
  // One number holds both the run and the last flag: steps above last_step belong to a last
  // coefficient, and the remainder is the run plus 1.
  const bool last = inner.step > h263::last_step;
  int run = inner.step % h263::last_step - 1;
  int level = inner.biased_level - h263::level_bias;
  if (longer_run) {
    // Continues where the table ends: if the longest run for this level is 3, a coded run of 1
    // means 1 + 3 + 1 = 5.
    run += Limits.max_run[last][std::abs(level)] + 1;
  } else {
    // The limit is added away from zero: with a limit of 10, level -2 becomes -12.
    level += (level < 0 ? -1 : 1) * Limits.max_level[last][run];
  }
  return {last, static_cast<u8>(run), static_cast<i16>(level)};
}

// It ends with the escape code again, so that it reads backwards too.
escaped_coef read_reversible_escape(bit_reader& reader) {
  bit_window bits(reader);
  if (!bits.read_flag()) return h263::bad_escape;
  escaped_coef coef = read_last_and_run(bits);
  const int magnitude = static_cast<int>(read_between_markers(bits, 11));
  // Steps over the closing escape code; the sign bit comes after it.
  bits.skip(4);
  coef.level = static_cast<i16>(bits.read_flag() ? -magnitude : magnitude);
  return coef;
}

escaped_coef read_short_header_escape(bit_reader& reader) {
  bit_window bits(reader);
  escaped_coef coef = read_last_and_run(bits);
  coef.level = static_cast<i16>(sign_extend(bits.read(8), 8));
  return coef;
}

}  // namespace

// The ordinary inter syntax and the short header one share their code table and differ in the
// escape reader alone.
constinit const tcoef_syntax intra_syntax{token_vlc<tcoef_intra_codes>,
                                          read_escape<tcoef_intra_codes, intra_escape_limits>};
constinit const tcoef_syntax inter_syntax{token_vlc<h263::tcoef_codes>,
                                          read_escape<h263::tcoef_codes, inter_escape_limits>};
constinit const tcoef_syntax reversible_intra_syntax{token_vlc<reversible_intra_codes>, read_reversible_escape};
constinit const tcoef_syntax reversible_inter_syntax{token_vlc<reversible_inter_codes>, read_reversible_escape};
constinit const tcoef_syntax short_header_syntax{token_vlc<h263::tcoef_codes>, read_short_header_escape};

}  // namespace vzr::mpeg4
