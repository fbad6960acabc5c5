// The macroblock and block layers (ISO/IEC 14496-2 6.2.6, 6.2.7).
#pragma once

#include "h263/encoder/core/syntax.h"
#include "mpeg4/acdc.h"
#include "mpeg4/motion.h"

namespace vzr::mpeg4::encoder {

namespace core = h263::core;

// The range of the third escape's level.
inline constexpr int max_level = 2047;

// A macroblock's record in a motion_field, and which neighbours lie in its video packet.
struct vector_site {
  const mb_vectors* vectors;
  isize stride;
  mb_neighbours neighbours;

  motion_vector predict(int block) const { return predict_vector(vectors, stride, block, neighbours); }
};

// What depends on where the video packet begins, and so changes when a macroblock moves on to the next one.
struct mb_predictions {
  vector_site site;
  int dc_differences[6];  // of an intra macroblock

  void predict_dc(acdc_macroblock blocks, const core::coded_macroblock& mb);
};

// The three parts of a data-partitioned packet.
struct partitions {
  // The most that one macroblock adds.
  static constexpr usize second_bytes_per_mb = 16;
  static constexpr usize texture_bytes_per_mb = 6 * 64 * 30 / 8;

  bit_writer first, second, texture;

  usize position() const { return first.position() + second.position() + texture.position(); }
};

void put_macroblock(bit_writer& out, bool intra_vop, const core::coded_macroblock& mb, const mb_predictions& predicted);
void put_macroblock(partitions& out, bool intra_vop, const core::coded_macroblock& mb, const mb_predictions& predicted);

}  // namespace vzr::mpeg4::encoder
