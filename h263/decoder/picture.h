// The picture under decoding: opened by its header, fed with the macroblocks of one unit after another, then closed.
#pragma once

#include "common/frmbuf.h"
#include "h263/decoder/advanced_intra.h"
#include "h263/motion.h"

namespace vzr::h263 {

// Everything whose size follows the picture's. It exists whole or not at all.
struct frame_memory {
  int mb_cols = 0;
  int mb_rows = 0;
  frmbuf cur, ref;
  motion_field vectors;
  buffer<u8> mb_quants;  // 0 for a macroblock that is not coded
  buffer<u8> mb_decoded;
  intra_predictor intra;

  int mbs() const { return mb_cols * mb_rows; }
  bool fits(picture_size size) const { return mb_cols == size.mb_cols() && mb_rows == size.mb_rows(); }
  status allocate(picture_size size);
};

struct picture_state {
  picture_header header;  // the last one that was accepted
  frame_memory memory;
  mb_residual residual;
  bool is_open = false;
  int mbs_left = 0;      // not yet decoded
  int address = 0;       // of the next macroblock
  int packet_start = 0;  // address at the last picture, GOB or slice header: nothing before it is a neighbour
  int quant = 0;

  // Every macroblock has come, or the last one has and no more can be expected.
  bool is_finished() const { return mbs_left == 0 || address == memory.mbs(); }

  // Answers status::new_sequence when it had to replace the frame memory.
  status open(const picture_header& accepted);

  void start_packet(int first_address, int first_quant);

  // Decodes macroblocks until the picture or the unit ends. A failure leaves the picture open.
  status decode_unit(bit_reader& reader);

  // Deblocks a whole picture or conceals the gaps in one, makes it the reference unless it is disposable, and returns
  // it.
  const frmbuf& close(bool conceal_gaps);
};

}  // namespace vzr::h263
