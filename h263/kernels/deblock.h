// The edge filter of H.263 Annex J, on 16 samples at a time: a luma edge, or an edge of both chroma planes.
#pragma once

#include "common/base.h"

namespace vzr::h263 {

// Across a horizontal edge; the pointers are to the first sample below it.
void filt_hor_luma(u8* y, isize stride, int strength);
void filt_hor_chroma(u8* cb, u8* cr, isize stride, int strength);

// Across a vertical edge; the pointers are to the first sample right of it.
void filt_ver_chroma(u8* cb, u8* cr, isize stride, int strength);
VZR_INLINE void filt_ver_luma(u8* y, isize stride, int strength) {
  filt_ver_chroma(y, y + 8 * stride, stride, strength);
}

}  // namespace vzr::h263
