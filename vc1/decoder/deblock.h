// Which edges the loop filter takes (SMPTE 421M 8.6).
//
// A macroblock owns the lower and the right boundary of each of its blocks, and the inner edges of their transforms. A
// boundary goes before the inner edges beside it, and a horizontal edge before the vertical ones that cross it.
#pragma once

#include "vc1/decoder/canvas.h"

namespace vzr::vc1 {

// Needs the same macroblocks of the row below reconstructed, and those of the row above filtered.
void filter_horizontal_edges(const canvas& frames, mb_span span);

// Needs the horizontal edges filtered up to one macroblock further right.
void filter_vertical_edges(const canvas& frames, mb_span span);

}  // namespace vzr::vc1
