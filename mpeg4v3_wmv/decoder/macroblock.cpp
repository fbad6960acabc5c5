/*
 * Parses runs of macroblocks into records for reconstruction and blocks of coefficients. parse_run
 * walks a cursor along the row and sends each macroblock to the intra or the inter path, or marks
 * it skipped. Vectors, coded patterns and intra flags stay in a two-row neighbour store, from
 * which the next macroblocks are predicted. begin_picture must come before the first run, and runs
 * must follow in raster order, because the reader, the neighbour store and the slice state carry
 * on from one to the next.
 */
#include "mpeg4v3_wmv/decoder/macroblock.h"

#include "common/wave/prefetch.h"
#include "h263/motion.h"
#include "mpeg4v3_wmv/codes/mb_type_codes.h"

namespace vzr::wmv {
namespace {

constexpr auto intra_pattern_vlc = make_vlc<intra_pattern_codes, 7>();

// In an I picture a luma block is likely to be coded when the neighbour along the smoother direction is.
VZR_INLINE u32 read_intra_pattern(bit_reader& reader, u32 left, u32 above_left, u32 above) {
  u32 pattern = intra_pattern_vlc.read(reader);
  const auto coded = [](u32 macroblock, int block) { return (macroblock & pattern_bit(block)) != 0; };
  const auto predict = [&](int block, bool left_coded, bool corner_coded, bool above_coded) {
    // The code holds differences from the prediction, hence the XOR. With corner and above both
    // coded and left not, the prediction is left's 0; with corner uncoded and above coded, it is
    // above's 1.
    if (corner_coded == above_coded ? left_coded : above_coded) pattern ^= pattern_bit(block);
  };
  predict(0, coded(left, 1), coded(above_left, 3), coded(above, 2));
  // Blocks 1 to 3 use bits of this pattern that are already corrected, so the four calls must stay
  // in order.
  predict(1, coded(pattern, 0), coded(above, 2), coded(above, 3));
  predict(2, coded(left, 3), coded(left, 1), coded(pattern, 0));
  predict(3, coded(pattern, 2), coded(pattern, 0), coded(pattern, 1));
  return pattern;
}

// The blocks that averaged prediction takes from above.
u32 read_averaged_directions(bit_reader& reader) {
  constexpr u32 luma = pattern_bit(0), chroma = pattern_bit(4) | pattern_bit(5);
  constexpr u32 by_code[4] = {0, luma, chroma, luma | chroma};
  // Block 2 takes from above in every case and block 1 from the left, which for both is block 0.
  // The code, 0 to 3, settles block 0 and the chroma pair.
  return pattern_bit(2) | by_code[reader.read_unary<false>(3)];
}

// Wraps once by 64, and just beyond 63 in size: 63 stays, 64 becomes 0 and -70 becomes -6. A value
// such as 40 is not folded to -24.
VZR_INLINE int wrap_component(int value) {
  if (VZR_LIKELY(std::abs(value) <= 63)) return value;
  return value < 0 ? value + 64 : value - 64;
}

// The records and blocks of a picture for the wave were last read on other cores (common/wave/prefetch.h): the parse
// asks for them a few records and 2 KB of blocks ahead.
class write_ahead {
 public:
  write_ahead(const coef_block* next_block, const coef_block* end_of_blocks) : blocks_(next_block, end_of_blocks) {}

  VZR_INLINE void before(int col, int end_col, const macroblock* record, const coef_block* next_block) {
    // The bound keeps the request inside the records of this run.
    if (col + records < end_col) simd::prefetch_for_write(record + records);
    blocks_.ask_ahead_of(next_block, block_bytes);
  }

 private:
  static constexpr int records = 4;
  static constexpr usize block_bytes = 2048;

