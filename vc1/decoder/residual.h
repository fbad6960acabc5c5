// The block layer, with the DC and AC prediction of intra blocks (SMPTE 421M 7.1.4, 8.1.3 and 8.3.6).
#pragma once

#include "vc1/decoder/slice.h"

namespace vzr::vc1 {

// Reads the intra blocks of `mb` and the inter blocks of `pattern`, and appends their coefficients: inter ones
// dequantised, intra ones as levels but for the DC. `transform` holds for the first coded inter block.
status vld_coef_mb(slice& s, macroblock& mb, nibbles pattern, bool ac_pred, transform_symbol transform);

}  // namespace vzr::vc1
