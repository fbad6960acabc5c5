/*
 * Turns parsed macroblocks into samples. For each run it predicts, adds residuals, smooths the
 * overlapped intra blocks and filters the row above, each stage staying as far behind on the right
 * as its neighbours require. Residuals that are to be smoothed are held in a buffer of two
 * alternating rows, since smoothing works on them before they are clipped to samples. begin()
 * converts the reference before the first run, and finish() conceals and extends the frame after
 * the last.
 */
#include "vc1/decoder/recon.h"

#include "vc1/decoder/deblock.h"
#include "vc1/decoder/predict.h"
#include "vc1/kernels/overlap.h"
#include "vc1/kernels/transform.h"

namespace vzr::vc1 {
namespace {

// Returns the coefficients of the next block.
template <transform_type Type>
VZR_INLINE const i16* add_sub_blocks(u8* block, isize stride, const i16* coefficients, u32 coded, u32 flat) {
  constexpr sub_blocks shape(Type);
  constexpr int count = shape.count();
  VZR_UNROLL
  for (int i = 0; i < count; ++i) {
    // Sub-blocks that are not coded have no coefficients stored, so the pointer must not move for
    // them. With t8x4 and only the second half coded, the first 32 coefficients belong to that
    // half.
    if (Type != t8x8 && !(coded & shape.quarters(i))) continue;
    u8* const dst = block + shape.y(i) * stride + shape.x(i);
    if (flat & shape.quarters(i)) {
      itrans_add_dc<shape.width, shape.height>(dst, stride, coefficients[0]);
    } else {
      itrans_add<shape.width, shape.height>(dst, stride, coefficients);
    }
    // A flat sub-block uses one coefficient but still occupies its full size, unlike a flat intra
    // block, which keeps 8.
    coefficients += shape.size();
  }
  return coefficients;
}

VZR_INLINE const i16* add_inter_block(u8* dst, isize stride, const i16* coefficients, const macroblock& mb, int block) {
  const u32 coded = nibble(mb.coded, block), flat = nibble(mb.flat, block);
  switch (nibble(mb.transforms, block)) {
    case t8x8: return add_sub_blocks<t8x8>(dst, stride, coefficients, coded, flat);
    case t8x4: return add_sub_blocks<t8x4>(dst, stride, coefficients, coded, flat);
    case t4x8: return add_sub_blocks<t4x8>(dst, stride, coefficients, coded, flat);
    default: return add_sub_blocks<t4x4>(dst, stride, coefficients, coded, flat);
  }
}

// Repeats the last column and the last row of a picture that ends inside its macroblocks.
void extend_to_whole_mbs(const plane& samples, int width, int height) {
  // Columns go first, so that the rows copied below carry the extended corner with them. At a
  // height of 1080 in a plane of 1088 rows, rows 1080 to 1087 repeat row 1079.
  if (width < samples.width) {
    for (int y = 0; y < height; ++y)
      std::memset(samples.at(width, y), *samples.at(width - 1, y), samples.width - width);
  }
  for (int y = height; y < samples.height; ++y) std::memcpy(samples.at(0, y), samples.at(0, height - 1), samples.width);
}

}  // namespace

status reconstruction::allocate(const sequence_header& sequence, options chosen) {
  options_ = chosen;
  // Simple and main profile count whole macroblocks, so for them finish() finds no columns or rows
  // to extend.
  width_ = sequence.advanced ? sequence.width : mb_size * sequence.mb_cols();
  height_ = sequence.advanced ? sequence.height : mb_size * sequence.mb_rows();
  return residuals_.allocate_uncleared(2 * (sequence.mb_cols() + usize{1}));
}

void reconstruction::set_picture(const canvas& frames, const reference_conversion& conversion) {
  frames_ = frames;
  conversion_ = conversion;
}

wave_shape reconstruction::shape() const {
  const picture& source = *frames_.source;
  // Only smoothing and the loop filter look at other rows. Without both, rows can be reconstructed
  // in any order.
  const bool independent = !is_filtered() && source.header.overlap == overlap_mode::none;
  return {source.mb_cols, source.mb_rows + is_filtered(),
          independent ? wave_order::independent_rows : wave_order::upper_right};
}

void reconstruction::begin() {
  const frmbuf* from = conversion_.original;
  if (!from) return;
  for (const frame_map& map : {conversion_.range, conversion_.intensity}) {
    // The first map that is needed reads the original and writes `forward`; a second one then
    // works on `forward` in place. Range comes before intensity, and the original stays unchanged.
    if (!map.is_identity()) map_frame(*frames_.forward, *std::exchange(from, frames_.forward), map);
  }
}

void reconstruction::run(const wave_run& run) {
  const picture& source = *frames_.source;
  const picture_header& header = source.header;

  // A stage that needs the macroblocks on the right stays behind, and catches up at the end of the row.
  const auto behind = [&](int lag, int row, int cols) {
    // In a row of 45 with a lag of 1, a run over columns 8 to 15 covers 7 to 14, and the last run,
    // over 40 to 44, covers 39 to 44. `cols` cuts this down to what has been parsed.
    return mb_span{row, std::max(run.first_col - lag, 0),
                   run.end_col == source.mb_cols ? cols : std::min(run.end_col - lag, cols)};
  };

  // With 45 columns and 100 macroblocks parsed, row 2 has 10 of them, and row 3 gets a negative
  // count and is passed over.
  if (const int parsed = std::min(source.parsed_mbs - run.mb_row * source.mb_cols, source.mb_cols); parsed > 0) {
    const mb_span span = behind(0, run.mb_row, parsed);
    if (!header.is_intra()) predict_mbs(frames_, span);
    add_residuals(span);
    if (header.overlap != overlap_mode::none) {
      smooth_vertical_edges(span);
      // One macroblock behind, because smoothing the left edge of the next macroblock still
      // changes the residuals of this one.
      smooth_horizontal_edges(behind(1, run.mb_row, parsed));
    }
  }

  // The row above is no longer smoothed, and the first rows of this one are final.
  if (const int row = run.mb_row - 1; is_filtered() && row >= 0 && row < source.complete_rows()) {
    filter_horizontal_edges(frames_, behind(1, row, source.mb_cols));
    // Vertical edges come after the horizontal ones and stay one more macroblock behind, so that
    // they work on samples the first filter has left.
    filter_vertical_edges(frames_, behind(2, row, source.mb_cols));
  }
}

// Blocks that will be smoothed wait among the residuals; all others reach the frame.
void reconstruction::add_residuals(mb_span span) {
  const picture& source = *frames_.source;
  const row_samples samples(*frames_.current, span.row);
  const macroblock* const mbs = source.row(span.row);
  residual_mb* const waiting = residual_row(span.row);
  const int bias = source.header.intra_bias();
  for (int col = span.first; col < span.end; ++col) {
    const macroblock& mb = mbs[col];
    const i16* coefficients = source.coefficients.data() + mb.first_coefficient;
    // An intra block has at least a DC and is visited even if it is not coded. The order from Y0
    // to Cr is that in which the parser stored the coefficients.
    for (nibbles left = mb.coded | mb.intra; left;) {
      const int block = take_block(left);
      u8* const dst = samples.block(col, block);
      if (!nibble(mb.intra, block)) {
        coefficients = add_inter_block(dst, samples.stride(block), coefficients, mb, block);
        continue;
      }
      alignas(16) i16 passing[64];
      i16* const residual = mb.overlap ? waiting[col].blocks[block] : passing;
      if (nibble(mb.flat, block)) {
        itrans_intra_dc(residual, coefficients[0]);
      } else {
        itrans_intra(residual, coefficients, source.header.dequantizer_of(mb.quant));
      }
      if (!mb.overlap) put_residual(dst, samples.stride(block), residual, bias);
      // The step must match the parser's: 8 for a block with a DC only, 64 for others.
      coefficients += intra_block_size(nibble(mb.flat, block));
    }
  }
}

void reconstruction::smooth_vertical_edges(mb_span span) {
  const macroblock* const mbs = frames_.source->row(span.row);
  residual_mb* const residuals = residual_row(span.row);
  for (int col = span.first; col < span.end; ++col) {
    const nibbles own = mbs[col].smoothed();
    if (!own) continue;
    // The first column meets the empty record before the row. If all six blocks are smoothed here
    // and none on the left, the result is 0x0F0F00: only the inner edges of Y1 and Y3.
    for (nibbles edges = own & blocks_on_left(own, mbs[col - 1].smoothed()); edges;) {
      const int block = take_block(edges);
      const bool inner = block == y1 || block == y3;
      // The left neighbour of Y1 is Y0 of the same macroblock, that of Y0 is Y1 of the one before:
      // `block ^ 1` in both cases. Chroma keeps its index.
      oltrans_vblk(residuals[inner ? col : col - 1].blocks[block < cb ? block ^ 1 : block],
                   residuals[col].blocks[block]);
    }
  }
}

// Writes each block to the frame as well. The block below will write its last two rows again.
void reconstruction::smooth_horizontal_edges(mb_span span) {
  const row_samples samples(*frames_.current, span.row);
  const macroblock* const mbs = frames_.source->row(span.row);
  const macroblock* const above = frames_.source->row_above(span.row);
  residual_mb* const residuals = residual_row(span.row);
  // The two rows alternate, so the row after this one has the same place as the row above.
  const residual_mb* const residuals_above = residual_row(span.row + 1);
  for (int col = span.first; col < span.end; ++col) {
    const nibbles own = mbs[col].smoothed();
    if (!own) continue;
    // At the start of a slice the records above are empty, which leaves Y2 and Y3 as the only
    // blocks with an edge.
    const nibbles edges = blocks_above(own, above[col].smoothed());
    for (nibbles left = own; left;) {
      const int block = take_block(left);
      u8* const dst = samples.block(col, block);
      i16* const residual = residuals[col].blocks[block];
      if (nibble(edges, block)) {
        const residual_mb& upper = block == y2 || block == y3 ? residuals[col] : residuals_above[col];
        oltrans_hblk(dst, samples.stride(block), upper.blocks[block < cb ? block ^ 2 : block], residual);
      }
      // Blocks without a smoothed upper edge are written too, since add_residuals() held them all
      // back.
      put_residual(dst, samples.stride(block), residual, 128);
    }
  }
}

// An I picture repeats the row of samples above; any other shows the newest anchor.
void reconstruction::conceal_missing_mbs() {
  const picture& source = *frames_.source;
  const frmbuf& anchor = source.header.is_anchor() ? *frames_.forward : *frames_.backward;
  for (int component = 0; component < 3; ++component) {
    const plane& to = (*frames_.current)[component];
    const int size = component ? 8 : 16;
    const int first_y = size * source.complete_rows();
    for (int y = first_y; y < to.height; ++y) {
      // With 45 columns and 100 macroblocks parsed, luma rows 32 to 47 are filled from x = 160,
      // and the rows below from 0.
      const int x = y < first_y + size ? size * (source.parsed_mbs % source.mb_cols) : 0;
      // The row above may itself have been filled a moment ago, so going downwards carries the
      // last good samples to the bottom.
      const u8* const from = source.header.type == picture_type::i ? to.at(x, y - 1) : anchor[component].at(x, y);
      std::memcpy(to.at(x, y), from, to.width - x);
    }
  }
}

void reconstruction::finish() {
  if (options_.conceal && !frames_.source->is_complete()) conceal_missing_mbs();
  // Other pictures are not predicted from and need no border. For an anchor, concealment and the
  // extension must precede expand(), which has to start from the final edge samples.
  if (!frames_.source->header.is_anchor()) return;
  const frmbuf& frame = *frames_.current;
  extend_to_whole_mbs(frame.y, width_, height_);
  extend_to_whole_mbs(frame.u, width_ / 2, height_ / 2);
  extend_to_whole_mbs(frame.v, width_ / 2, height_ / 2);
  frame.expand();
}

}  // namespace vzr::vc1
