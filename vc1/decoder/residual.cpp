/*
 * Reads the coefficients of a macroblock, block by block, into the store that reconstruction later
 * walks in the same order. Inter blocks are dequantised as they are read. Intra blocks keep AC
 * levels, because their first row and column predict those of later blocks, and only their DC is
 * scaled here. The nibbles `coded`, `flat` and `transforms` record what was stored, so they must
 * agree with how far the coefficient pointer moves. Symbols are read through a local copy of the
 * bit reader, which is brought in step with the slice's around escapes and intra blocks.
 */
#include "vc1/decoder/residual.h"

#include "common/simd/simd.h"
#include "mpeg4v3_wmv/codes/dc_codes.h"
#include "mpeg4v3_wmv/codes/scans.h"
#include "vc1/decoder/codes.h"

namespace vzr::vc1 {
namespace {

using namespace simd;

// ---- Scans ----

using scan_order = std::array<u8, 64>;

// From raster places to those of the transforms, which take a block column by column.
template <usize Size>
constexpr scan_order by_columns(const u8 (&scan)[Size], int height = 8) {
  scan_order places{};
  // Raster place 10 is column 2 of row 1: it becomes 2 * 8 + 1 = 17 in a block of height 8, and 2
  // * 4 + 1 = 9 at height 4. Places beyond a shorter scan stay 0 and are not reached.
  for (usize i = 0; i < Size; ++i) places[i] = scan[i] % 8 * height + scan[i] / 8;
  return places;
}

constexpr scan_order normal_scan = by_columns(wmv::intra_normal_scan);
constexpr scan_order vertical_scan = by_columns(wmv::intra_vertical_scan);
constexpr scan_order horizontal_scan = by_columns(wmv::intra_horizontal_scan);

// By transform type, for simple and main profile and for advanced profile.
constexpr scan_order inter_scans[2][4] = {
    {by_columns(wmv::inter_8x8_scan), by_columns(wmv::inter_8x4_scan, 4), by_columns(wmv::inter_4x8_scan),
     by_columns(inter_4x4_scan, 4)},
    {by_columns(wmv::inter_8x8_scan), by_columns(inter_8x4_advanced_scan, 4), by_columns(inter_4x8_advanced_scan),
     by_columns(inter_4x4_scan, 4)},
};

// ---- AC symbols ----

struct ac_symbol {
  int run;
  i16 level;
  bool last;
};

ac_symbol read_escape_mode_3(slice& s) {
  bit_reader& reader = s.reader;
  const bool last = reader.read_flag();
  // The field widths are sent once, with the first such escape, and kept in the slice. Zero means
  // not read yet, which no valid width can be.
  if (s.escape_level_bits == 0) {
    if (s.header.pquant < 8 || s.header.mquant != mquant_mode::fixed) {
      // Three bits of 5 mean 5 level bits; 0 means that two more bits choose 8 to 11. The other
      // branch gives 2 to 8.
      const u32 bits = reader.read(3);
      s.escape_level_bits = static_cast<int>(bits ? bits : 8 + reader.read(2));
    } else {
      s.escape_level_bits = 2 + reader.read_unary<1>(6);
    }
    s.escape_run_bits = 3 + static_cast<int>(reader.read(2));
  }
  const int run = static_cast<int>(reader.read(s.escape_run_bits));
  const bool negative = reader.read_flag();
  const int level = static_cast<int>(reader.read(s.escape_level_bits));
  return {run, static_cast<i16>(negative ? -level : level), last};
}

// What follows the escape code.
VZR_NOINLINE ac_symbol read_escape(slice& s, const coding_set& set) {
  const int mode = 1 + s.reader.read_unary<1>(2);
  if (mode == 3) return read_escape_mode_3(s);
  const auto [last, run, level] = set.codes.read(s.reader);
  if (level == 0) return {64, 0, true};  // no code, or the escape again: a run that fits no block
  // Mode 1 extends the level, mode 2 the run. If the table reaches level 4 for this run, a coded 2
  // means 6; if it reaches run 10 for this level, a coded 3 means 14.
  const int magnitude = mode == 1 ? level + set.limits->max_level[last][run] : level;
  return {mode == 2 ? run + set.limits->max_run[last][level] + 1 : run,
          static_cast<i16>(s.reader.read_flag() ? -magnitude : magnitude), last != 0};
}

// Fills a cleared block of `size` from scan position `at` on. Returns that of the last symbol, or -1 for damaged data.
// Reading goes through `reader`, the caller's local copy of the slice's.
VZR_INLINE isize read_ac(slice& s, bit_reader& reader, const coding_set& set, i16* block, isize size,
                         const scan_order& scan, isize at, dequantizer scale) {
  for (const auto codes = set.codes;; ++at) {
    const u64 window = reader.window();
    const auto& entry = codes.lookup(window);
    const isize length = entry.length;
    if (VZR_LIKELY(entry.value.level != 0)) {
      // The extra bit is the sign, which the shifted window below brings to the top.
      reader.skip(length + 1);
      at += entry.value.run;
      // Checked before each write, since damaged runs could lead past the block and the scan.
      if (VZR_UNLIKELY(at >= size)) return -1;
      // The offset moves the value away from zero: with step 8 and offset 4, level 3 gives 28, and
      // -28 if the sign bit is set.
      const int value = entry.value.level * scale.step + scale.offset;
      block[scan[at]] = static_cast<i16>(static_cast<i64>(window << length) < 0 ? -value : value);
      if (entry.value.last) return at;
    } else {
      // A zero level stands for two cases: with length 0 the bits match no code, otherwise this is
      // the escape.
      if (length == 0) return -1;
      // The escape is read through the slice's own reader, so the position goes there and is
      // fetched back afterwards.
      s.reader.seek(reader.position() + length);
      const ac_symbol symbol = read_escape(s, set);
      reader.seek(s.reader.position());
      at += symbol.run;
      if (at >= size) return -1;
      // Here the sign is already in the level, so the offset takes it by way of clip(). A level of
      // 0 stays 0.
      block[scan[at]] = static_cast<i16>(symbol.level * scale.step + clip(symbol.level, -1, 1) * scale.offset);
      if (symbol.last) return at;
    }
  }
}

// The coefficient buffer is allocated uncleared and reused, and read_ac() writes only the places
// that have symbols.
VZR_INLINE void clear_block(i16* block) {
  VZR_UNROLL
  for (int i = 0; i < 64; i += i16x8::lanes) i16x8::zero().store(block + i);
}

// ---- Intra blocks ----

int vld_coef_dc(slice& s, int block, quantizer quant) {
  int magnitude = (block < cb ? s.header.luma_dc_codes : s.header.chroma_dc_codes).read(s.reader);
  if (magnitude == 0) return 0;
  // The two finest quantisers need more bits.
  const int extra_bits = std::max(3 - quant.mquant(), 0);
  if (magnitude == wmv::dc_escape) {
    magnitude = static_cast<int>(s.reader.read(8 + extra_bits));
  } else if (extra_bits) {
    // At quantiser 1 a table value of 5 and two extra bits give 17 to 20; at quantiser 2, with one
    // extra bit, 9 or 10.
    magnitude = ((magnitude - 1) << extra_bits) + static_cast<int>(s.reader.read(extra_bits)) + 1;
  }
  return s.reader.read_flag() ? -magnitude : magnitude;
}

// level * from / to, by way of DQScale.
i16 rescale(int level, int from, int to) {
  // Level 10 from step 8 to step 16: the scale is 16384, and 10 * 8 * 16384 plus the rounding
  // term, shifted down by 18, gives 5. The arithmetic wraps, so extreme levels of damaged data
  // stay defined.
  const int dqscale = ((1 << 18) + to / 2) / to;
  return static_cast<i16>(wrapping_add(wrapping_mul(level * from, dqscale), 1 << 17) >> 18);
}

// A block that another may predict from.
struct neighbour {
  const acdc_predictor* levels;  // null unless it is available and intra
  quantizer quant;

