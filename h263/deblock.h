// The deblocking filter of H.263 Annex J over a whole picture, for the decoder and the encoder.
#pragma once

#include "common/frmbuf.h"

namespace vzr::h263 {

// `mb_quants` has the quantiser of each macroblock in raster order, and 0 for one that was not coded. GOB and slice
// boundaries are filtered like any other edge.
void deblock(const frmbuf& frame, const u8* mb_quants, bool modified_quant);

}  // namespace vzr::h263
