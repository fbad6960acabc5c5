// The blocks of a macroblock, from their codes to samples in the picture (ISO/IEC 14496-2 7.4).
#pragma once

#include "h263/predict.h"
#include "mpeg4/acdc.h"
#include "mpeg4/codes.h"
#include "mpeg4/decoder/headers.h"

namespace vzr::mpeg4 {

// What the macroblock layer says about the blocks.
struct mb_texture {
  u8 cbp = 0;  // bit 5: block 0 has run-level codes ... bit 0: block 5 has
  u8 quant = 0;
  bool ac_pred = false;
  bool dc_vlc = false;  // an intra DC has its own code, and is not the first run-level code
};

using dc_differentials = std::array<i16, 6>;

// The six dct_dc_size codes and differentials that data partitioning sends ahead.
status parse_dc_differentials(bit_reader& reader, dc_differentials& dc);

struct tcoef_syntax;

// After a failure the macroblock is partly written, and the decoder is of no further use.
class residual_decoder {
 public:
  explicit residual_decoder(const stream_headers& headers);

  // Adds the coded blocks to the prediction that stands in the picture.
  status add_inter(bit_reader& reader, const h263::mb_samples& dst, u32 cbp, int quant);

  // `dc` is null when the differentials stand with their blocks.
  status put_intra(bit_reader& reader, const h263::mb_samples& dst, mb_texture texture, acdc_macroblock& predictors,
                   const dc_differentials* dc);

  status put_short_header_intra(bit_reader& reader, const h263::mb_samples& dst, mb_texture texture);

 private:
  status parse_h263_block(bit_reader& reader, int first_position, int quant, u32& extent);
  status parse_mpeg_block(bit_reader& reader, int quant, u32& extent);

  h263::coef_block block_;
  h263::coef_block intra_weights_;
  const vol_params& layer_;
  const tcoef_syntax* intra_syntax_;
  const tcoef_syntax* inter_syntax_;
};

}  // namespace vzr::mpeg4
