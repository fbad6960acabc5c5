// WMV8's edge filters. A pointer names the first sample below a horizontal edge, or right of a vertical one.
#pragma once

#include "common/base.h"

namespace vzr::wmv {

// The loop filter reads four samples on either side of an edge and changes one.

// One edge along `mbs` macroblocks.
void df_hor_luma(u8* samples, isize stride, int mbs, int quantiser);
void df_hor_chroma(u8* u, u8* v, isize stride, int mbs, int quantiser);

// `edges` edges, 8 samples apart, over the 8 rows from `upper` and the 8 rows from `lower`.
void df_ver(u8* upper, u8* lower, isize stride, int edges, int quantiser);

// The X8 filter takes one block's edge. It reads five samples on either side and changes up to two.
void x8_df_hor(u8* block, isize stride, int quantiser);
void x8_df_ver(u8* block, isize stride, int quantiser);

}  // namespace vzr::wmv
