// One frame, from its header to the filtered and padded picture.
#pragma once

#include "vp8/decoder/buffers.h"
#include "vp8/decoder/threads.h"

namespace vzr::vp8 {

// Rows of mode records that `threads` threads need: one each, and the one above the topmost of theirs.
constexpr int mode_rows_for(int threads) { return threads + 1; }

// Decodes into the new frame of `buffers`. Nothing can fail: a partition that ends early supplies zeros.
void decode_picture(const frame_header& header, partitions& data, sized_buffers& buffers, row_threads& threads);

}  // namespace vzr::vp8
