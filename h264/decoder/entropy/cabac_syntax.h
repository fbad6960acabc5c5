// The syntax elements of slice data in CABAC (9.3.2, 9.3.3.1). A value that cannot be spoils the decoder and reads as
// 0.
#pragma once

#include "h264/decoder/entropy/slice_parser.h"

namespace vzr::h264 {

// For slice_parser::new_flags.
constexpr u64 on_both_edges(u64 flags) { return flags | flags << 32; }

// Positions and sizes are in 4x4 blocks.
class cabac_syntax : public cabac_decoder {
  // ctxIdxOffset (Table 9-34).
  enum : usize {
    i_mb_type_contexts = 3,
    p_skip_contexts = 11,
    p_mb_type_contexts = 14,
    // Context 17 is also the last that p_mb_type() uses, and 32 likewise for b_mb_type(): one
    // adaptive state serves both elements.
    p_intra_contexts = 17,
    p_sub_contexts = 21,
    b_skip_contexts = 24,
    b_mb_type_contexts = 27,
    b_intra_contexts = 32,
    b_sub_contexts = 36,
    mvd_x_contexts = 40,
    mvd_y_contexts = 47,
    ref_idx_contexts = 54,
    qp_delta_contexts = 60,
    chroma_mode_contexts = 64,
    intra_flag_context = 68,
    intra_mode_context = 69,
    luma_pattern_contexts = 73,
    chroma_pattern_contexts = 77,
    coded_block_contexts = 85,
    transform_8x8_contexts = 399,
  };

  // The bits of edge_context::flags: each is a condTermFlag, and all are 0 where there is no neighbour. They stand two
  // apart, so that one addition of two edges makes every context increment.
  enum flag : int {
    not_skipped = 0,
    not_first_type = 2,  // neither I_NxN in an I slice nor direct in a B slice
    uses_8x8 = 4,
    has_chroma_mode = 6,
    has_chroma = 8,
    has_chroma_ac = 10,
    has_dc = 12,        // three: Y, Cb, Cr
    // Kept as uncoded rather than coded, so that the zeros of a missing neighbour count as coded
    // luma.
    luma_uncoded = 18,  // two: the quadrants along the edge
    ref_above_0 = 22,   // likewise, for each list
  };
  static constexpr u32 all_dc = 0b10101 << has_dc;

 public:
  VZR_INLINE explicit cabac_syntax(slice_parser& parser) : cabac_decoder(parser.cabac), p_(parser) {}

  static constexpr edge_context unavailable_edge{{}, {-1, -1, -1, -1}, 0, {}};
  static constexpr u8 pcm_count = 1;

  // ---- Slice data ----

  static VZR_INLINE bool mb_skipped(slice_parser& p) {
    cabac_syntax syntax(p);
    // The increment is the number of neighbours that are present and not skipped, 0 to 2.
    return syntax.decode((p.type == slice_type::b ? b_skip_contexts : p_skip_contexts) + syntax.sum(not_skipped));
  }
  static VZR_INLINE void leave_skipped_mb(slice_parser& p) {
    // The other flags stay 0, so a skipped macroblock also counts as direct, without chroma and
    // without DC.
    static constexpr edge_context skipped{{}, {2, 2, 2, 2}, 0b101 << luma_uncoded, {}};
    p.left = *p.top = skipped;
    no_qp_delta(p);
  }
  static VZR_INLINE run_end after_mb(slice_parser& p) {
    // The temporary decoder has to be gone before overrun() looks, because only its destructor
    // writes the offset back. This is also where a value spoiled earlier in the macroblock turns
    // into an error, even if the end was decoded.
    const bool end = cabac_syntax(p).decode_terminate();
    return p.cabac.overrun() ? run_end::error : end ? run_end::end_of_slice : run_end::more;
  }

  // ---- What later contexts need to know ----

  static VZR_INLINE void enter_coded_mb(slice_parser& p) {
    // The low half is for the macroblock to the right, the high half for the one below. They
    // gather here because p.left and p.top must keep describing the neighbours until
    // leave_coded_mb().
    p.new_flags = on_both_edges(1 << not_skipped);
    p.inner_flags = 0;
  }
  static VZR_INLINE void leave_coded_mb(slice_parser& p) {
    p.left.flags = static_cast<u32>(p.new_flags);
    p.top->flags = static_cast<u32>(p.new_flags >> 32);
  }