  int dc(quantizer own, int fallback) const {
    if (!levels) return fallback;
    // DC levels are stored unscaled, so those of a block with another quantiser are converted to
    // the steps of this one.
    return quant == own ? levels->first_row[0] : rescale(levels->first_row[0], quant.dc_step(), own.dc_step());
  }
};

class intra_block_reader {
 public:
  intra_block_reader(slice& s, macroblock& mb, bool ac_pred)
      : s_(s), mb_(mb), ac_pred_(ac_pred), own_(predictors(s.row)), above_(predictors(s.row + 1)) {}

  // Decodes one intra block. The predictor is chosen first, because its direction also selects the
  // scan. The DC is kept apart until the end, since AC prediction leaves place 0 undefined.
  status read(int block, bool coded) {
    const auto [source, from_above, predicted_dc] = choose_predictor(block);
    const int dc = predicted_dc + vld_coef_dc(s_, block, mb_.quant);

    i16* const levels = s_.coefficients;
    clear_block(levels);
    if (coded) {
      bit_reader reader = s_.reader;
      const coding_set& set = block < cb ? s_.header.intra_luma_set : s_.header.inter_set;
      // Starts at 1, behind the DC. Scale {1, 0} leaves plain levels, which AC prediction needs;
      // the transform dequantises them.
      if (read_ac(s_, reader, set, levels, 64, choose_scan(from_above), 1, {1, 0}) < 0) return status::bitstream;
      s_.reader.seek(reader.position());
      mb_.coded |= all_quarters << nibble_shift(block);
    }
    const bool predicted = ac_pred_ && predict_ac(levels, source, from_above);
    // Without symbols or predicted AC only the DC is left, and 8 places are kept instead of 64.
    // The next block clears the rest for itself, so the first row must be saved before that.
    const bool flat = !coded && !predicted;
    if (flat) mb_.flat |= all_quarters << nibble_shift(block);
    s_.coefficients += intra_block_size(flat);

    levels[0] = static_cast<i16>(dc);
    // Blocks are stored by columns: the first eight levels are the first column, and every eighth
    // one belongs to the first row.
    i16x8::load(levels).store(own_[block].first_column);
    VZR_UNROLL
    for (int x = 0; x < 8; ++x) own_[block].first_row[x] = levels[8 * x];
    // Scaled only after the level has been saved for the neighbours.
    levels[0] = static_cast<i16>(levels[0] * mb_.quant.dc_step());
    return status::ok;
  }

