// WMV8's X8 pictures: intra pictures without a macroblock layer. Their blocks come in raster order over the whole
// width, each predicted from the samples around it, and the samples also decide how the block is coded.
#pragma once

#include "common/frmbuf.h"
#include "mpeg4v3_wmv/decoder/headers.h"

namespace vzr::wmv {

// What a luma block leaves for the blocks to its right and below it.
struct x8_context {
  enum class direction : u8 { none, vertical, horizontal };

  u8 events = 0;  // AC events
  direction predicted = direction::none;
};

class x8_decoder {
 public:
  status allocate(int mb_cols) { return contexts_.allocate(usize{4} * mb_cols); }

  // Decodes, filters and pads the whole picture.
  status decode(bit_reader& reader, const picture_header& header, const frmbuf& picture);

 private:
  buffer<x8_context> contexts_;  // an even and an odd row of blocks
};

}  // namespace vzr::wmv