  // To an intra macroblock, missing blocks count as coded.
  static VZR_INLINE void enter_intra_mb(slice_parser& p) {
    for (const auto& [side, edge] : {std::pair(nb_left, &p.left), std::pair(nb_top, p.top)}) {
      // An intra macroblock decodes no mvd that would replace the neighbours' magnitudes, so
      // without this they would pass through it to the next macroblocks.
      std::memset(edge->mvd, 0, sizeof edge->mvd);
      if (p.site.avail & side) continue;
      edge->set_counts(1);
      edge->flags |= all_dc;
    }
  }

  // The context of the next mb_qp_delta depends on whether the macroblock before had a nonzero
  // one.
  static VZR_INLINE void no_qp_delta(slice_parser& p) { p.had_qp_delta = false; }
  static VZR_INLINE void no_mvd(slice_parser& p, int list, int x, int y, int width, int height) {
    keep_mvd(p, list, x, y, width, height, 0);
  }

  // Sets the flags that follow from a coded block pattern below 48. Flags are only added, so this
  // may run once for a macroblock.
  static VZR_INLINE void imply_pattern(slice_parser& p, u32 pattern) {
    static constexpr auto flags_by_pattern = [] {
      std::array<u64, 48> flags{};
      for (u32 cbp = 0; cbp < flags.size(); ++cbp) {
        const auto uncoded = [cbp](int first, int second) {
          return u64{~cbp >> first & 1} | (~cbp >> second & 1) << 2;
        };
        // The right neighbour touches quadrants 1 and 3, the one below 2 and 3. With pattern 2
        // only quadrant 1 is coded: the left edge gets 0b100, the top edge 0b101.
        flags[cbp] = (uncoded(1, 3) | uncoded(2, 3) << 32) << luma_uncoded |
                     on_both_edges((cbp >= 16) << has_chroma | (cbp >= 32) << has_chroma_ac);
      }
      return flags;
    }();
    p.new_flags |= flags_by_pattern[pattern];
  }

  // ---- Macroblock layer ----

  VZR_INLINE u32 mb_type() {
    u32 type = first_intra_type(p_.type);
    usize intra_contexts = p_intra_contexts;
    if (p_.type == slice_type::p) {
      if (!decode(p_mb_type_contexts)) return p_mb_type();
    } else if (p_.type == slice_type::b) {
      if (!decode(b_mb_type_contexts + sum(not_first_type))) return 0;
      raise(not_first_type);
      // The intra prefix comes back as 23, which must not be below `type`.
      if (const u32 inter_type = b_mb_type(); inter_type < type) return inter_type;
      intra_contexts = b_intra_contexts;
    }
    const bool i_slice = p_.type == slice_type::i;
    if (!decode(i_slice ? i_mb_type_contexts + sum(not_first_type) : intra_contexts)) return type + i_nxn_type;
    raise(not_first_type);
    return type + whole_intra_type(i_slice ? i_mb_type_contexts + 2 : intra_contexts, i_slice);
  }

  VZR_INLINE u32 sub_mb_type() {
    if (p_.type == slice_type::p) {
      // Bins 1, 00, 011 and 010 give types 0, 1, 2 and 3.
      return decode(p_sub_contexts) ? 0 : !decode(p_sub_contexts + 1) ? 1 : 3 - decode(p_sub_contexts + 2);
    }
    if (!decode(b_sub_contexts)) return 0;
    u32 first = 1;
    int bins = 1;
    if (decode(b_sub_contexts + 1)) {
      // Types 1 and 2 take one more bin, 3 to 6 and 7 to 10 two, 11 and 12 one. For example, 1, 1,
      // 0 and then 10 is 3 + 2 = 5.
      first = !decode(b_sub_contexts + 2) ? 3 : decode(b_sub_contexts + 3) ? 11 : 7;
      bins = first == 11 ? 1 : 2;
    }
    return first + decode_bits(b_sub_contexts + 3, bins);
  }

  VZR_INLINE bool transform_8x8() { return decode(transform_8x8_contexts + sum(uses_8x8)) && raise(uses_8x8); }

  VZR_INLINE int intra_mode(int predicted) {
    if (decode(intra_flag_context)) return predicted;
    int mode = 0;
    for (int bit = 0; bit < 3; ++bit) mode |= decode(intra_mode_context) << bit;
    // The code leaves out the predicted mode, which the flag covers. With 2 predicted, code 1 is
    // mode 1 and code 2 is mode 3.
    return mode + (mode >= predicted);
  }

  VZR_INLINE u32 intra_chroma_mode() {
    if (!decode(chroma_mode_contexts + sum(has_chroma_mode))) return 0;
    raise(has_chroma_mode);
    // Truncated unary: 10 is 1, 110 is 2 and 111 is 3, the last two bins sharing a context.
    return !decode(chroma_mode_contexts + 3) ? 1 : 2 + decode(chroma_mode_contexts + 3);
  }

