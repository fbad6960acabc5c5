/*
 * Writes the syntax of one macroblock with CAVLC: write_mb_header puts the type, the modes or
 * vectors and the coded block pattern, and write_mb_residual the levels. The code tables are
 * turned around at compile time so that they can be looked up by value. Each luma and chroma AC
 * block leaves its TotalCoeff in the macroblock's record, where later blocks and neighbouring
 * macroblocks find it to choose their coeff_token table. Blocks and macroblocks must therefore be
 * written in coding order.
 */
#include "h264/encoder/cavlc.h"

#include "h264/kernels/cavlc_codes.h"
#include "h264/kernels/tables.h"

namespace vzr::h264::encoder {
namespace {

// ---- Tables ----

// By TotalCoeff and TrailingOnes.
using token_table = std::array<std::array<codeword, 4>, 17>;

// Pairs that no code covers, such as two trailing ones in a single coefficient, keep an empty
// codeword.
constexpr token_table by_token(std::span<const vlc_code<coeff_token>> codes) {
  token_table table{};
  for (const auto& [code, token] : codes) table[token.total_coeff][token.trailing_ones] = code;
  return table;
}

constexpr token_table tokens[4] = {by_token(coeff_token_codes_nc0), by_token(coeff_token_codes_nc2),
                                   by_token(coeff_token_codes_nc4), by_token(coeff_token_codes_nc8)};
constexpr token_table chroma_dc_tokens = by_token(coeff_token_codes_chroma_dc);
// Maps nC to a table: 0 and 1, 2 and 3, 4 to 7, and 8 or more. TotalCoeff is at most 16, and so is
// a mean of two.
constexpr u8 tokens_by_nc[17] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};

constexpr std::array<u8, 48> code_by_cbp(const u8 (&cbp_by_code)[48]) {
  std::array<u8, 48> codes{};
  for (int code = 0; code < 48; ++code) codes[cbp_by_code[code]] = code;
  return codes;
}

constexpr auto intra_cbp_codes = code_by_cbp(intra_cbp_by_code), inter_cbp_codes = code_by_cbp(inter_cbp_by_code);

// ---- Blocks (9.2) ----

// level_prefix and level_suffix of a levelCode.
VZR_INLINE codeword level_codeword(u32 code, int suffix_length) {
  constexpr u32 escape_prefix = 15, escape_bits = 12;
  // Builds `prefix` zeros, a one, and then `bits` bits of suffix.
  const auto prefixed = [](u32 prefix, u32 suffix, int bits) {
    return codeword(1 << bits | suffix, prefix + 1 + bits);
  };
  // Codes 0 to 13 are a prefix alone and 14 to 29 share prefix 14 with a 4-bit suffix, so code 20
  // has suffix 6. From 30 on the escape is used.
  if (suffix_length == 0) {
    if (code < 14) return prefixed(code, 0, 0);
    return code < 30 ? prefixed(14, code - 14, 4) : prefixed(escape_prefix, code - 30, escape_bits);
  }
  // With a suffix length of 2, code 13 has prefix 3 and suffix 1, written 000101.
  const u32 prefix = code >> suffix_length;
  if (prefix < escape_prefix) return prefixed(prefix, code - (prefix << suffix_length), suffix_length);
  // The escape holds 12 bits, so what remains after the subtraction must stay below 4096.
  return prefixed(escape_prefix, code - (escape_prefix << suffix_length), escape_bits);
}

// `levels` runs from the highest frequency down and begins behind the trailing ones.
VZR_INLINE void write_levels(nal_writer& out, std::span<const i16> levels, int trailing_ones) {
  int suffix_length = levels.size() + trailing_ones > 10 && trailing_ones < 3;
  // A first level of magnitude 1 would have been counted as a trailing one. Its code is lowered by
  // 2 to use the gap: a first level of -2 gets code 1 instead of 3. The exchange below limits this
  // to the first level.
  int known = trailing_ones < 3 ? 2 : 0;  // the first level cannot be 1 then
  for (const int level : levels) {
    const int magnitude = std::abs(level);
    out.put(level_codeword(2 * (magnitude - 1) + (level < 0) - std::exchange(known, 0), suffix_length));
    // Raised to 1 first, because the next line shifts by one less. The length then grows once the
    // magnitude passes 3, 6, 12 and so on, up to 6. A first level of 5 thus takes it from 0
    // straight to 2.
    suffix_length = std::max(suffix_length, 1);
    suffix_length += magnitude > 3 << (suffix_length - 1) && suffix_length < 6;
  }
}

// A block of MaxCoeff 4 (chroma DC), 15 (AC) or 16 levels. Returns its TotalCoeff.
template <int MaxCoeff>
int write_block(nal_writer& out, const level_block& block, const token_table& token_codes) {
  if (!block.nonzero) {
    out.put(token_codes[0][0]);
    return 0;
  }

  i16 levels[16];
  u8 positions[16];
  int total = 0;
  // `nonzero` has a bit per scan position. Taking the top bit each time lists the levels from the
  // highest frequency down, the order in which they are written.
  for (u32 rest = block.nonzero; rest; ++total) {
    const int position = floor_log2(rest);
    rest ^= 1 << position;
    positions[total] = position;
    levels[total] = block.levels[MaxCoeff == 4 ? position : coef_scan_4x4[position]];
  }

  codeword signs;
  // At most three levels of magnitude 1 count, each adding a sign bit, so the length of `signs` is
  // also their number. Levels -1, 1, 3 give the bits 10 and two trailing ones.
  while (signs.length < std::min(total, 3) && std::abs(levels[signs.length]) == 1) {
    signs = signs.then({levels[signs.length] < 0, 1});
  }
  out.put(token_codes[total][signs.length].then(signs));
  write_levels(out, {levels + signs.length, levels + total}, signs.length);
  // A full block has no zeros between its levels, so neither total_zeros nor runs follow.
  if (total == MaxCoeff) return total;

  // Counts the zeros below the highest level. Levels at positions 4, 1 and 0 of a 16-level block
  // give 4 + 1 - 3 = 2. AC blocks count positions from 1, hence no added one.
  int zeros = floor_log2(block.nonzero) + (MaxCoeff != 15) - total;
  out.put(MaxCoeff == 4 ? total_zeros_codes_chroma_dc[total - 1][zeros].code
                        : total_zeros_codes[total - 1][zeros].code);
  // Stops once the zeros are used up. The run before the lowest level is not written, since it is
  // whatever remains.
  for (int i = 1; i < total && zeros > 0; ++i) {
    const int run = positions[i - 1] - positions[i] - 1;
    out.put(run_before_codes[std::min(zeros, 7) - 1][run].code);
    zeros -= run;
  }
  return total;
}

// The coeff_token codes of a block in a plane that is Side blocks wide (9.2.1). `counts` picks the plane of a record.
template <int Side, class Counts>
VZR_INLINE const token_table& tokens_for(const mb_state& mb, int block, Counts counts) {
  const bool inner_left = block % Side, inner_top = block >= Side;
  const bool has_left = inner_left || (mb.avail & nb_left), has_top = inner_top || (mb.avail & nb_top);
  int nc = 0;
  // Across the macroblock's edge, the neighbour is in the last column or row of the other
  // macroblock: with Side 4, block 4 looks left to block 7 and block 1 up to block 13.
  if (has_left) nc += inner_left ? counts(*mb.info)[block - 1] : counts(*mb.left())[block + Side - 1];
  if (has_top) nc += inner_top ? counts(*mb.info)[block - Side] : counts(*mb.above)[block + Side * (Side - 1)];
  // Two neighbours give their mean, rounded up: 3 and 4 make 4, which picks the third table. One
  // alone counts as it is, and none gives 0.
  return tokens[tokens_by_nc[has_left && has_top ? (nc + 1) >> 1 : nc]];
}

void write_luma(nal_writer& out, const mb_state& mb) {
  const auto counts = [](const mb_info& info) { return info.counts.luma; };
  const bool has_dc_block = mb.info->type == mb_class::intra_16x16;
  // The DC block borrows the context of block 0, and its own count is not kept.
  if (has_dc_block) write_block<16>(out, mb.levels.luma_dc, tokens_for<4>(mb, 0, counts));
  // Quadrants that are not coded write nothing and leave their counts untouched, though neighbours
  // still read those.
  for (u32 quadrants = mb.levels.luma_cbp; quadrants; quadrants &= quadrants - 1) {
    for (const int b : std::span(block_raster + 4 * std::countr_zero(quadrants), 4)) {
      const auto write = has_dc_block ? write_block<15> : write_block<16>;
      mb.info->counts.luma[b] = write(out, mb.levels.luma[b], tokens_for<4>(mb, b, counts));
    }
  }
}

void write_chroma(nal_writer& out, const mb_state& mb) {
  if (mb.levels.chroma_cbp == 0) return;
  for (const level_block& dc : mb.levels.chroma_dc) write_block<4>(out, dc, chroma_dc_tokens);
  // A chroma_cbp of 1 means DC levels only; 2 adds the AC blocks.
  if (mb.levels.chroma_cbp == 1) return;
  for (int c = 0; c < 2; ++c) {
    const auto counts = [c](const mb_info& info) { return info.counts.chroma[c]; };
    for (int b = 0; b < 4; ++b) {
      mb.info->counts.chroma[c][b] = write_block<15>(out, mb.levels.chroma[c][b], tokens_for<2>(mb, b, counts));
    }
  }
}

// ---- Prediction ----

void write_intra_modes(nal_writer& out, const mb_state& mb) {
  for (const int b : block_raster) {
    const int mode = to_int(mb.info->modes[b]), predicted = to_int(mb.predicted_modes[b]);
    // A mode that differs takes a 0 bit and three bits that skip the predicted value: with 2
    // predicted, mode 5 is sent as 4 and mode 1 as 1.
    out.put(mode == predicted ? codeword("1") : codeword(mode - (mode > predicted), 4));
  }
}

void write_vectors(nal_writer& out, const mb_state& mb) {
  if (mb.info->type == mb_class::p_8x8) out.put("1111");  // four times the sub_mb_type P_L0_8x8
  for (const partition& p : partitions_of(mb.info->type)) {
    const motion_vector difference = mb.motion.vector(p) - mb.motion.predict(p);
    out.put_se(difference.x);
    out.put_se(difference.y);
  }
}

}  // namespace

