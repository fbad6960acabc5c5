/*
 * Turns the token bits of a macroblock into dequantised coefficients. token_tables lays out a
 * frame's probabilities in scan order and works out the factors of each segment. read_coefficients
 * then takes the blocks in stream order, second-order first if there is one, then luma and chroma.
 * The contexts above and to the left choose a block's first probabilities and are updated by it,
 * so the order of blocks and macroblocks matters.
 */
#include "vp8/decoder/residual.h"

namespace vzr::vp8 {
namespace {

using position = token_tables::position;

constexpr u8 zigzag[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr u8 band_of[16] = {0, 1, 2, 3, 6, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7};

struct token_category {
  u8 base;
  u8 extra_bit_probs[12];  // ended by 0
};

// Each base is the one before plus the number of values its extra bits can take: 7 + 4 = 11, as
// two bits add 0 to 3. The last list has 11 bits, which leaves one 0 to end it.
constexpr token_category categories[] = {
    {5, {159}},
    {7, {165, 145}},
    {11, {173, 148, 140}},
    {19, {176, 155, 140, 135}},
    {35, {180, 157, 141, 134, 130}},
    {67, {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129}},
};

// The rest of the token tree, for magnitudes from 2.
VZR_INLINE int read_large_magnitude(bool_reader& reader, const u8* probs) {
  if (!reader.read(probs[3])) return reader.read(probs[4]) ? 3 + static_cast<int>(reader.read_bit(probs[5])) : 2;
  const token_category* category = categories;
  if (!reader.read(probs[6])) {
    category += reader.read(probs[7]);
  } else {
    const usize upper = reader.read_bit(probs[8]);
    category += 2 + 2 * upper + reader.read_bit(probs[9 + upper]);
  }
  u32 extra = 0;
  // The highest bit comes first: bits 1 and 0 in the category from 7 give 2, so the magnitude is
  // 9.
  for (const u8* prob = category->extra_bit_probs; *prob; ++prob) extra = 2 * extra + reader.read_bit(*prob);
  return category->base + static_cast<int>(extra);
}

// The tokens of a block that did not end at once, from position `at`, whose probabilities are `probs`. Returns the last
// position that had a token.
VZR_INLINE const position* read_tokens(bool_reader& reader, const position* at, const position* last, const u8* probs,
                                       dequant_factors factors, i16* block) {
  int factor = factors.dc;
  for (;; ++at, factor = factors.ac) {
    // No block ends after a zero.
    while (!reader.read(probs[1])) {
      if (VZR_UNLIKELY(at == last)) return at;
      probs = (++at)->probs;
      factor = factors.ac;
    }
    usize context = 1;
    if (reader.read(probs[2])) {
      factor *= read_large_magnitude(reader, probs);
      context = 2;
    }
    block[at->offset] = static_cast<i16>(reader.read_sign(factor));
    if (VZR_UNLIKELY(at == last)) return at;
    // The magnitude just read picks the next position's probabilities: context 1 starts at 11,
    // context 2 at 22. The last position has no successor, hence the return before this.
    probs = at[1].probs + context * token_probs;
    if (!reader.read(probs[0])) return at;
  }
}

// How the blocks of one plane are read.
struct plane_coding {
  const token_tables::block_model& model;
  usize first_position;
  dequant_factors factors;  // `dc` is that of the first position
};

VZR_INLINE void read_block(bool_reader& reader, const plane_coding& plane, u8& above, u8& left, u32 block,
                           mb_coefficients& coef) {
  const position* const scan = plane.model.scan;
  const position* const first = scan + plane.first_position;
  const u8* const probs = first->probs + above + left;
  if (!reader.read(probs[0])) {
    above = left = 0;
    return;
  }
  above = left = token_context::coded;
  // Two neighbouring blocks share a bit: blocks 4 and 5 both set bit 2.
  const u32 pair_bit = 1 << block / 2;
  coef.coded |= pair_bit;
  // Luma after a second-order block starts at position 1, so any token there counts as AC.
  if (read_tokens(reader, first, scan + 15, probs, plane.factors, coef.block(block)) != scan) coef.with_ac |= pair_bit;
}

// Four blocks, numbered from `first`: a row of luma, or the two rows of a chroma plane.
template <u32 Columns>
VZR_INLINE void read_four_blocks(bool_reader& reader, const plane_coding& plane, u8* above, u8* left, u32 first,
                                 mb_coefficients& coef) {
  const u32 neighbours =
      Columns == 4 ? load_unaligned<u32>(above) | *left : load_unaligned<u16>(above) | load_unaligned<u16>(left);
  // With all contexts 0 the four blocks share one probability of being empty. Their contexts and
  // flags are then right as they are, so nothing is written.
  if (neighbours == 0 && reader.skip_zero_run(plane.model.four_empty)) return;
#pragma GCC unroll 1
  for (u32 i = 0; i < 4; ++i) read_block(reader, plane, above[i % Columns], left[i / Columns], first + i, coef);
}

token_tables::segment_factors factors_of(int q, const quantiser_header& deltas) {
  const auto dc = [q](int delta) -> int { return dc_qlookup[clip(q + delta, 0, max_q_index)]; };
  const auto ac = [q](int delta) -> int { return ac_qlookup[clip(q + delta, 0, max_q_index)]; };
  // The scaling is cut to an integer before the lower limit applies: a second-order AC step of 4
  // gives 6 and is raised to 8.
  return {.y1 = {dc(deltas.y1dc_delta), ac(0)},
          .y2 = {2 * dc(deltas.y2dc_delta), std::max(ac(deltas.y2ac_delta) * 155 / 100, 8)},
          .uv = {std::min(dc(deltas.uvdc_delta), 132), ac(deltas.uvac_delta)}};
}

}  // namespace

token_tables::token_tables(const frame_header& header) {
  for (int type = 0; type < block_types; ++type) {
    auto& [scan, four_empty] = models[type];
    for (int i = 0; i < 16; ++i) {
      // Copies all three contexts of the band, so that reading steps from position to position
      // without looking up bands.
      std::memcpy(scan[i].probs, header.probs.coef_probs[type][band_of[i]], sizeof position::probs);
      scan[i].offset = mb_coefficients::offset_of(zigzag[i]);
    }
    if (type != second_order) bool_reader::tabulate(four_empty, scan[type == luma_after_y2].probs[0]);
  }
  for (int segment = 0; segment < segments; ++segment) {
    const int q = header.segment_value(header.quantiser.base_q, header.lasting.segment_q[segment]);
    // The index is limited here and again after each delta, which matters: 130 with a delta of -5
    // gives 122, not 125.
    factors[segment] = factors_of(clip(q, 0, max_q_index), header.quantiser);
  }
}

void read_coefficients(bool_reader& partition, const token_tables& tables, const mode_info& mb, token_context& above,
                       token_context& left, mb_coefficients& coef) {
  bool_reader reader = partition;
  const token_tables::segment_factors& factors = tables.factors[mb.segment_id];
  coef.coded = coef.with_ac = 0;

  const bool has_y2 = mb.has_y2();
  if (has_y2) {
    read_block(reader, {tables.models[second_order], 0, factors.y2}, above.y2, left.y2, mb_coefficients::y2_block,
               coef);
  }
  // With a second-order block the luma blocks start at position 1, which is already AC, so both
  // factors are the AC one.
  const plane_coding luma = has_y2 ? plane_coding{tables.models[luma_after_y2], 1, {factors.y1.ac, factors.y1.ac}}
                                   : plane_coding{tables.models[luma_with_dc], 0, factors.y1};
#pragma GCC unroll 1
  for (u32 y = 0; y < 4; ++y) read_four_blocks<4>(reader, luma, above.blocks.luma, &left.blocks.luma[y], 4 * y, coef);
#pragma GCC unroll 1
  for (u32 c = 0; c < 2; ++c) {
    read_four_blocks<2>(reader, {tables.models[chroma], 0, factors.uv}, above.blocks.chroma[c], left.blocks.chroma[c],
                        mb_coefficients::first_chroma_block + 4 * c, coef);
  }
  partition = reader;
}

}  // namespace vzr::vp8
