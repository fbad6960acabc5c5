// Picture, GOB and slice headers (H.263 5.1, 5.2, K.2).
#pragma once

#include "common/bit_writer.h"
#include "h263/syntax.h"

namespace vzr::h263::encoder {

// The limits of a custom picture format.
inline constexpr int max_width = 2048;
inline constexpr int max_height = 1152;

// What create fixes for the whole stream.
struct stream_format {
  picture_size size;
  bool annex_j = false;  // the deblocking filter, and with it four vectors and vectors that leave the picture
  int gob_interval = 0;  // macroblock rows between GOB headers, a whole number of GOBs; 0 for none
  u64 slice_bits = 0;    // at which a slice is full; 0 for no slices

  int rows_per_gob() const { return size.height <= 400 ? 1 : size.height <= 800 ? 2 : 4; }
};

struct picture_header {
  bool intra;
  int quant;
  u8 temporal_reference;
};

// With slices, this includes the short header of the first.
void put_picture_header(bit_writer& out, const stream_format& format, const picture_header& picture);

void put_gob_header(bit_writer& out, const stream_format& format, const picture_header& picture, int mb_y);
void put_slice_header(bit_writer& out, const stream_format& format, const picture_header& picture, int first_mb);

}  // namespace vzr::h263::encoder
