// The first pass over a P-VOP: motion search, and the choice of each macroblock's mode.
#pragma once

#include "h263/encoder/core/analysis.h"

namespace vzr::mpeg4::encoder {

namespace core = h263::core;

// Fills `decisions`, and adds the macroblocks' costs to `model`.
void analyse_inter_picture(core::mb_decisions& decisions, core::rate_model& model, const core::source_picture& source,
                           const frmbuf& reference, int quant, int rounding);

}  // namespace vzr::mpeg4::encoder
