/*
 * Parses the run-level codes of a macroblock's blocks into block_, dequantises them and hands them
 * to the inverse transform, which adds to the prediction or overwrites the picture. Inter and
 * short header blocks are dequantised while they are parsed; other intra blocks stay as levels
 * until AC prediction is done. The constructor picks the code tables once from the headers. Along
 * the way an extent collects the OR of the coefficient indices written, which tells the transform
 * how much of the block is in use.
 */
#include "mpeg4/decoder/residual.h"

#include "mpeg4/decoder/run_level.h"
#include "mpeg4/kernels/dequant.h"

namespace vzr::mpeg4 {
namespace {

using h263::coef_block;
using h263::coef_index;
using h263::is_coded;
using h263::mb_samples;

// Bit patterns that are no code look up as size -1, which parse_dc_differential refuses.
constexpr auto dc_size_luma_vlc = make_vlc<dc_size_luma_codes, 8>(-1);
constexpr auto dc_size_chroma_vlc = make_vlc<dc_size_chroma_codes, 8>(-1);

template <class PlaceToken, class PlaceLevel>
VZR_INLINE status parse_block(bit_reader& reader, const tcoef_syntax& syntax, int first, PlaceToken place_token,
                              PlaceLevel place_level) {
  const auto read_escape = [&] { return syntax.read_escape(reader); };
  return h263::read_run_levels<tcoef_syntax::longest_token>(reader, syntax.codes, first, read_escape, place_token,
                                                            place_level)
             ? status::ok
             : status::bitstream;
}

// For a caller that treats all levels alike.
template <class PlaceLevel>
VZR_INLINE status parse_block(bit_reader& reader, const tcoef_syntax& syntax, int first, PlaceLevel place_level) {
  // Tokens carry their level with a bias, escapes carry it plain; removing the bias here gives the
  // caller one form.
  const auto place_token = [&](isize position, int biased_level) {
    place_level(position, biased_level - h263::level_bias);
  };
  return parse_block(reader, syntax, first, place_token, place_level);
}

// The size code is followed by that many bits. A leading 1 means the bits are the value itself, a
// leading 0 a negative one: for size 3, 101 gives 5 and 010 gives 2 + 1 - 8 = -5.
VZR_INLINE status parse_dc_differential(bit_reader& reader, int block, int& differential) {
  const u64 window = reader.window();
  const vlc_entry<i8>& code = block < 4 ? dc_size_luma_vlc.lookup(window) : dc_size_chroma_vlc.lookup(window);
  const int size = code.value;
  if (VZR_UNLIKELY(size < 0)) return status::bitstream;
  reader.skip(code.length + size);

  const i64 rest = static_cast<i64>(window << code.length);
  // Shifting in two steps avoids a shift by 64 when size is 0; bits is then 0, and the
  // differential comes out as 0 whatever bit follows.
  const int bits = static_cast<int>(static_cast<u64>(rest) >> 1 >> (63 - size));
  differential = rest < 0 ? bits : bits + 1 - (1 << size);
  if (VZR_UNLIKELY(size > 8) && !reader.read_flag()) differential = -1;  // the marker bit is missing
  return status::ok;
}

// 7.4.3.3: adds the neighbour's first row or column, rescaled to this block's quantiser. Returns the extent of that.
u32 add_ac_prediction(coef_block& block, const acdc_prediction& prediction, int quant) {
  // Levels are comparable only at the same quantiser, so a neighbour's level of 5 at quantiser 8
  // counts as 10 at quantiser 4. The sum goes back into the block as a level, still to be
  // dequantised.
  const block_edges& source = *prediction.source;
  const i16* const levels = prediction.from_above ? source.row : source.column;
  const int step = prediction.from_above ? coef_index(0, 1) : coef_index(1, 0);
  u32 extent = 0;
  for (int i = 0; i < 7; ++i) {
    // Skipping zeros also keeps them out of the extent, so an empty neighbour leaves a DC-only
    // block as cheap as it was.
    if (levels[i] == 0) continue;
    const int index = (i + 1) * step;
    const int predicted = source.quant == quant ? levels[i] : divide_rounded(levels[i] * source.quant, quant);
    block[index] = static_cast<i16>(saturate_coefficient(block[index] + predicted));
    extent |= index;
  }
  return extent;
}

VZR_INLINE void keep_ac_levels(block_edges& edges, const coef_block& block) {
  VZR_UNROLL
  for (int i = 0; i < 7; ++i) edges.row[i] = block[coef_index(0, i + 1)];
  // The coefficients of a column are adjacent in memory, so they can be copied at once; those of a
  // row have to be gathered.
  std::memcpy(edges.column, block.at + coef_index(1, 0), sizeof edges.column);
}

// The scan follows the prediction direction only when AC prediction is on. Both parser and
// add_ac_prediction must use the same prediction, or levels land in the wrong places.
const h263::scan_order& intra_scan(bool ac_pred, const acdc_prediction& prediction) {
  return !ac_pred ? h263::tbl_scan_zig : prediction.from_above ? h263::tbl_scan_hor : h263::tbl_scan_ver;
}

}  // namespace

status parse_dc_differentials(bit_reader& reader, dc_differentials& dc) {
  for (int b = 0; b < 6; ++b) {
    int differential;
    VZR_TRY(parse_dc_differential(reader, b, differential));
    dc[b] = static_cast<i16>(differential);
  }
  return status::ok;
}

// The layer is held by reference, so the headers must outlive the decoder. B-VOPs use the ordinary
// codes even in a layer with reversible ones.
residual_decoder::residual_decoder(const stream_headers& headers) : layer_(headers.layer) {
  const bool reversible = layer_.tools.reversible_vlc && headers.vop.type != vop_type::bidirectional;
  intra_syntax_ = reversible ? &reversible_intra_syntax : &intra_syntax;
  inter_syntax_ = reversible                 ? &reversible_inter_syntax
                  : headers.vop.short_header ? &short_header_syntax
                                             : &inter_syntax;
  if (layer_.tools.mpeg_quant) {
    // Intra weights are put in coefficient order because dequantisation there runs over the
    // finished block. The inter matrix stays in scan order, as parse_mpeg_block looks it up by
    // scan position.
    for (usize i = 0; i < 64; ++i) intra_weights_[h263::tbl_scan_zig[i]] = layer_.intra_matrix[i];
  }
}

// ---- Blocks that are dequantised as they are parsed ----

VZR_INLINE status residual_decoder::parse_h263_block(bit_reader& reader, int first_position, int quant, u32& extent) {
  // Ordinary codes find their dequantised value in a table by biased level; escaped levels are
  // computed instead.
  const h263::level_values& values = h263::values_by_quant<false>[quant];
  const auto place = [&](isize position, i16 value) {
    const u32 index = h263::tbl_scan_zig[position];
    block_[index] = value;
    extent |= index;
  };
  return parse_block(
      reader, *inter_syntax_, first_position,
      [&](isize position, u8 biased_level) { place(position, values[biased_level]); },
      [&](isize position, int level) { place(position, h263::dequantise<false>(level, quant)); });
}

VZR_INLINE status residual_decoder::parse_mpeg_block(bit_reader& reader, int quant, u32& extent) {
  int sum = 0;
  VZR_TRY(parse_block(reader, *inter_syntax_, 0, [&](isize position, int level) {
    const u32 index = h263::tbl_scan_zig[position];
    // Moves the level half a step away from zero, in doubled units: 1 becomes 3, -2 becomes -5.
    // With weight 16 and quantiser 4, level 1 gives 3 * 16 * 4 / 16 = 12.
    const int odd_level = 2 * level + (level > 0) - (level < 0);
    sum += block_[index] =
        static_cast<i16>(saturate_coefficient(odd_level * layer_.inter_matrix[position] * quant / 16));
    extent |= index;
  }));
  // The sum of the coefficients has to be odd. If it is 12, flipping the lowest bit of the last
  // coefficient makes it 13 or 11, and that coefficient may now be nonzero, so the whole block
  // must be transformed.
  if (sum % 2 == 0) {  // mismatch control
    block_[coef_index(7, 7)] ^= 1;
    extent = h263::extent_full;
  }
  return status::ok;
}

status residual_decoder::add_inter(bit_reader& reader, const mb_samples& dst, u32 cbp, int quant) {
  // Takes the highest set bit first, which is block order: 100001 gives block 0, then block 5.
  // Bits above the sixth would make b negative. The parsers write only coded positions, so block_
  // must be all zero when a block begins.
  while (cbp != 0) {
    const int bit = floor_log2(cbp), b = 5 - bit;
    cbp ^= 1u << bit;
    u32 extent = h263::extent_dc;
    VZR_TRY(layer_.tools.mpeg_quant ? parse_mpeg_block(reader, quant, extent)
                                    : parse_h263_block(reader, 0, quant, extent));
    h263::idct_add(dst.block(b), dst.block_stride(b), block_, extent);
  }
  return status::ok;
}

status residual_decoder::put_short_header_intra(bit_reader& reader, const mb_samples& dst, mb_texture texture) {
  for (int b = 0; b < 6; ++b) {
    const u32 intradc = reader.read(8);
    // The code 255 stands for 128, giving 1024; other codes are multiplied by 8 directly.
    // Run-level parsing then starts at position 1 to leave this DC in place.
    block_[0] = static_cast<i16>(8 * (intradc == 255 ? 128 : intradc));
    u32 extent = h263::extent_dc;
    if (is_coded(texture.cbp, b)) VZR_TRY(parse_h263_block(reader, 1, texture.quant, extent));
    h263::idct_put(dst.block(b), dst.block_stride(b), block_, extent);
  }
  return status::ok;
}

// ---- Intra blocks with DC and AC prediction ----

status residual_decoder::put_intra(bit_reader& reader, const mb_samples& dst, mb_texture texture,
                                   acdc_macroblock& predictors, const dc_differentials* dc) {
  for (int b = 0; b < 6; ++b) {
    const acdc_prediction prediction = predictors.predict(b);
    // Without dc_vlc the DC level is the first run-level code, so parsing below starts at position
    // 0 instead of 1.
    if (texture.dc_vlc) {
      int differential = dc ? (*dc)[b] : 0;
      if (!dc) VZR_TRY(parse_dc_differential(reader, b, differential));
      block_[0] = static_cast<i16>(differential);
    }

    u32 extent = h263::extent_dc;
    if (is_coded(texture.cbp, b)) {
      const h263::scan_order& scan = intra_scan(texture.ac_pred, prediction);
      VZR_TRY(parse_block(reader, *intra_syntax_, texture.dc_vlc, [&](isize position, int level) {
        const u32 index = scan[position];
        block_[index] = static_cast<i16>(level);
        extent |= index;
      }));
    }
    if (texture.ac_pred) extent |= add_ac_prediction(block_, prediction, texture.quant);
    // The kept levels include the prediction but are not yet dequantised, since later blocks
    // rescale them by quantiser. Moving this below the dequantisation would hand them coefficients
    // instead.
    keep_ac_levels(predictors.edges(b), block_);

    // Intra blocks get no mismatch control: the encoders in use leave it out too.
    const int dc_coefficient = predictors.reconstruct_dc(b, prediction.dc_level + block_[0]);
    if (extent != h263::extent_dc) {
      layer_.tools.mpeg_quant ? dequantise_intra_mpeg(block_, extent, texture.quant, intra_weights_)
                              : dequantise_intra_h263(block_, extent, texture.quant);
    }
    // The DC has its own reconstruction, so its final value goes in after the dequantiser has run
    // over the block.
    block_[0] = static_cast<i16>(dc_coefficient);
    h263::idct_put(dst.block(b), dst.block_stride(b), block_, extent);
  }
  return status::ok;
}

}  // namespace vzr::mpeg4