  VZR_INLINE u32 coded_block_pattern(bool) {
    // As flags stand two apart, doubling the top ones interleaves them with the left ones, and any
    // two bits of `both` are left + 2 * top.
    const usize left = p_.left.flags, top = p_.top->flags, both = left + 2 * top;
    const usize uncoded0 = !decode(luma_pattern_contexts + (both >> luma_uncoded & 3));
    // Inside the macroblock the quadrants just decoded take the neighbours' place: quadrant 1 has
    // 0 at its left, 2 has 0 above, and 3 has 2 and 1.
    const usize uncoded1 = !decode(luma_pattern_contexts + uncoded0 + 2 * (top >> (luma_uncoded + 2) & 1));
    const usize uncoded2 = !decode(luma_pattern_contexts + (left >> (luma_uncoded + 2) & 1) + 2 * uncoded0);
    const usize uncoded3 = !decode(luma_pattern_contexts + uncoded2 + 2 * uncoded1);
    u32 pattern = (uncoded0 + 2 * uncoded1 + 4 * uncoded2 + 8 * uncoded3) ^ 15;
    if (decode(chroma_pattern_contexts + (both >> has_chroma & 3))) {
      pattern += decode(chroma_pattern_contexts + 4 + (both >> has_chroma_ac & 3)) ? 32 : 16;
    }
    imply_pattern(p_, pattern);
    return pattern;
  }

  // One beyond the range when it is longer still.
  VZR_INLINE int qp_delta() {
    // The old flag selects the context before the result replaces it.
    p_.had_qp_delta = decode(qp_delta_contexts + p_.had_qp_delta);
    if (!p_.had_qp_delta) return 0;
    int code = 1;
    while (code <= max_qp + 1 && decode(qp_delta_contexts + (code == 1 ? 2 : 3))) ++code;
    // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2. The limit on the loop stops an endless run of ones
    // in damaged data.
    return code & 1 ? (code + 1) / 2 : -code / 2;
  }

  // Of a list with several pictures.
  VZR_INLINE u32 ref_idx(int list, int x, int y, int width, int height) {
    const int first = ref_above_0 + 4 * list;
    // Each flag says that the index there is above 0. Partitions here start at 0 or 2, which
    // matches flags two bits apart.
    const u32 left = (x ? p_.inner_flags : p_.left.flags) >> (first + y);
    const u32 top = (y ? p_.inner_flags >> 32 : p_.top->flags) >> (first + x);
    if (!decode(ref_idx_contexts + (left & 1) + 2 * (top & 1))) return 0;

    // What lies on the right or bottom border goes to new_flags, the rest to inner_flags for later
    // partitions. A partition 2 wide and 4 high at (0, 0) puts both its rows into inner_flags, for
    // the partition at x = 2, and its column into new_flags, for the macroblock below.
    const u64 rows = u64{height == 4 ? 5u : 1u} << (first + y), columns = u64{width == 4 ? 5u : 1u} << (32 + first + x);
    (x + width == 4 ? p_.new_flags : p_.inner_flags) |= rows;
    (y + height == 4 ? p_.new_flags : p_.inner_flags) |= columns;
    // The bound is tested only from index 2 on, so the list must hold at least two pictures. With
    // one, index 1 would pass and the loop would miss its limit.
    u32 index = 1;
    while (decode(ref_idx_contexts + (index == 1 ? 4 : 5))) {
      if (++index == p_.num_ref_idx_active[list]) return spoil();
    }
    return index;
  }

  static VZR_INLINE motion_vector mvd(slice_parser& p, int list, int x, int y, int width, int height) {
    // Each entry packs the x magnitude in its low byte and y in the high one. Magnitudes are
    // capped at 33, so a sum is at most 66 and one addition serves both without a carry. No other
    // decoder of this slice may be alive during the call, since its destructor would put back an
    // old range and offset.
    const auto [difference, magnitudes] = mvd_components(p, p.left.mvd[list][y] + p.top->mvd[list][x]);
    keep_mvd(p, list, x, y, width, height, magnitudes);
    return difference;
  }

  // Null when they are not all there.
  static const u8* pcm_samples(slice_parser& p) {
    const u8* const samples = p.cabac.position();
    if (p.cabac.end - samples < pcm_bytes) return nullptr;
    // Arithmetic decoding begins anew after the samples, while the contexts carry on.
    p.cabac.start(samples + pcm_bytes);
    p.new_flags |= on_both_edges(all_dc);
    return samples;
  }

