/*
 * Parses the macroblock layer one row at a time. vld_mb_row takes its place from the picture's
 * parsed_mbs and the store's next_coefficient and picks the I, P or B form of vld_mbs, so rows
 * must come in order. For each macroblock the loop clears a record, and the parser of the picture
 * type fills in prediction, vectors and quantiser before vld_coef_mb gets the coded pattern.
 * Prediction looks at the records on the left and above, and P pictures store vectors that B
 * pictures use later. On an error the place stays at the macroblock that failed.
 */
#include "vc1/decoder/macroblock.h"

#include "common/wave/prefetch.h"
#include "vc1/decoder/residual.h"
#include "vc1/decoder/vectors.h"

namespace vzr::vc1 {
namespace {

constexpr nibbles all_blocks = 15 * each_block;
constexpr nibbles chroma_blocks = 0x0000FF;

// A coded block pattern with each of its bits made a nibble of ones.
constexpr auto pattern_nibbles = [] {
  std::array<nibbles, 64> spread{};
  for (int pattern = 0; pattern < 64; ++pattern) {
    // Bit 5 is the first luma block and lands in the top nibble: pattern 0b100001 becomes
    // 0xF0000F.
    for (int bit = 0; bit < blocks_per_mb; ++bit) spread[pattern] |= (pattern >> bit & 1) * 15 << 4 * bit;
  }
  return spread;
}();

VZR_INLINE nibbles read_cbpcy(slice& s) { return pattern_nibbles[s.header.cbpcy_codes.read(s.reader)]; }

// Expects the picture's quantiser in mb.quant already; the early returns keep it.
VZR_NOINLINE status get_own_mquant(slice& s, macroblock& mb) {
  const picture_header& header = s.header;
  int mquant = header.altpquant;
  if (header.mquant == mquant_mode::any_level) {
    const int mqdiff = static_cast<int>(s.reader.read(3));
    // With PQUANT 10, an MQDIFF of 3 gives 13; 7 is the escape to a plain five-bit value.
    mquant = mqdiff == 7 ? static_cast<int>(s.reader.read(5)) : header.pquant + mqdiff;
  } else if (header.mquant == mquant_mode::two_levels) {
    if (!s.reader.read_flag()) return status::ok;
  } else {
    // These are the edges of the picture, not of a slice. A corner macroblock lies on two and
    // needs only one of them chosen.
    const int edges = (s.col == 0 ? left_edge : 0) | (s.row == 0 ? top_edge : 0) | (s.in_last_col() ? right_edge : 0) |
                      (s.row == s.mb_rows - 1 ? bottom_edge : 0);
    if (!(edges & header.altpquant_edges)) return status::ok;
  }
  // The escape can give 0, and PQUANT 31 with an MQDIFF of 6 gives 37.
  if (mquant < 1 || mquant > quantizer::max_mquant) return status::bitstream;
  mb.quant = quantizer(mquant);
  return status::ok;
}

VZR_INLINE status get_mquant(slice& s, macroblock& mb) {
  mb.quant = s.header.quant;
  return s.header.mquant == mquant_mode::fixed ? status::ok : get_own_mquant(s, mb);
}

VZR_INLINE transform_symbol get_transform(slice& s) {
  return s.header.has_ttmb ? s.header.transform_codes.ttmb.read(s.reader) : s.header.ttfrm;
}

// ---- I and BI pictures ----

// Each luma bit is coded against the bit on its left if the two above are equal, else against the one above.
nibbles predict_cbpcy(const slice& s, const macroblock* mb, nibbles pattern) {
  const auto predict = [&](int block, u32 left, u32 above_left, u32 above) {
    // The result goes back into the pattern because later blocks predict from it. With 0 above and
    // above left, 15 on the left and 15 coded, the nibble becomes 0.
    pattern ^= (above_left == above ? left : above) << nibble_shift(block);
    return nibble(pattern, block);
  };
  // Column 0 reads mb[-1] and above[-1] too, so a record must lie before the first of each row.
  const nibbles left = mb[-1].coded, above = s.above->coded;
  const u32 first = predict(y0, nibble(left, y1), nibble(s.above[-1].coded, y3), nibble(above, y2));
  const u32 second = predict(y1, first, nibble(above, y2), nibble(above, y3));
  const u32 third = predict(y2, nibble(left, y3), nibble(left, y1), first);
  predict(y3, third, first, second);
  return pattern;
}

VZR_INLINE status vld_mb_i(slice& s, macroblock& mb, int index) {
  const bitplanes& planes = s.store.planes;
  const nibbles pattern = predict_cbpcy(s, &mb, pattern_nibbles[intra_cbpcy_vlc.read(s.reader)]);
  // A raw plane reads its flag from the macroblock layer at this point, so the order of these
  // calls is the order of the stream.
  const bool ac_pred = s.header.advanced ? planes.ac_pred.flag(s.reader, index) : s.reader.read_flag();
  mb.intra = all_blocks;
  mb.overlap = s.header.overlap == overlap_mode::per_mb ? planes.overlap.flag(s.reader, index)
                                                        : s.header.overlap == overlap_mode::all;
  VZR_TRY(get_mquant(s, mb));
  return vld_coef_mb(s, mb, pattern, ac_pred, {});
}

// ---- P and B pictures ----

VZR_NOINLINE status vld_mb_intra(slice& s, macroblock& mb, bool more_present) {
  mb.intra = all_blocks;
  mb.overlap = s.header.overlap == overlap_mode::all;
  // MQUANT comes before ACPRED if nothing more is present, but after ACPRED and CBPCY otherwise,
  // so the two tests cannot be joined.
  if (!more_present) VZR_TRY(get_mquant(s, mb));
  const bool ac_pred = s.reader.read_flag();
  const nibbles pattern = more_present ? read_cbpcy(s) : 0;
  if (more_present) VZR_TRY(get_mquant(s, mb));
  return vld_coef_mb(s, mb, pattern, ac_pred, {});
}

VZR_INLINE status vld_inter_residual(slice& s, macroblock& mb) {
  const nibbles pattern = read_cbpcy(s);
  // The quantiser lies between the pattern and the transform type in the stream.
  VZR_TRY(get_mquant(s, mb));
  return vld_coef_mb(s, mb, pattern, false, get_transform(s));
}

// Stores the vector that vld_mb_b takes for direct prediction. For a zero vector, chroma_mv stays
// as vld_mbs reset it.
VZR_INLINE void set_dominant_vector(slice& s, macroblock& mb, int index, motion_vector mv) {
  s.store.colocated[index] = mv;
  if (!mv.is_zero()) mb.chroma_mv = pull_back_chroma(s, chroma_vector(mv, s.header.tools.fast_uvmc));
}

VZR_INLINE status vld_mb_1mv(slice& s, macroblock& mb, int index, bool skipped) {
  // A skipped macroblock reads no difference but still moves by its predictor.
  const mv_data data = skipped ? mv_data{} : get_mvd(s);
  if (data.intra) {
    set_dominant_vector(s, mb, index, {});
    return vld_mb_intra(s, mb, data.more_present);
  }
  const motion_vector mv = add_difference(s, get_mvp_16x16(s, &mb), data.difference);
  mb.predict = prediction::forward;
  // All four are set because the loop filter compares vectors block by block.
  std::fill_n(mb.mv, 4, mv);
  set_dominant_vector(s, mb, index, mv);
  return data.more_present ? vld_inter_residual(s, mb) : status::ok;
}

// ACPRED is coded only where it can matter.
bool has_intra_neighbour(const slice& s, const macroblock* mb) {
  // Pairs each block with those above and on its left, inside the macroblock too, so mb->intra
  // must be complete by now.
  return mb->intra & (blocks_above(mb->intra, s.above->intra) | blocks_on_left(mb->intra, mb[-1].intra));
}

VZR_NOINLINE status vld_mb_4mv(slice& s, macroblock& mb, int index, bool skipped) {
  // The luma bits of CBPCY announce BLKMVDATA, which then tells whether the block is coded.
  nibbles pattern = skipped ? 0 : read_cbpcy(s);
  int intra_blocks = 0;
  VZR_UNROLL
  for (int block = y0; block <= y3; ++block) {
    const nibbles own = 15 << nibble_shift(block);
    const mv_data data = pattern & own ? get_mvd(s) : mv_data{};
    // From here on a luma bit stands for coefficients, no longer for vector data.
    if (!data.more_present) pattern &= ~own;
    if (data.intra) {
      mb.intra |= own;
      ++intra_blocks;
    } else {
      mb.mv[block] = add_difference(s, get_mvp_8x8(s, &mb, block), data.difference);
    }
  }
  // Three or four intra luma blocks make chroma intra; two do not.
  if (intra_blocks >= 3) mb.intra |= chroma_blocks;
  mb.predict = prediction::four_mv;
  mb.overlap = s.header.overlap == overlap_mode::all;
  // Depends on all four blocks, so it has to follow the loop.
  set_dominant_vector(s, mb, index, dominant_vector(mb));
  // With neither intra blocks nor coefficients the macroblock ends here, without even a quantiser.
  if ((pattern | mb.intra) == 0) return status::ok;

  VZR_TRY(get_mquant(s, mb));
  const bool ac_pred = mb.intra && has_intra_neighbour(s, &mb) && s.reader.read_flag();
  // The transform type is coded only if some inter block has coefficients.
  return vld_coef_mb(s, mb, pattern, ac_pred, pattern & ~mb.intra ? get_transform(s) : transform_symbol{});
}

VZR_INLINE status vld_mb_p(slice& s, macroblock& mb, int index) {
  // With raw planes both flags come from the reader, four_mv before skip.
  const bool four_mv = s.header.mixed_mv && s.store.planes.four_mv.flag(s.reader, index);
  const bool skipped = s.store.planes.skip.flag(s.reader, index);
  return four_mv ? vld_mb_4mv(s, mb, index, skipped) : vld_mb_1mv(s, mb, index, skipped);
}

// The shortest code goes to the nearer anchor.
VZR_INLINE prediction read_bmvtype(slice& s) {
  const int code = s.reader.read_unary<0>(2);
  if (code == 2) return prediction::both;
  // With a fraction of 64, code 0 means forward and 10 backward; with 192 they change places.
  return (code == 0) == (s.header.bfraction < 128) ? prediction::forward : prediction::backward;
}

VZR_INLINE status vld_mb_b(slice& s, macroblock& mb, int index) {
  const bool direct = s.store.planes.direct.flag(s.reader, index);
  const bool skipped = s.store.planes.skip.flag(s.reader, index);
  // B pictures never write this store, so several in a row find the same vectors.
  const motion_vector colocated = s.store.colocated[index];
  if (direct) {
    mb.predict = prediction::both;
    mb.mv[forward_mv] = direct_vector(s, colocated, forward_mv);
    mb.mv[backward_mv] = direct_vector(s, colocated, backward_mv);
    return skipped ? status::ok : vld_inter_residual(s, mb);
  }

  mv_data data = skipped ? mv_data{} : get_mvd(s);
  if (data.intra) return vld_mb_intra(s, mb, data.more_present);
  mb.predict = read_bmvtype(s);
  // For both directions the backward difference comes first, and the forward one follows below.
  const b_direction coded = mb.predict == prediction::forward ? forward_mv : backward_mv;
  mb.mv[coded] = add_difference(s, get_mvp_b_mb(s, &mb, coded), data.difference);
  if (mb.predict == prediction::both) {
    // The first more_present announces the second difference, whose own flag then announces the
    // residual.
    data = data.more_present ? get_mvd(s) : mv_data{};
    mb.mv[forward_mv] = add_difference(s, get_mvp_b_mb(s, &mb, forward_mv), data.difference);
  } else {
    // The neighbours predict from both vectors.
    const b_direction other = coded == forward_mv ? backward_mv : forward_mv;
    mb.mv[other] = direct_vector(s, colocated, other);
  }
  return data.more_present ? vld_inter_residual(s, mb) : status::ok;
}

// The records and coefficients of a picture for the wave were last read on other cores (common/wave/prefetch.h): the
// parse asks for them a few records and 2 KB of coefficients ahead.
class write_ahead {
 public:
  explicit write_ahead(const slice& s)
      : active_(s.target.is_handed_over),
        coefficients_(s.coefficients, s.target.coefficients.data() + s.target.coefficients.size()) {}

