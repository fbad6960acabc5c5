/*
 * Turns the bits of an X8 picture into orientation, DC and AC elements. The code tables are built
 * at compile time; at run time the first element of a kind reads a selector, and the table it
 * picks serves that kind for as long as the object lives. The quantiser class limits the choice to
 * one set of tables. Symbols then expand through ranges, packed pairs or explicit fields.
 */
#include "mpeg4v3_wmv/decoder/x8_syntax.h"

#include <utility>

#include "mpeg4v3_wmv/codes/x8_codes.h"
#include "mpeg4v3_wmv/codes/x8_constants.h"

namespace vzr::wmv {
namespace {

template <const auto& Lists, usize Index>
struct symbol_table {
  // A code's symbol is its index in the list, so reordering a list changes what is decoded.
  static constexpr auto codes = [] {
    std::array<vlc_code<u8>, std::size(Lists[Index])> numbered{};
    for (usize i = 0; i < numbered.size(); ++i) numbered[i] = {Lists[Index][i], static_cast<u8>(i)};
    return numbered;
  }();
  static constexpr auto vlc = make_vlc<codes, x8_syntax::root_bits>();
};

template <const auto& Lists, usize... Index>
constexpr auto make_tables(std::index_sequence<Index...> /*lists*/) {
  return std::array<x8_syntax::code_table, sizeof...(Index)>{symbol_table<Lists, Index>::vlc...};
}

// All of them are complete: any bits begin a code.
template <const auto& Lists>
constexpr auto tables = make_tables<Lists>(std::make_index_sequence<std::size(Lists)>{});

// AC symbols 0 to 72. The first 23 are the plain events of levels 1 to 4, and the next 23 the same as last events.
constexpr auto ac_ranges = [] {
  // Symbol 41 is 18 in the second group of 23: a last event with level 2 and run 2.
  std::array<x8_ac_range, 73> ranges{};
  auto* next = ranges.data();
  for (u8 last = 0; last < 2; ++last) {
    u8 level = 0;
    for (const int runs : {16, 4, 2, 1}) {
      ++level;
      for (u8 run = 0; run < runs; ++run) *next++ = {last, run, 0, level, 0};
    }
  }
  for (const x8_ac_range& escape : x8_ac_escapes) *next++ = escape;
  return ranges;
}();

enum : int { pair_symbol = 73, last_pair_symbol, short_level_symbol, long_level_symbol };

}  // namespace

int x8_syntax::read_symbol(code_table& chosen, const code_table* choices, int choice_bits) {
  // Null entries mean that the selector has not been read yet. Reading it in advance would lose
  // the place in the stream.
  if (VZR_UNLIKELY(!chosen.entries)) chosen = choices[reader_.read(choice_bits)];
  return chosen.read(reader_);
}

int x8_syntax::read_orientation() {
  // Fine quantisers choose among tables 2 to 5 with two bits, the others between 0 and 1 with one.
  return read_symbol(orientation_, &tables<x8_orientation_codes>[fine_ ? 2 : 0], fine_ ? 2 : 1);
}

x8_syntax::dc_element x8_syntax::read_dc(dc_kind kind) {
  constexpr int classes = std::size(x8_dc_base);
  const int symbol = read_symbol(dc_[to_int(kind)], &tables<x8_dc_codes>[fine_ ? 8 : 0], 3);
  const bool is_last = symbol >= classes;
  const int dc_class = is_last ? symbol - classes : symbol;
  if (dc_class == 0) return {0, is_last};

  // The lowest bit is the sign. Class 1 reads just that; class 5 reads two bits, so 3 means base +
  // 1, negative.
  const u32 offset_and_sign = reader_.read(std::max((dc_class - 1) / 2, 1));
  const int magnitude = x8_dc_base[dc_class] + static_cast<int>(offset_and_sign >> 1);
  return {offset_and_sign & 1 ? -magnitude : magnitude, is_last};
}

x8_syntax::ac_event x8_syntax::read_ac(ac_kind kind) {
  // This relies on the enum order: oblique and chroma share one set of eight, early and late the
  // next.
  const int first_choice = (fine_ ? 16 : 0) + (kind >= ac_kind::early ? 8 : 0);
  const int symbol = read_symbol(ac_[to_int(kind)], &tables<x8_ac_codes>[first_choice], 3);
  ac_event event{};
  if (symbol < pair_symbol) {
    const x8_ac_range& range = ac_ranges[symbol];
    event.is_last = range.last;
    event.run = range.run + static_cast<int>(reader_.read_optional(range.run_bits));
    event.level = range.level + static_cast<int>(reader_.read_optional(range.level_bits));
  } else if (symbol <= last_pair_symbol) {
    // The run sits above the low four bits, which hold the level less 1: 0x21 is run 2, level 2.
    const int pair = x8_ac_pairs[reader_.read(5)];
    event.is_last = symbol == last_pair_symbol;
    event.run = pair >> 4;
    event.level = (pair & 15) + 1;
  } else {
    event.level = static_cast<int>(reader_.read(symbol == short_level_symbol ? 4 : 7)) + 1;
    event.run = static_cast<int>(reader_.read(6));
    event.is_last = reader_.read_flag();
  }
  // The sign comes last in all three forms.
  event.negative = reader_.read_flag();
  return event;
}

}  // namespace vzr::wmv