  // ---- Residual ----

  // `left` and `top` are the neighbours' coded_block_flag.
  template <block_kind Kind>
  VZR_INLINE block_summary block(usize left, usize top, i16* block, block_scale scale) {
    if (!decode(coded_block_contexts + 4 * to_int(Kind) + left + 2 * top)) return {};
    return {1, coefficients<Kind>(block, scale)};
  }

  VZR_INLINE bool luma_dc(i16* levels) { return dc_block<block_kind::luma_dc>(0, levels, luma_dc_entries.data()); }
  VZR_INLINE bool chroma_dc(int plane, i16* levels) {
    return dc_block<block_kind::chroma_dc>(1 + plane, levels, chroma_dc_entries);
  }

  // `left` and `top` point at the two counts beside it.
  VZR_INLINE block_summary block_8x8(u8* left, u8* top, i16* block, block_scale scale) {
    // No coded_block_flag is read for such a block, so it is entered as coded for its neighbours'
    // contexts.
    left[0] = left[1] = top[0] = top[1] = 1;
    return {1, coefficients<block_kind::luma_8x8>(block, scale)};
  }

 private:
  // Each flag has an empty bit above it, so the sum of 0 to 2 cannot spill into the next.
  VZR_INLINE usize sum(flag which) const { return (p_.left.flags + p_.top->flags) >> which & 3; }
  // Always true, so that it can be chained to a decoded bin with &&.
  VZR_INLINE bool raise(int which) {
    p_.new_flags |= on_both_edges(1) << which;
    return true;
  }

  // The most significant first.
  VZR_INLINE u32 decode_bits(usize context_index, int count) {
    u32 value = 0;
#pragma GCC unroll 1
    while (count--) value = 2 * value + decode(context_index);
    return value;
  }

  // ---- mb_type (Tables 9-36 and 9-37) ----

  VZR_INLINE u32 p_mb_type() {
    // After the first bin, 00 is type 0, 01 is 3, 11 is 1 and 10 is 2.
    return decode(p_mb_type_contexts + 1) ? 2 - decode(p_mb_type_contexts + 3) : 3 * decode(p_mb_type_contexts + 2);
  }

  // After the first bin; 23 for the prefix of an intra type.
  VZR_INLINE u32 b_mb_type() {
    if (!decode(b_mb_type_contexts + 3)) return 1 + decode(b_mb_type_contexts + 5);
    u32 code = 8 * decode(b_mb_type_contexts + 4);
    code += decode_bits(b_mb_type_contexts + 5, 3);
    if (code < 8) return 3 + code;
    if (code > 12) return code == 13 ? 23 : code == 14 ? 11 : 22;
    // Codes 8 to 12 need one more bin and give types 12 to 21: code 9 followed by 1 is 18 - 4 + 1
    // = 15.
    return 2 * code - 4 + decode(b_mb_type_contexts + 5);
  }

  // Intra16x16 or I_PCM. An I slice has a context for each bin, the others for each field.
  VZR_INLINE u32 whole_intra_type(usize contexts, usize i_slice) {
    if (decode_terminate()) return i_pcm_type;
    // The type is 1 + 12 * (luma AC coded) + 4 * (chroma pattern, 0 to 2) + prediction mode. Bins
    // 1, 1, 0, 1, 0 give 1 + 12 + 4 + 2 = 19.
    u32 type = 1 + 12 * decode(contexts + 1);
    if (decode(contexts + 2)) type += 4 + 4 * decode(contexts + 2 + i_slice);
    type += 2 * decode(contexts + 3 + i_slice);
    return type + decode(contexts + 3 + 2 * i_slice);
  }

  // ---- mvd ----

  struct coded_mvd {
    motion_vector difference;
    u32 magnitudes;
  };

  VZR_INLINE int mvd_component(usize contexts, u32 neighbours, u32& magnitude_out) {
    constexpr int prefix_limit = 9, enough = 33;
    magnitude_out = 0;
    // Sums up to 2, from 3 to 32 and from 33 on select the three contexts.
    if (!decode(contexts + (neighbours > 2) + (neighbours >= enough))) return 0;
    int magnitude = 1;
    while (decode(contexts + 2 + std::min(magnitude, 4))) {
      if (++magnitude < prefix_limit) continue;
      // Nine ones in all lead to the suffix. If that reads 0 and then 101, it adds 5 and the
      // magnitude is 14.
      magnitude += decode_escape(3);
      break;
    }
    // The cap does not alter a later choice of context, as one neighbour of 33 already reaches the
    // highest class.
    magnitude_out = std::min(magnitude, enough);
    return decode_bypass() ? -magnitude : magnitude;
  }

