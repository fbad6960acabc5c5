// The syntax elements of slice data in CAVLC (9.1, 9.2). A value that cannot be spoils the reader and reads as 0.
#pragma once

#include "h264/decoder/entropy/slice_parser.h"
#include "h264/kernels/cavlc_codes.h"

namespace vzr::h264 {
namespace cavlc_tables {

// An edge_context count for a block that is not available. No two real counts add up to it.
inline constexpr u8 no_count = 33;

// Exceeds the capacity of any block, so residual_block's check against Size rejects it.
inline constexpr coeff_token no_token{17, 0};
inline constexpr auto token_nc0 = make_vlc<coeff_token_codes_nc0, 8>(no_token);
inline constexpr auto token_nc2 = make_vlc<coeff_token_codes_nc2, 8>(no_token);
inline constexpr auto token_nc4 = make_vlc<coeff_token_codes_nc4, 8>(no_token);
inline constexpr auto token_nc8 = make_vlc<coeff_token_codes_nc8, 8>(no_token);
inline constexpr auto token_chroma_dc = make_vlc<coeff_token_codes_chroma_dc, 8>(no_token);

// By the sum of both neighbours' counts (9.2.1).
inline constexpr auto token_by_counts = [] {
  using view = vlc_view<coeff_token, 8>;
  std::array<view, 2 * no_count + 1> views;
  for (int sum = 0; sum <= 2 * no_count; ++sum) {
    // Real counts sum to at most 32 and are averaged, rounding up: 5 + 4 gives 5. One missing
    // block adds 33, which the remainder removes: 38 gives 5. Two make 66, which gives 0.
    const int nc = sum < no_count ? (sum + 1) / 2 : sum % no_count;
    views[sum] = nc < 2 ? view(token_nc0) : nc < 4 ? view(token_nc2) : nc < 8 ? view(token_nc4) : view(token_nc8);
  }
  return views;
}();

// More zeros than any block has.
inline constexpr i8 no_run = 16;

// no_run fails either check in residual_block: with at least 1 level it exceeds 16, and out of at
// most 15 zeros it goes negative.
template <const auto& Rows, int Row, int Bits>
inline constexpr auto row_vlc = make_vlc<code_row<Rows, Row>, Bits>(no_run);

template <const auto& Rows, int Bits>
inline constexpr auto row_views = []<int... Row>(std::integer_sequence<int, Row...>) {
  return std::array<vlc_view<i8, Bits>, sizeof...(Row)>{row_vlc<Rows, Row, Bits>...};
}
(std::make_integer_sequence<int, std::size(Rows)>{});

inline constexpr auto& total_zeros = row_views<total_zeros_codes, 6>;
inline constexpr auto& total_zeros_chroma_dc = row_views<total_zeros_codes_chroma_dc, 3>;

// By zerosLeft - 1.
inline constexpr auto run_before = [] {
  std::array<vlc_view<i8, 3>, 15> views;
  for (usize i = 0; i < views.size(); ++i) views[i] = row_views<run_before_codes, 3>[std::min<usize>(i, 6)];
  return views;
}();

}  // namespace cavlc_tables

// Keeps the reader in registers while it lives.
class cavlc_syntax {
 public:
  VZR_INLINE explicit cavlc_syntax(slice_parser& parser) : p_(parser), bits_(parser.bits) {}
  // Until this runs, the parser's own reader lags behind, so no static method that reads through
  // the parser may run while an instance lives.
  VZR_INLINE ~cavlc_syntax() { p_.bits.seek(bits_.position()); }
  cavlc_syntax(const cavlc_syntax&) = delete;
  cavlc_syntax& operator=(const cavlc_syntax&) = delete;

  static constexpr edge_context unavailable_edge = [] {
    edge_context edge{{}, {-1, -1, -1, -1}, 0, {}};
    std::ranges::fill(edge.counts, cavlc_tables::no_count);
    return edge;
  }();
  static constexpr u8 pcm_count = 16;

  // ---- Slice data ----

  static VZR_INLINE bool mb_skipped(slice_parser& p) {
    // Holds one more than the macroblocks left to skip. A coded run of 2 becomes 3, and the calls
    // leave 2, 1 and 0: two skipped, then a coded one.
    if (p.skip_run == 0) p.skip_run = cavlc_syntax(p).ue() + 1;
    return --p.skip_run != 0;
  }
  static VZR_INLINE void leave_skipped_mb(slice_parser& p) {
    for (edge_context* edge : {&p.left, p.top}) {
      edge->set_counts(0);
      edge->set_intra_modes(to_int(intra_mode::dc));
    }
  }
  static VZR_INLINE run_end after_mb(const slice_parser& p) {
    if (VZR_LIKELY(p.bits.position() < p.stop_bit)) return run_end::more;
    // A final run outlasts its bits: above 1, skip_run still has macroblocks to skip; at 1 the
    // last one is done.
    return p.bits.overrun() ? run_end::error : p.skip_run > 1 ? run_end::more : run_end::end_of_slice;
  }