 private:
  struct choice {
    neighbour source;
    bool from_above;
    int dc;
  };

  acdc_predictor* predictors(int row) {
    // Two rows alternate, each after a spare macroblock, so `row + 1` finds the row above. With 45
    // columns, row 3 and column 0 start at (46 + 0 + 1) * 6 = 282.
    return &s_.store.acdc[(row % 2 * (s_.mb_cols + 1) + s_.col + 1) * blocks_per_mb];
  }

  neighbour at(int block, bool row_above, bool col_left) const {
    // The flag serves as an offset: true steps back one macroblock. Records outside the picture or
    // slice are all zeros, so they count as not intra and give null levels.
    const macroblock& mb = (row_above ? s_.above : &mb_)[-col_left];
    const acdc_predictor* const levels = (row_above ? above_ : own_) - col_left * blocks_per_mb + block;
    return {nibble(mb.intra, block) ? levels : nullptr, mb.quant};
  }

  choice choose_predictor(int block) const {
    // Among the luma blocks, the one above is `block ^ 2` and the one on the left `block ^ 1`.
    const bool luma = block < cb, top_row = !luma || block < y2, left_column = !luma || block % 2 == 0;
    // For Y2 the block above is Y0 of this macroblock; for Y0 it is Y2 of the macroblock above.
    // Chroma blocks always look outside.
    const neighbour above = at(luma ? block ^ 2 : block, top_row, false);
    const neighbour left = at(luma ? block ^ 1 : block, false, left_column);
    const neighbour corner = at(luma ? block ^ 3 : block, top_row, left_column);

    // The intra pictures of simple and main profile are surrounded by grey blocks, which compete like any other.
    const bool surrounded = s_.header.is_intra() && !s_.header.advanced;
    // With a DC step of 8 grey is 1024 / 8 = 128. If the samples get a bias when they are written,
    // grey is level 0 instead.
    const int grey = s_.header.intra_bias() ? 0 : (1024 + mb_.quant.dc_step() / 2) / mb_.quant.dc_step();
    const int a = above.dc(mb_.quant, grey), c = left.dc(mb_.quant, grey);
    bool from_above = above.levels;
    if (surrounded || (above.levels && left.levels)) {
      const int b = corner.dc(mb_.quant, grey);
      // With 50 above, 10 in the corner and 12 on the left, 40 exceeds 2 and the block above is
      // taken. On a tie it is the left one.
      from_above = std::abs(a - b) > std::abs(c - b);
    }
    // If neither neighbour is available, this is the left one with null levels: the DC is grey and
    // no AC is predicted.
    return from_above ? choice{above, true, a} : choice{left, false, c};
  }

  const scan_order& choose_scan(bool from_above) const {
    if (!s_.header.is_intra()) return inter_scans[0][t8x8];
    return !ac_pred_ ? normal_scan : from_above ? horizontal_scan : vertical_scan;
  }

  // Adds the first row or column of `source`, and leaves the DC undefined. False when that adds nothing.
  bool predict_ac(i16* levels, neighbour source, bool from_above) const {
    if (!source.levels) return false;
    i16x8 line = with_lane<0>(i16x8::load(from_above ? source.levels->first_row : source.levels->first_column), 0);
    // Lane 0 was cleared, so a neighbour with nothing but a DC ends here and the block can still
    // be flat.
    if (!any(line)) return false;
    if (source.quant != mb_.quant) {
      for (int i = 1; i < 8; ++i) line.raw[i] = rescale(line.raw[i], source.quant.index(), mb_.quant.index());
    }
    if (from_above) {
      // The first row lies at every eighth place. The first column below is contiguous, and its
      // cleared lane 0 adds nothing.
      VZR_UNROLL
      for (int x = 1; x < 8; ++x) levels[8 * x] = static_cast<i16>(levels[8 * x] + line.raw[x]);
    } else {
      (i16x8::load(levels) + line).store(levels);
    }
    return true;
  }

