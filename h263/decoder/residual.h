// The block layer (H.263 5.4): coefficients are dequantised and placed as they are read.
#pragma once

#include "h263/decoder/headers.h"
#include "h263/run_level.h"

namespace vzr::h263 {

// The transforms leave the blocks zero for the next macroblock.
struct mb_residual {
  coef_block blocks[6];
  u8 extents[6];
};

// INTRA_MODE of Annex I.
enum class intra_mode : u8 { dc, from_above, from_left };

// Each reads the blocks of one macroblock. On a syntax error it returns false and leaves them partly written.
// Only the coded blocks of an inter macroblock get an extent.
[[nodiscard]] bool read_inter_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                     const picture_header& picture);
[[nodiscard]] bool read_intra_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                     const picture_header& picture);
[[nodiscard]] bool read_advanced_intra_blocks(bit_reader& reader, mb_residual& residual, u32 cbp, int quant,
                                              const picture_header& picture, intra_mode mode);

}  // namespace vzr::h263