  // CAVLC has no use for what these keep.
  static void enter_coded_mb(slice_parser&) {}
  static void enter_intra_mb(slice_parser&) {}
  static void leave_coded_mb(slice_parser&) {}
  static void no_qp_delta(slice_parser&) {}
  static void no_mvd(slice_parser&, int, int, int, int, int) {}
  static void imply_pattern(slice_parser&, u32) {}

  VZR_INLINE int spoil() {
    h264::spoil(bits_);
    return 0;
  }

  // ---- Macroblock layer ----

  VZR_INLINE u32 mb_type() { return ue_up_to(first_intra_type(p_.type) + i_pcm_type); }
  VZR_INLINE u32 sub_mb_type() { return ue_up_to(p_.type == slice_type::b ? 12 : 3); }
  VZR_INLINE bool transform_8x8() { return bits_.read_flag(); }
  VZR_INLINE u32 intra_chroma_mode() { return ue_up_to(3); }
  VZR_INLINE u32 coded_block_pattern(bool intra) {
    return (intra ? intra_cbp_by_code : inter_cbp_by_code)[ue_up_to(47)];
  }
  VZR_INLINE int qp_delta() { return read_se(bits_); }

  VZR_INLINE int intra_mode(int predicted) {
    const int code = static_cast<int>(bits_.peek(4));
    // A leading 1 is the whole code and keeps the prediction. Otherwise three bits name a mode
    // other than the predicted one: with 2 predicted, 1 stays 1 and 2 becomes 3.
    bits_.skip(code < 8 ? 4 : 1);
    return code < 8 ? code + (code >= predicted) : predicted;
  }

  // Of a list with several pictures.
  VZR_INLINE u32 ref_idx(int list, int, int, int, int) {
    // Needs at least two pictures, since a lone one's index is not coded. With exactly two, the
    // index is one inverted bit.
    const u32 last = p_.num_ref_idx_active[list] - 1;
    return last == 1 ? !bits_.read_flag() : ue_up_to(last);
  }

  static VZR_INLINE motion_vector mvd(slice_parser& p, int, int, int, int, int) {
    cavlc_syntax syntax(p);
    const int x = read_se(syntax.bits_);
    return {x, read_se(syntax.bits_)};
  }

  // Null when they are not all there.
  static const u8* pcm_samples(slice_parser& p) {
    if (p.bits.read_optional(p.bits.bits_to_boundary()) || p.bits.bits_left() < 8 * pcm_bytes) return nullptr;
    p.bits.skip(8 * pcm_bytes);
    return p.bits.data() + p.bits.position() / 8 - pcm_bytes;
  }

  // ---- Residual ----

  // `left` and `top` are the neighbours' counts.
  template <block_kind Kind>
  VZR_INLINE block_summary block(usize left, usize top, i16* block, block_scale scale) {
    return residual_block<coefficient_count(Kind), 1>(cavlc_tables::token_by_counts[left + top], block, scale);
  }

  VZR_INLINE bool luma_dc(i16* levels) {
    return block<block_kind::luma_dc>(p_.left.counts[0], p_.top->counts[0], levels, {luma_dc_entries.data(), 0}).count;
  }

  VZR_INLINE bool chroma_dc(int, i16* levels) {
    return residual_block<4, 1>(cavlc_tables::token_chroma_dc, levels, {chroma_dc_entries, 0}).count;
  }

  // Four interleaved blocks. `left` and `top` point at the two counts beside it.
  VZR_INLINE block_summary block_8x8(u8* left, u8* top, i16* block, block_scale scale) {
    block_summary whole{};
    for (int part = 0; part < 4; ++part, ++scale.entries) {
      // Parts predict from one another: part 3 adds left[1], set by part 2, and top[1], set by
      // part 1.
      const auto& tokens = cavlc_tables::token_by_counts[left[part / 2] + top[part % 2]];
      left[part / 2] = top[part % 2] = residual_block<16, 4>(tokens, block, scale).count;
      // Only zero or nonzero is meaningful here: counts of 1 and 1 give 1.
      whole.count |= top[part % 2];
    }
    whole.with_ac = whole.count;
    return whole;
  }

 private:
  VZR_INLINE u32 ue() { return read_ue(bits_); }
  VZR_INLINE u32 ue_up_to(u32 last) {
    const u32 value = ue();
    return VZR_LIKELY(value <= last) ? value : spoil();
  }

