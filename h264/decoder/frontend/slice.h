#pragma once

#include "h264/decoder/context.h"

namespace vzr::h264 {

struct slice_result {
  status of_slice = status::ok;
  status of_held_picture = status::ok;  // with threads, of the picture that this slice pushed out of the pipeline
};

// Decodes one slice, and finishes the picture that it completes.
slice_result decode_slice(k264d_ctx& ctx, bit_reader bits);

}  // namespace vzr::h264
