// The first pass over a picture: motion search, and the choice of each macroblock's mode.
#pragma once

#include "h263/encoder/core/analysis.h"

namespace vzr::h263::encoder {

// Fills `decisions`, and adds the macroblocks' costs to `model`.
void analyse_inter_picture(core::mb_decisions& decisions, core::rate_model& model, const core::source_picture& source,
                           const frmbuf& reference, int quant, bool annex_j);

}  // namespace vzr::h263::encoder
