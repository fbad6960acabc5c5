// Variable-length codes. The source lists each code once, as the standard prints it; the compiler makes the decoder's
// lookup table from the list, and an encoder indexes the same list.
//
//   inline constexpr vlc_code<i8> cbpy_codes[] = {{"0011", 0}, {"00101", 1}, ...};
//   inline constexpr auto cbpy_vlc = make_vlc<cbpy_codes, 6>(-1);
//   const int cbpy = cbpy_vlc.read(reader);
#pragma once

#include <array>
#include <iterator>

#include "common/bit_reader.h"

namespace vzr {

// Up to 32 bits, right-aligned.
struct codeword {
  u32 bits = 0;
  int length = 0;

  constexpr codeword() = default;
  constexpr codeword(u32 code_bits, int code_length) : bits(code_bits), length(code_length) {}
  constexpr codeword(const char* digits) {  // NOLINT(google-explicit-constructor): lists are written as strings
    for (; *digits; ++digits, ++length) bits = bits << 1 | (*digits == '1');
  }

  // This code and then `next`, such as a sign bit.
  constexpr codeword then(codeword next) const { return {bits << next.length | next.bits, length + next.length}; }
};

template <class Value>
struct vlc_code {
  codeword code;
  Value value;
};

// Four bytes for a value of up to three.
template <class Value>
struct alignas(4) vlc_entry {
  struct link {
    u8 low, high;
  };
  union {
    Value value;
    link next;  // index of the table of the longer codes that begin here
  };
  i8 length;  // of the whole code; 0 when the bits begin no code; in a link, minus the index bits of the next table

  constexpr vlc_entry() : next{}, length(0) {}
  constexpr vlc_entry(Value meaning, int code_length) : value(meaning), length(static_cast<i8>(code_length)) {}
  constexpr vlc_entry(link table, int index_bits) : next(table), length(static_cast<i8>(-index_bits)) {}
};

// A lookup table without its size: the type for choosing among several at run time. `Linked` is false when every code
// fits the root.
template <class Value, int RootBits, bool Linked = true>
struct vlc_view {
  const vlc_entry<Value>* entries = nullptr;

  // The entry of the code that begins at bit 63 of `window`.
  VZR_INLINE const vlc_entry<Value>& lookup(u64 window) const {
    const vlc_entry<Value>* entry = entries + (window >> (64 - RootBits));
    if constexpr (Linked) {
      for (int used = RootBits; VZR_UNLIKELY(entry->length < 0);) {
        const int index_bits = -entry->length;
        entry = entries + (entry->next.low | entry->next.high << 8) + (window << used >> (64 - index_bits));
        used += index_bits;
      }
    }
    return *entry;
  }

  // Bits that begin no code give the table's `no_code` value and are not consumed.
  VZR_INLINE Value read(bit_reader& reader) const {
    const vlc_entry<Value>& entry = lookup(reader.window());
    reader.skip(entry.length);
    return entry.value;
  }
};

template <class Value, int RootBits, usize Size>
struct vlc_table {
  vlc_entry<Value> entries[Size];

  // NOLINTNEXTLINE(google-explicit-constructor)
  constexpr operator vlc_view<Value, RootBits>() const { return {entries}; }
  VZR_INLINE const vlc_entry<Value>& lookup(u64 window) const { return view{entries}.lookup(window); }
  VZR_INLINE Value read(bit_reader& reader) const { return view{entries}.read(reader); }

 private:
  using view = vlc_view<Value, RootBits, (Size > 1u << RootBits)>;
};

namespace vlc_detail {

template <class Codes>
using value_of = std::remove_cvref_t<decltype(std::declval<const Codes&>()[0].value)>;

// Lays out the tables of a list. Without `entries` it only measures and checks.
template <class Codes, int RootBits>
struct builder {
  using entry = vlc_entry<value_of<Codes>>;

  const Codes& codes;
  entry* entries = nullptr;
  usize size = 0;
  bool prefix_free = true;

  // Adds the table of the codes that begin with `prefix`, and the tables below it.
  constexpr usize add_table(codeword prefix, int index_bits) {
    const usize table = size;
    const u32 slots = 1u << index_bits;
    size += slots;

    bool taken[1 << RootBits] = {};
    int bits_beyond[1 << RootBits] = {};
    for (const auto& [code, value] : codes) {
      const int rest = code.length - prefix.length;
      if (rest <= 0 || u64{code.bits} >> rest != prefix.bits) continue;
      const u32 first = (u64{code.bits} << index_bits >> rest) % slots;
      if (rest > index_bits) {
        bits_beyond[first] = std::max(bits_beyond[first], rest - index_bits);
        continue;
      }
      for (u32 slot = first; slot < first + (slots >> rest); ++slot) {
        prefix_free &= !taken[slot];
        taken[slot] = true;
        if (entries) entries[table + slot] = entry(value, code.length);
      }
    }

    for (u32 slot = 0; slot < slots; ++slot) {
      if (bits_beyond[slot] == 0) continue;
      prefix_free &= !taken[slot];
      const int next_bits = std::min(bits_beyond[slot], RootBits);
      const usize next = add_table(prefix.then({slot, index_bits}), next_bits);
      const typename entry::link link{static_cast<u8>(next), static_cast<u8>(next >> 8)};
      if (entries) entries[table + slot] = entry(link, next_bits);
    }
    return table;
  }
};

// Entries that the list needs, or 0 when it is not prefix-free.
template <int RootBits, class Codes>
constexpr usize table_size(const Codes& codes) {
  builder<Codes, RootBits> measure{codes};
  measure.add_table({}, RootBits);
  return measure.prefix_free ? measure.size : 0;
}

}  // namespace vlc_detail

// `Codes` is a constexpr array of vlc_code. Codes of up to `RootBits` bits take one look-up.
template <const auto& Codes, int RootBits, class Value = vlc_detail::value_of<decltype(Codes)>>
constexpr auto make_vlc(std::type_identity_t<Value> no_code = {}) {
  constexpr usize size = vlc_detail::table_size<RootBits>(Codes);
  static_assert(size != 0, "one code is the beginning of another");
  static_assert(size <= 1 << 16, "a link holds 16 bits");

  vlc_table<Value, RootBits, size> table;
  for (auto& entry : table.entries) entry = vlc_entry<Value>(no_code, 0);
  vlc_detail::builder<std::remove_cvref_t<decltype(Codes)>, RootBits>{Codes, table.entries}.add_table({}, RootBits);
  return table;
}

}  // namespace vzr
