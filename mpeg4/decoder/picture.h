// The macroblocks of a VOP, packet by packet.
#pragma once

#include "mpeg4/decoder/frame_memory.h"

namespace vzr::mpeg4 {

// Forgets the macroblocks of the previous VOP, as far as this one does not need them.
void start_vop(frame_memory& memory, vop_type type);

// Decodes into the current frame from `address` on, through all the packets that `reader` holds. Succeeds when it has
// reached the VOP's last macroblock; lost packets may have left some before it undecoded.
status decode_macroblocks(const bit_reader& reader, stream_headers& headers, frame_memory& memory, int address);

// True when the macroblocks [first, end) take no bits in a B-VOP.
bool skipped_in_b_vop(const frame_memory& memory, int first, int end);

// Fills the macroblocks that are not decoded from the latest reference.
void conceal_vop(const frame_memory& memory);

}  // namespace vzr::mpeg4
