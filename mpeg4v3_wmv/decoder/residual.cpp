/*
 * Reads run/level events from the bit stream and writes dequantised coefficients into cleared
 * blocks. read_events() is the common loop: it looks up a code, moves along the scan by the run
 * and stores the level, and it leaves the loop for read_escape() when the table gives no level.
 * The inter path packs blocks and shapes in stream order, while the intra path also keeps edge
 * levels for prediction. begin_picture() must come first, because the escape field widths and the
 * damage flag last for one picture.
 */
#include "mpeg4v3_wmv/decoder/residual.h"

namespace vzr::wmv {
namespace {

// The one beginning that two of the sets leave without a code.
constexpr int unassigned_prefix_bits = 9;

// Where block_edges keeps the level of a coefficient. Those of neither edge go to the entry that means nothing.
constexpr auto edge_slots = [] {
  std::array<u8, 64> slots{};
  // The row's entry 0 serves as the dump: inner coefficients are written there too, which saves a
  // branch in the loop.
  slots.fill(block_edges::row);
  for (int i = 1; i < 8; ++i) {
    slots[coef_index(i, 0)] = block_edges::column + i;
    slots[coef_index(0, i)] = block_edges::row + i;
  }
  return slots;
}();

}  // namespace

constinit const run_level_set intra_luma_sets[3] = {run_level_tables<intra_run_level_codes_0>::set,
                                                    run_level_tables<intra_run_level_codes_1>::set,
                                                    run_level_tables<intra_run_level_codes_2>::set};
constinit const run_level_set inter_sets[3] = {run_level_tables<inter_run_level_codes_0>::set,
                                               run_level_tables<inter_run_level_codes_1>::set,
                                               run_level_tables<inter_run_level_codes_2>::set};

// Assigning a fresh object clears the damage flag and the field widths, so the first fixed-length
// escape of the picture reads the widths anew.
void residual_reader::begin_picture(format syntax, int quantiser) {
  *this = {};
  syntax_ = syntax;
  scans_ = syntax == format::mpeg4v3 ? &mpeg4v3_scans : &wmv_scans;
  quantiser_ = quantiser;
  dequantise_ = dequantiser(quantiser);
}

void residual_reader::read_field_widths(bit_reader& reader) {
  // Below quantiser 8, three bits give a width of 1 to 7, and 0 calls for one more bit that means
  // 8 or 9. From 8 on, the unary count gives 2 to 8.
  if (quantiser_ < 8) {
    level_bits_ = static_cast<int>(reader.read(3));
    if (level_bits_ == 0) level_bits_ = 8 + reader.read_flag();
  } else {
    level_bits_ = 2 + reader.read_unary<true>(6);
  }
  run_bits_ = 3 + static_cast<int>(reader.read(2));
}

residual_reader::event residual_reader::read_fixed_length_event(bit_reader& reader) {
  const u8 last = reader.read(1);
  if (syntax_ == format::mpeg4v3) {
    const u8 run = reader.read(6);
    const i32 level = reader.read_signed(8);
    // The shift spreads the sign bit: -5 becomes magnitude 5 with sign -1. The magnitude of -128
    // still fits, as the field is 16 bits wide.
    return {last, run, static_cast<i16>(std::abs(level)), level >> 31};
  }
  // The widths stand in the stream between the `last` bit and the run of the picture's first such
  // event, so they cannot be read earlier.
  if (level_bits_ == 0) read_field_widths(reader);
  const u8 run = reader.read(run_bits_);
  const bool negative = reader.read_flag();
  const auto level = static_cast<i16>(reader.read(level_bits_));

  // A level of 0 still gets the bias: upwards in WMV7, downwards in WMV8.
  return {last, run, level, -(level != 0 ? negative : syntax_ == format::wmv8)};
}

// For bits that begin no ordinary code.
VZR_NOINLINE residual_reader::event residual_reader::read_escape(bit_reader& reader, const run_level_set& set,
                                                                 bool intra) {
  const auto read_code = [&]() -> const vlc_entry<run_level>& {
    const vlc_entry<run_level>& entry = set.codes.lookup(reader.window());
    // An entry of length 0 is no code. Skipping a fixed number of bits keeps the reader moving.
    reader.skip(entry.length != 0 ? entry.length : unassigned_prefix_bits);
    return entry;
  };
  // The run of 255 in this event carries the position past the end of any scan, so the caller's
  // range check ends the block.
  if (read_code().length == 0) return beyond_any_block;

  enum escape_kind { longer_level, longer_run, fixed_length };
  const int kind = reader.read_unary<true>(2);
  if (kind == fixed_length) return read_fixed_length_event(reader);

  const auto [last, run, level] = read_code().value;
  // The code after the prefix must be an ordinary one; a second escape has no meaning here.
  if (level == 0) return beyond_any_block;
  event extended{last, run, level, reader.read_signed(1)};
  if (kind == longer_level) {
    // The table already covers levels up to the maximum for this run, so the code counts on from
    // there: a maximum of 3 and a coded 2 give 5.
    extended.level += set.limits->max_level[last][run];
  } else {
    // Runs likewise count on from the longest in the table. A maximum of 10 and a coded 2 give 13,
    // but 12 for intra blocks of MPEG-4 v3, which leave out the extra 1.
    extended.run += set.limits->max_run[last][level] + !(intra && syntax_ == format::mpeg4v3);
  }
  return extended;
}

// Reads through `local`, a copy of `reader` that stays in registers; only escapes go through `reader`.
template <bool Intra>
VZR_INLINE u32 residual_reader::read_events(bit_reader& local, bit_reader& reader, const run_level_set& set,
                                            std::span<const u8> scan, coef_block& block, block_edges* edges) {
  const auto codes = set.codes;
  const dequantiser dequantise = dequantise_;
  u32 extent = 0;
  // An intra block starts at 1 because its DC is not among these events.
  for (usize position = Intra ? 1 : 0;; ++position) {
    const u64 window = local.window();
    const vlc_entry<run_level>& entry = codes.lookup(window);
    u32 last = entry.value.last;
    int level = entry.value.level, sign = 0;
    if (VZR_LIKELY(level != 0)) {
      // The sign bit follows the code. Shifting the code out puts that bit on top, and the
      // arithmetic shift makes it 0 or -1; the skip takes code and sign together.
      sign = static_cast<int>(static_cast<i64>(window << entry.length) >> 63);
      local.skip(entry.length + 1);
      position += entry.value.run;
    } else {
      // The two readers must agree on the position before and after the escape, or bits would be
      // read twice or lost.
      reader.seek(local.position());
      const event escaped = read_escape(reader, set, Intra);
      local.seek(reader.position());
      last = escaped.last, level = escaped.level, sign = escaped.sign;
      position += escaped.run;
      if (Intra && level == 0 && position < scan.size() && edge_slots[scan[position]] != block_edges::row) {
        // On an edge the level is dequantised after prediction, where 0 stays 0.
        if (last) break;
        continue;
      }
    }
    if (VZR_UNLIKELY(position >= scan.size())) {
      // Only an overrun within the data counts as damage. Once the reader is past the end, the
      // block merely stops.
      damaged_ |= local.position() <= 8 * reader.size_in_bytes();
      break;
    }

    const u32 index = scan[position];
    // Negates without a branch: with sign -1, 5 becomes -6 and then -5; with sign 0 it stays 5.
    block[index] = static_cast<i16>((dequantise.magnitude(level) ^ sign) - sign);
    if constexpr (Intra) edges->levels[edge_slots[index]] = static_cast<i16>((level ^ sign) - sign);
    // The extent is the OR of the indexes, not the largest one: 2 and 5 give 7. It cannot exceed
    // 63, which keeps it apart from the shapes of halves.
    extent |= index;
    if (last) break;
  }
  return extent;
}

// Returns the block's shape.
VZR_NOINLINE u8 residual_reader::read_halves(bit_reader& reader, const run_level_set& set, transform_type transform,
                                             coef_block& block) {
  constexpr int coded_halves[3] = {0b10, 0b11, 0b01};  // bit 0 is the first half
  const int coded = coded_halves[read_choice_of_three(reader)];
  const bool wide = transform == transform_type::halves_8x4;
  bit_reader local = reader;
  for (int half = 0; half < 2; ++half) {
    // The halves use separate scans but write into the same block. Their extent is dropped, since
    // the shape alone selects the transform.
    if (coded >> half & 1) read_events<false>(local, reader, set, (wide ? scans_8x4 : scans_4x8)[half], block, nullptr);
  }
  reader.seek(local.position());
  return wide ? shape_8x4 : shape_4x8;
}

coef_block* residual_reader::read_inter(bit_reader& reader, const run_level_set& set, transform_type transform,
                                        macroblock& mb, coef_block* blocks) {
  bit_reader local = reader;
  u8* shape = mb.shapes;
  // Clears the lowest set bit on each pass, so only the number of coded blocks counts: 0b101000
  // gives two passes. Which block each belongs to is settled in reconstruction, from the pattern.
  for (u32 pattern = mb.mode.pattern; pattern != 0; pattern &= pattern - 1) {
    coef_block& block = cleared(*blocks++);
    const auto type = transform == transform_type::per_block ? transform_type{read_choice_of_three(local)} : transform;
    if (VZR_LIKELY(type == transform_type::whole_8x8)) {
      *shape++ = read_events<false>(local, reader, set, scans_->inter, block, nullptr);
    } else {
      // read_halves() works from `reader`, so the local position is handed over first and fetched
      // back afterwards.
      reader.seek(local.position());
      *shape++ = read_halves(reader, set, type, block);
      local.seek(reader.position());
    }
  }
  reader.seek(local.position());
  return blocks;
}

u32 residual_reader::read_intra(bit_reader& reader, const run_level_set& set, const h263::scan_order& scan,
                                coef_block& block, block_edges& edges) {
  bit_reader local = reader;
  const u32 extent = read_events<true>(local, reader, set, scan, block, &edges);
  reader.seek(local.position());
  return extent;
}

}  // namespace vzr::wmv
