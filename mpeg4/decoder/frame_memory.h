// All that the decoder allocates for a picture size.
#pragma once

#include "common/frmbuf.h"
#include "h263/codes.h"
#include "mpeg4/decoder/residual.h"
#include "mpeg4/motion.h"

namespace vzr::mpeg4 {

// A macroblock of a data-partitioned packet, between its first partition and its texture.
struct pending_mb {
  bool coded;
  h263::mb_type type;
  mb_texture texture;
  dc_differentials dc;
};

struct frame_memory {
  int mb_cols = 0;
  int mb_rows = 0;
  bool low_delay = false;

  // P-VOPs predict from `latest`, B-VOPs from both references. A low-delay stream has no `older`.
  frmbuf current, latest, older;

  // Of the last I- or P-VOP, whose macroblocks the B-VOPs before it in time refer to.
  h263::motion_field vectors;
  buffer<bool> not_coded;

  buffer<bool> decoded;  // of the VOP in `current`
  acdc_store acdc;
  buffer<pending_mb> pending;  // empty until a layer is data-partitioned

  int macroblocks() const { return mb_cols * mb_rows; }
  bool empty() const { return mb_cols == 0; }

  bool suits(const vol_params& layer) const {
    return mb_cols == mb_count(layer.width) && mb_rows == mb_count(layer.height) && low_delay == layer.low_delay;
  }

  // Starts anew, with black frames. A failure leaves the memory empty.
  status allocate(const vol_params& layer);

  // For a layer that suits the memory, but may have other tools. A failure leaves the memory empty.
  status provide_for(const layer_tools& tools);

  // Makes the I- or P-VOP in `current` the latest reference.
  void rotate();
};

}  // namespace vzr::mpeg4
