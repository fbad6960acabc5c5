// One frame, from its samples to its bits and the next reference.
#pragma once

#include "h263/encoder/context.h"

namespace vzr::h263::encoder {

// The arguments have been checked. A failure leaves the handle as it was.
status encode_frame(k263e_ctx& ctx, const core::source_picture& source, const k263e_ctrl& control, bit_writer out,
                    kcmn_enc_stat& stat);

// H.263 counts time in thirtieths of a second.
constexpr u8 temporal_step(u32 frame_rate) { return frame_rate == 0 ? 0 : 30 / frame_rate; }

}  // namespace vzr::h263::encoder