  static VZR_NOINLINE coded_mvd mvd_components(slice_parser& p, u32 neighbours) {
    cabac_syntax syntax(p);
    u32 magnitude_x, magnitude_y;
    const int x = syntax.mvd_component(mvd_x_contexts, neighbours & 0xFF, magnitude_x);
    const int y = syntax.mvd_component(mvd_y_contexts, neighbours >> 8, magnitude_y);
    return {{x, y}, magnitude_x | magnitude_y << 8};
  }

  static VZR_INLINE void keep_mvd(slice_parser& p, int list, int x, int y, int width, int height, u64 magnitudes) {
    const u64 repeated = magnitudes * 0x0001000100010001;
    const auto fill = [repeated](u16* first, int count) VZR_INLINE_LAMBDA {
      count == 4   ? store_unaligned<u64>(first, repeated)
      : count == 2 ? store_unaligned<u32>(first, repeated)
                   : store_unaligned<u16>(first, repeated);
    };
    // The edges are overwritten in place: they hold the latest magnitudes in each row and column,
    // so they serve the next partition as well as the next macroblock. This needs partitions to
    // arrive in decoding order.
    fill(p.left.mvd[list] + y, height);
    fill(p.top->mvd[list] + x, width);
  }

  // ---- Coefficients ----

  template <block_kind Kind>
  VZR_INLINE bool dc_block(int plane, i16* levels, const scale_entry* order) {
    const int which = has_dc + 2 * plane;
    return block<Kind>(p_.left.flags >> which & 1, p_.top->flags >> which & 1, levels, {order, 0}).count &&
           raise(which);
  }

  // Lists the entries of the significant positions, and returns the end of the list.
  template <block_kind Kind>
  VZR_INLINE scale_entry* significance_map(const scale_entry* entries, scale_entry* found) {
    constexpr usize last = coefficient_count(Kind) - 1;
    constexpr bool is_8x8 = Kind == block_kind::luma_8x8;
    cabac_context* const significant = context(std::array{105, 120, 134, 149, 152, 402}[to_int(Kind)]);
    cabac_context* const is_last = context(std::array{166, 181, 195, 210, 213, 417}[to_int(Kind)]);
#pragma GCC unroll 1
    // The last position has no flags of its own. If no earlier one ends the block, it must be
    // significant, and is added after the loop.
    for (usize i = 0; i < last; ++i) {
      if (!decode(significant + (is_8x8 ? significant_increment_8x8[i] : i))) continue;
      *found++ = entries[i];
      if (decode(is_last + (is_8x8 ? last_increment_8x8[i] : i))) return found;
    }
    *found++ = entries[last];
    return found;
  }

  // Of a block that has some. True when there is more than a DC.
  template <block_kind Kind>
  VZR_INLINE bool coefficients(i16* block, block_scale scale) {
    constexpr int prefix_limit = 15;
    scale_entry found[coefficient_count(Kind)];
    const scale_entry* entry = significance_map<Kind>(scale.entries, found);
    // Entries are listed in scan order, so the final one shows whether anything follows the DC.
    const bool with_ac = entry[-1].position != 0;

    // ctxIdxInc of a level's first bin counts the ones so far, until a larger level sends it to 0 for good.
    static constexpr u8 after_one[] = {0, 2, 3, 4, 4};
    cabac_context* const contexts = context(std::array{227, 237, 247, 257, 266, 426}[to_int(Kind)]);
    // `later_bins` grows with each level above 1, up to 9. The four levels of a chroma DC block
    // read no further than 8, which keeps them out of the next kind's contexts.
    usize first_bin = 1, later_bins = 5;
    do {
      int magnitude = 1;
      if (decode(contexts + first_bin)) {
        while (++magnitude < prefix_limit && decode(contexts + later_bins)) continue;
        // Only 14 ones reach the limit of 15, and then the suffix is added. A single one followed
        // by 0 leaves 2.
        if (magnitude == prefix_limit) magnitude += decode_escape(0);
        first_bin = 0;
        later_bins += later_bins < 9;
      } else {
        first_bin = after_one[first_bin];
      }
      // Levels are coded from the last position to the first, so the list is walked backwards. It
      // is never empty, as the map always ends with an entry.
      scale.place(block, *--entry, decode_bypass() ? -magnitude : magnitude);
    } while (entry != found);
    return with_ac;
  }

  slice_parser& p_;
};

}  // namespace vzr::h264