  // levelCode (9.2.2.1), less the bias of the first level.
  VZR_INLINE int level_code(int suffix_length) {
    const u64 window = bits_.window();
    const int prefix = std::countl_zero(window);
    if (VZR_LIKELY(prefix < 14)) {
      const int length = prefix + 1 + suffix_length;
      bits_.skip(length);
      // The window's top bits include the 1 that ends the prefix, hence prefix - 1. Prefix 3 and
      // suffix 01 of length 2 give 8 + 5 = 13, which is 3 * 4 + 1.
      return ((prefix - 1) << suffix_length) + static_cast<int>(window >> (64 - length));
    }
    if (prefix > 19) return spoil();
    const int suffix_size = prefix > 14 ? prefix - 3 : suffix_length ? suffix_length : 4;
    const int suffix = static_cast<int>(window << (prefix + 1) >> (64 - suffix_size));
    bits_.skip(prefix + 1 + suffix_size);
    if (prefix == 14) return (14 << suffix_length) + suffix;
    // The last two terms cancel at prefix 15 and add 4096 at 16, where the 12-bit suffixes of 15
    // end. With suffix_length 0 the base is 30, one past the 14 + 15 of prefix 14.
    return (15 << std::max(suffix_length, 1)) + suffix + (1 << suffix_size) - 4096;
  }

  // Those after the trailing ones.
  VZR_INLINE void read_levels(i32* levels, int total, int trailing_ones) {
    int suffix_length = total > 10 && trailing_ones < 3;
    // The first level after fewer than three trailing ones cannot be 1 or -1, so code 0 means 2
    // and code 1 means -2. With a bias of 2 they mean 1 and -1.
    int bias = trailing_ones < 3 ? 4 : 2;
    for (i32* level = levels + trailing_ones; level != levels + total; ++level, bias = 2) {
      const int code = level_code(suffix_length) + bias, magnitude = code >> 1;
      *level = code & 1 ? -magnitude : magnitude;
      // After a first level of 4 the length goes from 0 to 1 and, since 8 > 6, on to 2.
      suffix_length = std::max(suffix_length, 1);
      suffix_length += 2 * magnitude > 3 << suffix_length && suffix_length < 6;
    }
  }

  // 9.2. Scan position i has entry `Step` * i of the scale. Without levels, a whole block fits one window.
  template <int Size, int Step, class Tokens>
  VZR_INLINE block_summary residual_block(const Tokens& tokens, i16* block, block_scale scale) {
    bit_window window(bits_);
    const coeff_token token = window.read(tokens);
    const int total = token.total_coeff;
    if (total == 0) return {};
    if (VZR_UNLIKELY(total > Size)) return {spoil(), false};

    i32 levels[16];
    // Reads three signs regardless of the token: read_levels overwrites the surplus, or it lies
    // past the total. A set top bit gives -1, a clear one 1.
    VZR_UNROLL
    for (int i = 0; i < 3; ++i) levels[i] = static_cast<i32>(static_cast<i64>(window.peek() << i) >> 63) | 1;
    window.skip(token.trailing_ones);
    if (total > token.trailing_ones) {
      read_levels(levels, total, token.trailing_ones);
      // read_levels advances bits_ itself, which leaves the window out of date.
      window.refill();
    }

    isize zeros = 0;
    if (VZR_LIKELY(total < Size)) {
      zeros = Size == 4 ? window.read(cavlc_tables::total_zeros_chroma_dc[total - 1])
                        : window.read(cavlc_tables::total_zeros[total - 1]);
      // Blocks of 15 use the tables for 16, where 1 level with 15 zeros is valid.
      if (VZR_UNLIKELY(total + zeros > Size)) return {spoil(), false};
    }
    const block_summary summary{total, Size == 15 || total + zeros > 1};
    // Levels arrive from the highest frequency down. With 3 levels and 2 zeros the first goes to
    // position 4, and a run of 1 puts the next at 2.
    const scale_entry* entry = scale.entries + Step * (total + zeros - 1);
    for (const i32* level = levels;; entry -= Step) {
      scale.place(block, *entry, *level);
      if (++level == levels + total) return summary;
      if (zeros == 0) continue;
      const isize run = window.read(cavlc_tables::run_before[zeros - 1]);
      // Also keeps entry from passing below scan position 0.
      if (VZR_UNLIKELY((zeros -= run) < 0)) return {spoil(), false};
      entry -= Step * run;
    }
  }

  slice_parser& p_;
  bit_reader bits_;
};

}  // namespace vzr::h264
