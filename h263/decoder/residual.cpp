/*
 * Reads the coefficients of a macroblock's six blocks and stores them dequantised, ready for the
 * transforms. The entry points differ in scan, code table and treatment of DC, but all end in
 * read_coefficients, which drives read_run_levels with callbacks for escapes, table levels and
 * escaped levels. Only nonzero positions are written, so the blocks must be zero on entry.
 */
#include "h263/decoder/residual.h"

namespace vzr::h263 {
namespace {

constexpr int longest_token = 13;

VZR_INLINE escaped_coef read_escape(bit_reader& reader, const picture_header& picture) {
  bit_window bits(reader);
  // Sorenson escapes begin with an extra flag that chooses between 11 and 7 level bits.
  const int level_bits = !picture.sorenson ? 8 : bits.read_flag() ? 11 : 7;
  escaped_coef coef;
  coef.last = bits.read_flag();
  coef.run = bits.read(6);
  coef.level = sign_extend(bits.read(level_bits), level_bits);
  // With modified quantisation, -128 announces a longer level, sent with its five low bits first:
  // low bits 3 and high bits 2 give 2 * 32 + 3 = 67.
  if (coef.level == -128 && picture.options.modified_quant) {
    const u32 low = bits.read(5);  // T.4
    coef.level = sign_extend(bits.read(6) << 5 | low, 11);
  }
  return coef;
}

// Reads TCOEF codes from scan position `first` on, and returns the block's extent or -1.
template <bool Advanced>
VZR_INLINE int read_coefficients(bit_reader& reader, coef_block& block, isize first, const scan_order& scan, int quant,
                                 const picture_header& picture) {
  const token_view vlc = Advanced ? token_view(token_vlc<tcoef_advanced_intra_codes>) : token_vlc<tcoef_codes>;
  const level_values& values = values_by_quant<Advanced>[quant];
  int extent = 0;
  const auto place = [&](isize position, i16 value) {
    const u8 index = scan[position];
    block[index] = value;
    // An OR rather than a maximum, so it covers the row bits and the column bits of every index: 1
    // and 8 give 9.
    extent |= index;
  };
  const bool sound = read_run_levels<longest_token>(
      reader, vlc, first, [&] { return read_escape(reader, picture); },
      [&](isize position, u8 biased_level) { place(position, values[biased_level]); },
      [&](isize position, int level) { place(position, dequantise<Advanced>(level, quant)); });
  return sound ? extent : -1;
}

VZR_INLINE int block_quant(int block, int quant, const picture_header& picture) {
  return block >= 4 && picture.options.modified_quant ? tbl_mq_qp_chroma[quant] : quant;
}

template <bool Advanced>
VZR_INLINE bool read_all_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                const picture_header& picture, const scan_order& scan) {
  for (int b = 0; b < 6; ++b) {
    coef_block& block = residual.blocks[b];
    if constexpr (!Advanced) {
      const int intradc = reader.read(8);
      // The code 255 stands for 128, so it yields 1024, while 16 yields 128.
      block[0] = 8 * (intradc == 255 ? 128 : intradc);
    }
    int extent = extent_dc;
    if (is_coded(cbp, b)) {
      // With advanced intra the DC is among the coded coefficients, so reading starts at position
      // 0 instead of 1.
      extent =
          read_coefficients<Advanced>(reader, block, Advanced ? 0 : 1, scan, block_quant(b, quant, picture), picture);
      if (extent < 0) return false;
    }
    residual.extents[b] = extent;
  }
  return true;
}

}  // namespace

bool read_inter_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant, const picture_header& picture) {
  // Moves the six pattern bits to the top of the word, so that the count of leading zeros is the
  // block number. A pattern of 0b100001 visits blocks 0 and 5.
  for (u32 pending = cbp << 26; pending;) {
    const int b = std::countl_zero(pending);
    pending ^= 1u << 31 >> b;
    const int extent =
        read_coefficients<false>(reader, residual.blocks[b], 0, tbl_scan_zig, block_quant(b, quant, picture), picture);
    if (extent < 0) return false;
    residual.extents[b] = extent;
  }
  return true;
}

bool read_intra_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant, const picture_header& picture) {
  return read_all_blocks<false>(reader, residual, cbp, quant, picture, tbl_scan_zig);
}

bool read_advanced_intra_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                const picture_header& picture, intra_mode mode) {
  const scan_order& scan = mode == intra_mode::dc           ? tbl_scan_zig
                           : mode == intra_mode::from_above ? tbl_scan_hor
                                                            : tbl_scan_ver;
  return read_all_blocks<true>(reader, residual, cbp, quant, picture, scan);
}

}  // namespace vzr::h263
