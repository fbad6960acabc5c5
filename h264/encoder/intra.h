// Chooses intra modes and predicts from them. Inter neighbours count as missing.
#pragma once

#include "h264/encoder/residual.h"

namespace vzr::h264::encoder {

// The cheaper of Intra16x16 and Intra4x4; the answer is exact only when its cost is below `rival_cost`.
// Intra4x4 codes and reconstructs its blocks as it goes, so the macroblock's luma samples and levels are lost.
mode_choice analyze_intra(mb_state& mb, const quantiser& intra_quantiser, int qp, int rival_cost);

// Chooses the chroma mode, and predicts all that Intra4x4 has not.
void predict_intra(mb_state& mb, mb_class type);

}  // namespace vzr::h264::encoder
