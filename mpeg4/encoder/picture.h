// One frame, from its samples to its VOP and the next reference.
#pragma once

#include "mpeg4/encoder/context.h"

namespace vzr::mpeg4::encoder {

// The arguments have been checked, and `state` is the handle's with the lasting changes of `control`. A failure leaves
// the handle as it was.
status encode_frame(kmp4ve_ctx& ctx, stream_state state, const core::source_picture& source, const kmp4ve_ctrl& control,
                    bit_writer out, kmp4ve_stat& stat);

}  // namespace vzr::mpeg4::encoder
