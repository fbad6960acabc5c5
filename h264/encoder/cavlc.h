// Writes the macroblock layer (7.3.5).
#pragma once

#include "h264/encoder/macroblock.h"
#include "h264/encoder/nal_writer.h"

namespace vzr::h264::encoder {

// From mb_type to coded_block_pattern, of a macroblock that is not skipped.
void write_mb_header(nal_writer& out, const mb_state& mb, bool p_slice);

// The rest. Enters the blocks' counts in mb.info, where they must be 0 before.
void write_mb_residual(nal_writer& out, const mb_state& mb);

}  // namespace vzr::h264::encoder