  VZR_INLINE void before(const slice& s, const macroblock* mb) {
    if (!active_) return;
    // Keeps to the row: with 120 columns, the last request comes at column 115, for record 119.
    if (s.col + records < s.mb_cols) simd::prefetch_for_write(mb + records);
    coefficients_.ask_ahead_of(s.coefficients, coefficient_bytes);
  }

 private:
  static constexpr int records = 4;
  static constexpr usize coefficient_bytes = 2048;

  const bool active_;
  write_ahead_cursor coefficients_;
};

// One instance for each kind of picture keeps the choice of parser out of the loop. The index
// moves on only past a whole macroblock, so parsed_mbs does not count one that failed.
template <status (*VldMb)(slice&, macroblock&, int)>
VZR_NOINLINE status vld_mbs(slice& s) {
  picture& target = s.target;
  macroblock* mb = target.row(s.row) + s.col;
  int index = target.parsed_mbs;
  write_ahead ahead(s);
  for (; s.col < s.mb_cols; ++s.col, ++s.above, ++mb, ++index) {
    ahead.before(s, mb);
    *mb = {};
    mb->first_coefficient = static_cast<u32>(s.coefficients - target.coefficients.data());
    // A parser can run past the end of the data and still return ok, hence the second test.
    if (failed(VldMb(s, *mb, index)) || s.reader.overrun()) break;
  }
  target.parsed_mbs = index;
  if (s.col == s.mb_cols) return status::ok;
  // Drops what the failed macroblock wrote, so that next_coefficient agrees with parsed_mbs.
  s.coefficients = target.coefficients.data() + mb->first_coefficient;
  return status::bitstream;
}

}  // namespace

// Goes on where the last call stopped: with 120 columns, 250 parsed macroblocks give row 2, column
// 10.
status vld_mb_row(slice& s) {
  picture& target = s.target;
  s.row = target.parsed_mbs / s.mb_cols;
  s.col = target.parsed_mbs % s.mb_cols;
  s.has_above = !target.starts_slice[s.row];
  s.above = target.row_above(s.row) + s.col;
  s.coefficients = target.coefficients.data() + s.store.next_coefficient;
  const status result = s.header.is_intra()                ? vld_mbs<vld_mb_i>(s)
                        : s.header.type == picture_type::p ? vld_mbs<vld_mb_p>(s)
                                                           : vld_mbs<vld_mb_b>(s);
  // Saved after a failure too, when vld_mbs has already stepped back.
  s.store.next_coefficient = static_cast<u32>(s.coefficients - target.coefficients.data());
  return result;
}

}  // namespace vzr::vc1
