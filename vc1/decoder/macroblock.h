// The macroblock layer (SMPTE 421M 7.1.3).
#pragma once

#include "vc1/decoder/slice.h"

namespace vzr::vc1 {

// Parses the target's next macroblocks up to the end of their row. A damaged one does not count as parsed.
status vld_mb_row(slice& s);

}  // namespace vzr::vc1
