// Motion compensation (SMPTE 421M 8.3.6.5 and 8.4.5).
#pragma once

#include "vc1/decoder/canvas.h"

namespace vzr::vc1 {

// Writes the prediction of the inter blocks into the current frame.
void predict_mbs(const canvas& frames, mb_span span);

}  // namespace vzr::vc1