  write_ahead_cursor blocks_;
};

struct no_write_ahead {
  VZR_INLINE void before(int /*col*/, int /*end_col*/, const macroblock* /*record*/, const coef_block* /*next_block*/) {
  }
};

}  // namespace

status macroblock_parser::allocate(format syntax, const picture_size& size) {
  syntax_ = syntax;
  mb_cols_ = size.mb_cols;
  if (syntax == format::wmv8) VZR_TRY(skip_map_.allocate(size.macroblocks()));
  // The extra entry at each end lets own[-1], above[-1] and above[1] be read at the picture's
  // sides without a test.
  VZR_TRY(neighbours_.allocate(2 * (mb_cols_ + usize{2})));
  return intra_.allocate(mb_cols_);
}

void macroblock_parser::begin_picture(const picture_header& header, const frmbuf& picture) {
  static constexpr auto v3_types = make_vlc<v3_mb_type_codes, root_bits>();
  static constexpr auto types_0 = make_vlc<wmv8_mb_type_codes_0, root_bits>();
  static constexpr auto types_1 = make_vlc<wmv8_mb_type_codes_1, root_bits>();
  static constexpr auto types_2 = make_vlc<wmv8_mb_type_codes_2, root_bits>();
  static constexpr vlc_view<u8, root_bits> wmv8_types[3] = {types_0, types_1, types_2};
  static constexpr auto mvs_0 = make_vlc<mv_codes_0, root_bits>();
  static constexpr auto mvs_1 = make_vlc<mv_codes_1, root_bits>();
  static constexpr vlc_view<mv_difference, root_bits> mvs[2] = {mvs_0, mvs_1};

  header_ = header;
  mb_type_codes_ = syntax_ == format::wmv8 ? wmv8_types[header.mb_type_table] : v3_types;
  mv_codes_ = mvs[header.mv_table];
  neighbours_.clear();
  residual_.begin_picture(syntax_, header.quantiser);
  intra_.begin_picture(syntax_, header, picture);
}

void macroblock_parser::begin_row(int row) {
  // With slice_rows 9, rows 0, 9 and 18 start slices; with 0, row 0 alone does.
  first_row_of_slice_ = (header_.slice_rows != 0 ? row % header_.slice_rows : row) == 0;

  // Only in MPEG-4 v3 does a slice cut the prediction of coefficients too.
  if (!first_row_of_slice_ || syntax_ != format::mpeg4v3) return;
  neighbour* const above = neighbours_of_row(row - 1);
  for (int col = 0; col < mb_cols_; ++col) above[col].intra = false;
}

void macroblock_parser::parse_intra(bit_reader& reader, cursor at, u32 pattern) {
  intra_modes modes{.mb_x = at.col,
                    .mb_y = at.row,
                    .pattern = pattern,
                    .ac_prediction = reader.read_flag(),
                    .has_left = at.own[-1].intra,
                    .has_above_left = at.above[-1].intra,
                    .has_above = at.above->intra,
                    .averaged = header_.averaged_prediction && !header_.is_intra()};
  if (modes.averaged) modes.from_above = read_averaged_directions(reader);

  int luma_set = header_.luma_set, chroma_set = header_.other_set;
  // One code sets both luma and chroma. Without AC events none is sent, and the sets then go
  // unused.
  if (header_.set_per_macroblock && pattern != 0) luma_set = chroma_set = read_choice_of_three(reader);
  modes.luma_set = &intra_luma_sets[luma_set];
  modes.chroma_set = &inter_sets[chroma_set];

  intra_.read_blocks(reader, residual_, modes, at.next_block, at.record->shapes);
  *at.own = {.mv = {}, .pattern = static_cast<u8>(pattern), .intra = true};
  // The record names all blocks, as each has at least a DC to reconstruct, whereas the neighbour
  // entry keeps the coded pattern for prediction.
  at.record->mode = {.mv = {}, .pattern = all_blocks, .intra = true};
}

VZR_INLINE motion_vector macroblock_parser::predict_vector(bit_reader& reader, const cursor& at) const {
  const motion_vector left = at.own[-1].mv, above = at.above->mv;
  // When two of the three candidates agree, the median equals them, so this shortcut changes
  // nothing. It also comes before the selector bit, which is not sent in this case.
  if (first_row_of_slice_ || left == above) return left;
  // Left (0, 0) and above (8, 0) differ enough for a bit to choose; with above (7, 7) the median
  // is used.
  if (header_.mv_predictor_bit && at.col > 0 && std::max(std::abs(left.x - above.x), std::abs(left.y - above.y)) > 7) {
    return reader.read_flag() ? above : left;
  }
  return h263::mv_candidates{left, above, at.above[1].mv}.median();
}

VZR_INLINE motion_vector macroblock_parser::read_vector(bit_reader& reader, motion_vector predictor) const {
  const mv_difference coded = mv_codes_.read(reader);
  int dx = coded.x, dy = coded.y;
  if (VZR_UNLIKELY(dx == mv_escape.x)) {
    // An escaped difference is two raw 6-bit values, each from -32 to 31. A predictor of 50 and a
    // difference of 20 give 70, which wraps to 6.
    dx = static_cast<int>(reader.read(6)) - 32;
    dy = static_cast<int>(reader.read(6)) - 32;
  }
  return {wrap_component(predictor.x + dx), wrap_component(predictor.y + dy)};
}

VZR_INLINE void macroblock_parser::parse_inter(bit_reader& reader, cursor& at, u32 pattern) {
  // This may read the selector bit, which precedes the set, the transform and the vector, so it
  // cannot move down to read_vector.
  const motion_vector predictor = predict_vector(reader, at);
  int set = header_.other_set;
  transform_type transform = header_.transform;
  if (pattern != 0) {
    if (header_.set_per_macroblock) set = read_choice_of_three(reader);
    if (transform == transform_type::per_macroblock) {
      transform = reader.read_flag() ? transform_type::per_block : transform_type{read_choice_of_three(reader)};
    }
  }
  const motion_vector mv = read_vector(reader, predictor);
  // The quarter bit is present only when a component is odd.
  const bool quarter = header_.mpel && ((mv.x | mv.y) & 1) && reader.read_flag();
  *at.own = {.mv = mv};
  at.record->mode = {.mv = mv, .pattern = static_cast<u8>(pattern), .quarter = quarter};
  if (pattern != 0) at.next_block = residual_.read_inter(reader, inter_sets[set], transform, *at.record, at.next_block);
}

VZR_INLINE void macroblock_parser::parse_predicted_macroblock(bit_reader& reader, cursor& at) {
  // A skipped macroblock leaves a zero vector for its neighbours to predict from, and takes no
  // blocks from the store.
  if (header_.skips && (syntax_ == format::wmv8 ? skip_map_[at.row * mb_cols_ + at.col] : reader.read_flag())) {
    *at.own = {};
    at.record->mode = {};
    return;
  }
  const u32 type = mb_type_codes_.read(reader);
  if (type & mb_type_intra) {
    parse_intra(reader, at, type & all_blocks);
    at.next_block += blocks_per_macroblock;
  } else {
    // Without the intra flag the type is the coded pattern itself.
    parse_inter(reader, at, type);
  }
}

status macroblock_parser::parse(bit_reader& reader, mb_run& run, macroblock* records, coef_block*& next_block) {
  return parse_run(reader, run, records, next_block, no_write_ahead{});
}

status macroblock_parser::parse_handed_over(bit_reader& reader, mb_run& run, macroblock* records,
                                            coef_block*& next_block, const coef_block* end_of_blocks) {
  return parse_run(reader, run, records, next_block, write_ahead(next_block, end_of_blocks));
}

template <class WriteAhead>
status macroblock_parser::parse_run(bit_reader& reader, mb_run& run, macroblock* records, coef_block*& next_block,
                                    WriteAhead ahead) {
  const int first = run.first_col, end = run.end_col;
  // A row may be split into several runs, and the slice state is set by the one that starts at
  // column 0.
  if (first == 0) begin_row(run.row);
  cursor at{first,   run.row,   neighbours_of_row(run.row) + first, neighbours_of_row(run.row - 1) + first,
            records, next_block};
  for (; at.col < end; ++at.col, ++at.own, ++at.above, ++at.record) {
    ahead.before(at.col, end, at.record, at.next_block);
    // The first macroblock is always there, and WMV8's skipped ones take no bits.
    if (VZR_UNLIKELY(reader.bits_left() <= 0) && syntax_ != format::wmv8 && (at.row != 0 || at.col != 0)) break;
    if (header_.is_intra()) {
      parse_intra(reader, at, read_intra_pattern(reader, at.own[-1].pattern, at.above[-1].pattern, at.above->pattern));
      at.next_block += blocks_per_macroblock;
    } else {
      parse_predicted_macroblock(reader, at);
    }
  }
  // If the data end before the first macroblock of the run, this leaves it empty.
  run.end_col = at.col;
  next_block = at.next_block;

  // MPEG-4 v3 carries on despite damaged residuals. An overrun is refused in WMV8 alone, the one
  // format whose runs are not shortened when the bits run out.
  const bool refused =
      (residual_.damaged() && syntax_ != format::mpeg4v3) || (reader.overrun() && syntax_ == format::wmv8);
  return refused ? status::bitstream : status::ok;
}

}  // namespace vzr::wmv
