// The scans, as indexes into a coef_block.
#pragma once

#include "h263/tables.h"
#include "mpeg4v3_wmv/codes/scans.h"
#include "mpeg4v3_wmv/decoder/records.h"

namespace vzr::wmv {

// A raster scan, moved down and to the right.
template <usize Count>
constexpr std::array<u8, Count> block_scan(const u8 (&raster)[Count], int rows_down = 0, int columns_right = 0) {
  std::array<u8, Count> indexes{};
  for (usize i = 0; i < Count; ++i) indexes[i] = coef_index(raster[i] / 8 + rows_down, raster[i] % 8 + columns_right);
  return indexes;
}

struct scan_set {
  h263::scan_order inter;
  h263::scan_order intra;       // without AC prediction
  h263::scan_order vertical;    // predicted from the left
  h263::scan_order horizontal;  // predicted from above
};

inline constexpr scan_set mpeg4v3_scans{h263::tbl_scan_zig, h263::tbl_scan_zig, h263::tbl_scan_ver, h263::tbl_scan_hor};
inline constexpr scan_set wmv_scans{block_scan(inter_8x8_scan), block_scan(intra_normal_scan),
                                    block_scan(intra_vertical_scan), block_scan(intra_horizontal_scan)};

// The first and the second half of a block.
inline constexpr std::array<u8, 32> scans_8x4[2] = {block_scan(inter_8x4_scan), block_scan(inter_8x4_scan, 4, 0)};
inline constexpr std::array<u8, 32> scans_4x8[2] = {block_scan(inter_4x8_scan), block_scan(inter_4x8_scan, 0, 4)};

}  // namespace vzr::wmv
