// The scans, and the tables that a quantiser indexes.
#pragma once

#include <array>

#include "h263/kernels/idct.h"

namespace vzr::h263 {

// For each scan position, the coefficient's index in a coef_block.
using scan_order = std::array<u8, 64>;

// From places written as 8 * row + column.
constexpr scan_order make_scan(scan_order raster) {
  for (u8& place : raster) place = coef_index(place / 8, place % 8);
  return raster;
}

inline constexpr int max_quant = 31;

// clang-format off

// H.263 Figure 14.
inline constexpr scan_order tbl_scan_zig = make_scan({
     0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,  6,  7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
});

// Figure I.2: the alternate horizontal scan, which goes with prediction from above, and the alternate vertical one.
inline constexpr scan_order tbl_scan_hor = make_scan({
     0,  1,  2,  3,  8,  9, 16, 17, 10, 11,  4,  5,  6,  7, 15, 14,
    13, 12, 19, 18, 24, 25, 32, 33, 26, 27, 20, 21, 22, 23, 28, 29,
    30, 31, 34, 35, 40, 41, 48, 49, 42, 43, 36, 37, 38, 39, 44, 45,
    46, 47, 50, 51, 56, 57, 58, 59, 52, 53, 54, 55, 60, 61, 62, 63,
});
inline constexpr scan_order tbl_scan_ver = make_scan({
     0,  8, 16, 24,  1,  9,  2, 10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18,  3, 11,  4, 12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28,  5, 13,  6, 14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30,  7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
});

// Table 13: the change of quantiser by DQUANT.
inline constexpr i8 tbl_dquant[4] = {-1, -2, 1, 2};

// Table T.1: the change by the DQUANT codes 10 and 11 of modified quantisation.
inline constexpr i8 tbl_mq_dquant[2][max_quant + 1] = {
  {
     0,  2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3,
  }, {
     0,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,
     2,  2,  2,  2,  2,  3,  3,  3,  3,  3,  3,  3,  3,  2,  1, -5,
  },
};

// Table T.2: the chroma quantiser of modified quantisation.
inline constexpr u8 tbl_mq_qp_chroma[max_quant + 1] = {
     0,  1,  2,  3,  4,  5,  6,  6,  7,  8,  9,  9, 10, 10, 11, 11,
    12, 12, 12, 13, 13, 13, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15,
};

// Table J.2: the strength of the deblocking filter.
inline constexpr u8 tbl_df_st[max_quant + 1] = {
     0,  1,  1,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,  7,
     7,  8,  8,  8,  9,  9,  9, 10, 10, 10, 11, 11, 11, 12, 12, 12,
};

// clang-format on

}  // namespace vzr::h263
