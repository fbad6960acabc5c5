#include "h263/decoder/residual.h"

#include "h263/codes.h"

namespace vzr::h263 {
namespace {

// ---- Inverse quantisation ----

// H.263 6.2.1, and I.3 for advanced intra coding.
template <bool Advanced>
constexpr i16 dequantise(int level, int quant) {
  if (level == 0) return 0;
  const int offset = Advanced ? 0 : (quant - 1) | 1;
  return clip(2 * quant * level + (level < 0 ? -offset : offset), -2048, 2047);
}

// The values of the levels that have a code of their own, by quantiser and by level + level_bias.
constexpr int level_bias = 32;
using level_values = std::array<i16, 2 * level_bias>;

template <bool Advanced>
constexpr auto values_by_quant = [] {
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
constexpr int last_step = 128;
constexpr token escape_token = {level_bias, 255};
constexpr int escape_bits = 7, longest_token = 13;

template <const auto& Codes>
constexpr auto token_codes = [] {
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
constexpr auto token_vlc = make_vlc<token_codes<tcoef_codes>, 10>(escape_token);
constexpr auto advanced_token_vlc = make_vlc<token_codes<tcoef_advanced_intra_codes>, 10>(escape_token);

struct escaped_coef {
  bool last;
  int run;
  int level;
};

VZR_INLINE escaped_coef read_escape(bit_reader& reader, const picture_header& picture) {
  bit_window bits(reader);
  const int level_bits = !picture.sorenson ? 8 : bits.read_flag() ? 11 : 7;
  escaped_coef coef;
  coef.last = bits.read_flag();
  coef.run = bits.read(6);
  coef.level = sign_extend(bits.read(level_bits), level_bits);
  if (coef.level == -128 && picture.options.modified_quant) {
    const u32 low = bits.read(5);  // T.4
    coef.level = sign_extend(bits.read(6) << 5 | low, 11);
  }
  return coef;
}

// ---- Blocks ----

// Reads TCOEF codes from scan position `first` on, and returns the block's extent or -1.
template <bool Advanced>
VZR_INLINE int read_coefficients(bit_reader& reader, coef_block& block, isize first, const scan_order& scan, int quant,
                                 const picture_header& picture) {
  const vlc_view<token, 10> vlc = Advanced ? advanced_token_vlc : token_vlc;
  const level_values& values = values_by_quant<Advanced>[quant];
  isize position = first - 1;
  int extent = 0;
  const auto place = [&](i16 value) {
    const u8 index = scan[position];
    block[index] = value;
    extent |= index;
  };

  for (;;) {
    bit_window bits(reader);
    const vlc_entry<token>* entry;
    VZR_UNROLL
    for (int i = 0; i < bit_reader::window_bits / longest_token; ++i) {
      entry = &vlc.lookup(bits.peek());
      bits.skip(entry->length);
      position += entry->value.step;
      if (position > 63) break;
      place(values[entry->value.biased_level]);
    }
    if (position <= 63) continue;

    position -= last_step;
    if (VZR_LIKELY(static_cast<usize>(position) <= 63)) {
      place(values[entry->value.biased_level]);
      return extent;
    }

    if (entry->value.step != escape_token.step || entry->length != escape_bits) return -1;
    const escaped_coef coef = read_escape(reader, picture);
    position += last_step - escape_token.step + coef.run + 1;
    if (position > 63) return -1;
    place(dequantise<Advanced>(coef.level, quant));
    if (coef.last) return extent;
  }
}

VZR_INLINE int block_quant(int block, int quant, const picture_header& picture) {
  return block >= 4 && picture.options.modified_quant ? tbl_mq_qp_chroma[quant] : quant;
}

template <bool Advanced>
VZR_INLINE bool read_all_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                const picture_header& picture, const scan_order& scan) {
  for (int b = 0; b < 6; ++b) {
    coef_block& block = residual.blocks[b];
    if constexpr (!Advanced) {
      const int intradc = reader.read(8);
      block[0] = 8 * (intradc == 255 ? 128 : intradc);
    }
    int extent = extent_dc;
    if (is_coded(cbp, b)) {
      extent =
          read_coefficients<Advanced>(reader, block, Advanced ? 0 : 1, scan, block_quant(b, quant, picture), picture);
      if (extent < 0) return false;
    }
    residual.extents[b] = extent;
  }
  return true;
}

}  // namespace

bool read_inter_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant, const picture_header& picture) {
  for (u32 pending = cbp << 26; pending;) {
    const int b = std::countl_zero(pending);
    pending ^= 1u << 31 >> b;
    const int extent =
        read_coefficients<false>(reader, residual.blocks[b], 0, tbl_scan_zig, block_quant(b, quant, picture), picture);
    if (extent < 0) return false;
    residual.extents[b] = extent;
  }
  return true;
}

bool read_intra_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant, const picture_header& picture) {
  return read_all_blocks<false>(reader, residual, cbp, quant, picture, tbl_scan_zig);
}

bool read_advanced_intra_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                const picture_header& picture, intra_mode mode) {
  const scan_order& scan = mode == intra_mode::dc           ? tbl_scan_zig
                           : mode == intra_mode::from_above ? tbl_scan_hor
                                                            : tbl_scan_ver;
  return read_all_blocks<true>(reader, residual, cbp, quant, picture, scan);
}

}  // namespace vzr::h263
