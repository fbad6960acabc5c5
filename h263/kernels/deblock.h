// The edge filter of H.263 Annex J, on 16 samples at a time: a luma edge, or an edge of both chroma planes.
#pragma once

#include "common/base.h"

namespace vzr::h263 {

// Filters across a horizontal edge. `first` and `second` begin 8 samples each of the row below it.
void filt_hor(u8* first, u8* second, isize stride, int strength);

// Filters across a vertical edge. `first` and `second` begin 8 samples each of the column right of it.
void filt_ver(u8* first, u8* second, isize stride, int strength);

}  // namespace vzr::h263
