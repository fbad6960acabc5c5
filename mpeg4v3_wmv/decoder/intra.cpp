/*
 * Rebuilds the coefficients of an intra macroblock from coded differences. For each block,
 * read_blocks picks a neighbour, adds the coded DC difference to that neighbour's DC, reads the AC
 * events and, if asked, adds the neighbour's first row or column. The resulting levels are kept
 * for two rows of macroblocks, as later blocks predict from them. begin_picture must run first,
 * since it sets the DC tables, the scalers and the levels that stand for a missing neighbour.
 */
#include "mpeg4v3_wmv/decoder/intra.h"

#include "mpeg4/acdc.h"
#include "mpeg4v3_wmv/codes/dc_codes.h"

namespace vzr::wmv {
namespace {

using namespace simd;

// Quantisers 4, 5, 6 and 31 give 8, 8, 9 and 21.
constexpr int wmv_dc_scaler(int quantiser) { return quantiser < 5 ? 8 : quantiser / 2 + 6; }

// The DC coefficient of a mid-grey block.
constexpr int grey_dc = 1024;

// The DC coefficient that a block of samples would have.
int dc_of_samples(const u8* samples, isize stride) {
  // Eight rows of at most 255 sum to 2040 in a lane, which fits 16 bits. A block of 128s gives
  // (8192 + 4) >> 3 = 1024, the same as grey_dc.
  i16x8 sums = i16x8::zero();
  for (int y = 0; y < 8; ++y) sums = add_wide(sums, u8x8::load(samples + y * stride));
  return (sum_lanes(sums) + 4) >> 3;
}

// Adds the source's first row or column to the block's own, and returns the extent that this may give the block.
VZR_INLINE u32 add_ac_prediction(const block_edges& source, bool from_above, const dequantiser& dequantise,
                                 block_edges& own, coef_block& block) {
  const int edge = from_above ? block_edges::row : block_edges::column;
  const i16x8 predicted = with_lane<0>(i16x8::load(source.levels + edge), 0);
  if (!any(predicted)) return h263::extent_dc;

  // The sum is made on levels, not on coefficients, and stored back so that later blocks predict
  // from the full value.
  const i16x8 levels = i16x8::load(own.levels + edge) + predicted;
  levels.store(own.levels + edge);
  const i16x8 coefficients = dequantise(levels);
  if (!from_above) {
    coefficients.store(&block[coef_index(0, 0)]);
    return h263::extent_first_column;
  }
  VZR_UNROLL
  for (int x = 1; x < 8; ++x) block[coef_index(0, x)] = coefficients.raw[x];
  return h263::extent_first_row;
}

}  // namespace

void intra_reader::begin_picture(format syntax, const picture_header& header, const frmbuf& picture) {
  static constexpr auto luma_0 = make_vlc<luma_dc_codes_0, dc_root_bits>();
  static constexpr auto luma_1 = make_vlc<luma_dc_codes_1, dc_root_bits>();
  static constexpr auto chroma_0 = make_vlc<chroma_dc_codes_0, dc_root_bits>();
  static constexpr auto chroma_1 = make_vlc<chroma_dc_codes_1, dc_root_bits>();
  static constexpr vlc_view<u8, dc_root_bits> dc_codes[2][2] = {{luma_0, chroma_0}, {luma_1, chroma_1}};

  const bool v3 = syntax == format::mpeg4v3;
  const int quantiser = header.quantiser;
  planes_[0] = {dc_codes[header.dc_table][0], v3 ? mpeg4::luma_dc_scaler(quantiser) : wmv_dc_scaler(quantiser)};
  planes_[1] = {dc_codes[header.dc_table][1], v3 ? mpeg4::chroma_dc_scaler(quantiser) : wmv_dc_scaler(quantiser)};
  for (int block = 0; block < blocks_per_macroblock; ++block) {
    const int scaler = planes_[block / luma_blocks].dc_scaler;
    // Rounded to the nearest level: in WMV at quantiser 6 the scaler is 9 and the level (1024 + 4)
    // / 9 = 114. The other levels are zero, so a missing neighbour adds no AC prediction.
    missing_[block] = {{static_cast<i16>((grey_dc + scaler / 2) / scaler)}};
  }
  ties_go_up_ = v3;
  picture_ = &picture;
}

VZR_INLINE int intra_reader::read_dc_difference(bit_reader& reader, int block) const {
  int magnitude = planes_[block / luma_blocks].dc_codes.read(reader);
  if (magnitude == 0) return 0;
  if (magnitude == dc_escape) magnitude = static_cast<int>(reader.read(8));
  return reader.read_flag() ? -magnitude : magnitude;
}

VZR_INLINE intra_reader::prediction intra_reader::predict_by_gradient(const block_edges& left,
                                                                      const block_edges& corner,
                                                                      const block_edges& above) const {
  // With corner 100, left 102 and above 110, 2 < 10 picks above. The bool adds 1 and so turns <
  // into <=: equal gradients take above in MPEG-4 v3 and left in WMV.
  const bool from_above = std::abs(corner.dc() - left.dc()) < std::abs(corner.dc() - above.dc()) + ties_go_up_;
  const block_edges& source = from_above ? above : left;
  return {&source, from_above, source.dc()};
}

// A neighbouring macroblock that is not intra has no DC levels, so its samples stand in.
intra_reader::prediction intra_reader::predict_averaged(const intra_modes& modes, int block, const block_edges& left,
                                                        const block_edges& above) const {
  const bool from_above = modes.from_above & pattern_bit(block);
  const block_edges& source = from_above ? above : left;
  // Of the other blocks that come here, 1 takes from the left and 2 from above, so both predict
  // from block 0 of the same macroblock.
  const bool crosses_macroblocks = block == 0 || block >= luma_blocks;
  const bool neighbour_is_inter = from_above ? modes.mb_y > 0 && !modes.has_above : modes.mb_x > 0 && !modes.has_left;
  if (!crosses_macroblocks || !neighbour_is_inter) return {&source, from_above, source.dc()};

  const plane& samples = (*picture_)[block == 0 ? 0 : block - luma_blocks + 1];
  const int size = block == 0 ? mb_size : mb_size / 2;
  // Steps back 8 rows or 8 columns to the adjacent 8x8 block, whose samples must already be
  // reconstructed.
  const u8* const neighbour = samples.at(modes.mb_x * size, modes.mb_y * size) - 8 * (from_above ? samples.stride : 1);
  return {&source, from_above, dc_of_samples(neighbour, samples.stride) / planes_[block / luma_blocks].dc_scaler};
}

void intra_reader::read_blocks(bit_reader& reader, residual_reader& residual, const intra_modes& modes,
                               coef_block* blocks, u8* shapes) {
  // The parity of mb_y selects one of the two rows. Inter macroblocks store nothing here, so an
  // entry can be stale, and the has_ flags must decide whether it is used.
  const auto stored = [&](int mb_x, int mb_y) { return macroblocks_[2 * (mb_x + 1) + (mb_y & 1)].data(); };
  block_edges* const own = stored(modes.mb_x, modes.mb_y);
  const block_edges* const left = modes.has_left ? stored(modes.mb_x - 1, modes.mb_y) : missing_.data();
  const block_edges* const corner = modes.has_above_left ? stored(modes.mb_x - 1, modes.mb_y - 1) : missing_.data();
  const block_edges* const above = modes.has_above ? stored(modes.mb_x, modes.mb_y - 1) : missing_.data();
  const struct {
    const block_edges *left, *corner, *above;
  } neighbours[blocks_per_macroblock] = {
      {left + 1, corner + 3, above + 2}, {own, above + 2, above + 3},       {left + 3, left + 1, own},
      {own + 2, own, own + 1},           {left + 4, corner + 4, above + 4}, {left + 5, corner + 5, above + 5},
  };

  for (int i = 0; i < blocks_per_macroblock; ++i) {
    const auto& near = neighbours[i];
    const prediction predicted = VZR_UNLIKELY(modes.averaged) && i != 3
                                     ? predict_averaged(modes, i, *near.left, *near.above)
                                     : predict_by_gradient(*near.left, *near.corner, *near.above);
    const auto dc = static_cast<i16>(predicted.dc + read_dc_difference(reader, i));
    coef_block& block = cleared(blocks[i]);
    // Clears what an earlier row left in this entry; AC prediction would otherwise add to it.
    own[i] = {};

    u32 extent = h263::extent_dc;
    if (modes.pattern & pattern_bit(i)) {
      const scan_set& scans = residual.scans();
      const h263::scan_order& scan = !modes.ac_prediction   ? scans.intra
                                     : predicted.from_above ? scans.horizontal
                                                            : scans.vertical;
      const run_level_set& set = i < luma_blocks ? *modes.luma_set : *modes.chroma_set;
      extent = residual.read_intra(reader, set, scan, block, own[i]);
    }
    if (modes.ac_prediction) {
      // This runs for blocks without AC events too, as the prediction alone can give them
      // coefficients.
      extent |= add_ac_prediction(*predicted.source, predicted.from_above, residual.dequantise(), own[i], block);
    }
    // The DC goes in after AC prediction, whose store of a first column also covers block[0].
    // Neighbours predict from the unscaled level, while the block gets the scaled one.
    own[i].levels[block_edges::column] = dc;
    block[0] = static_cast<i16>(dc * planes_[i / luma_blocks].dc_scaler);
    shapes[i] = extent;
  }
}

}  // namespace vzr::wmv