void write_mb_header(nal_writer& out, const mb_state& mb, bool p_slice) {
  // In a P slice the intra types are numbered after the five P types.
  const int first_intra_type = p_slice ? 5 : 0;
  // At most 2 << 4 | 15 = 47, which fits the tables of 48 entries.
  const u32 cbp = mb.levels.chroma_cbp << 4 | mb.levels.luma_cbp;
  switch (mb.info->type) {
    case mb_class::intra_4x4:
      out.put_ue(first_intra_type);
      write_intra_modes(out, mb);
      out.put_ue(to_int(mb.chroma_pred_mode));
      return out.put_ue(intra_cbp_codes[cbp]);
    case mb_class::intra_16x16:  // Table 7-11
      out.put_ue(first_intra_type + 1 + to_int(mb.luma_mode) + 4 * mb.levels.chroma_cbp +
                 (mb.levels.luma_cbp ? 12 : 0));
      return out.put_ue(to_int(mb.chroma_pred_mode));
    default:
      out.put_ue(to_int(mb.info->type));
      write_vectors(out, mb);
      return out.put_ue(inter_cbp_codes[cbp]);
  }
}

void write_mb_residual(nal_writer& out, const mb_state& mb) {
  // An intra 16x16 macroblock goes on even with nothing coded, as its QP delta and luma DC block
  // are always present.
  if (!mb.levels.luma_cbp && !mb.levels.chroma_cbp && mb.info->type != mb_class::intra_16x16) return;
  out.put_se(0);  // mb_qp_delta
  write_luma(out, mb);
  write_chroma(out, mb);
}

}  // namespace vzr::h264::encoder