  slice& s_;
  macroblock& mb_;
  const bool ac_pred_;
  acdc_predictor* const own_;
  const acdc_predictor* const above_;
};

VZR_NOINLINE status vld_coef_blk_intra(slice& s, macroblock& mb, int block, bool coded, bool ac_pred) {
  return intra_block_reader(s, mb, ac_pred).read(block, coded);
}

// ---- Inter blocks ----

// SUBBLKPAT
VZR_INLINE u32 read_quarters(const slice& s, bit_reader& reader, u32 type) {
  static constexpr u8 halves[2][3] = {{all_quarters, 0b0011, 0b1100}, {all_quarters, 0b0101, 0b1010}};
  if (type == t8x8) return all_quarters;
  if (type == t4x4) return s.header.transform_codes.subblkpat.read(reader);
  return halves[type == t4x8][reader.read_unary<0>(2)];
}

// By transform type and coded quarters: those of the first sub-block among them.
constexpr auto first_sub_block = [] {
  std::array<std::array<u8, 16>, 4> first{};
  for (u32 type = t8x8; type <= t4x4; ++type) {
    const sub_blocks shape(type);
    for (u32 coded = 1; coded <= all_quarters; ++coded) {
      // Ends because the quarters of the sub-blocks cover every non-empty pattern. The entry for
      // an empty pattern stays 0 and must not be used.
      int i = 0;
      while (!(shape.quarters(i) & coded)) ++i;
      first[type][coded] = shape.quarters(i);
    }
  }
  return first;
}();

// One loop serves all transform types, which a branch would seldom predict.
VZR_INLINE status vld_coef_blk_inter(slice& s, bit_reader& reader, macroblock& mb, int block, u32 type, u32 quarters,
                                     dequantizer scale) {
  // Clearing 64 coefficients once is enough for all sub-blocks, which together are no larger than
  // that. Three coded t4x4 sub-blocks take 48.
  static constexpr u8 sizes[] = {64, 32, 32, 16};
  const int shift = nibble_shift(block);
  mb.transforms |= type << shift;
  mb.coded |= quarters << shift;
  clear_block(s.coefficients);
  // `quarters` must not be 0 on entry. Each turn reads one sub-block and removes its quarters.
  do {
    const u32 own = first_sub_block[type][quarters];
    i16* const coefficients = std::exchange(s.coefficients, s.coefficients + sizes[type]);
    const isize last = read_ac(s, reader, s.header.inter_set, coefficients, sizes[type],
                               inter_scans[s.header.advanced][type], 0, scale);
    if (last < 0) return status::bitstream;
    // If the last symbol is at scan position 0, there is only a DC and the short transform will
    // do.
    mb.flat |= (own * (last == 0)) << shift;
    quarters ^= own;
  } while (quarters);
  return status::ok;
}

}  // namespace

status vld_coef_mb(slice& s, macroblock& mb, nibbles pattern, bool ac_pred, transform_symbol transform) {
  const dequantizer scale = s.header.dequantizer_of(mb.quant);
  const nibbles intra = mb.intra;
  bit_reader reader = s.reader;
  u32 type = transform.type, quarters = transform.quarters;
  // The first inter block takes its type from `transform`, and later ones read their own only if
  // that is set per block.
  bool has_ttblk = false;
  // Intra blocks are visited even without a pattern bit, since their DC is coded in any case.
  for (nibbles left = pattern | intra; left;) {
    const int block = take_block(left);
    if (nibble(intra, block)) {
      s.reader.seek(reader.position());
      VZR_TRY(vld_coef_blk_intra(s, mb, block, nibble(pattern, block), ac_pred));
      reader.seek(s.reader.position());
      continue;
    }
    if (has_ttblk) {
      const transform_symbol ttblk = s.header.transform_codes.ttblk.read(reader);
      type = ttblk.type;
      quarters = ttblk.quarters;
    }
    // Quarters that came with the type are used once; the exchange clears them, so a later block
    // without its own reads them here.
    if (!quarters) quarters = read_quarters(s, reader, type);
    VZR_TRY(vld_coef_blk_inter(s, reader, mb, block, type, std::exchange(quarters, 0), scale));
    has_ttblk = transform.per_block;
  }
  s.reader.seek(reader.position());
  return status::ok;
}

}  // namespace vzr::vc1
