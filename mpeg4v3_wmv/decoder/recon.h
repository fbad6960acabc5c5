// From parsed macroblocks to finished samples. One thread and the wave take the same two steps, run by run.
#pragma once

#include "common/frmbuf.h"
#include "mpeg4v3_wmv/decoder/headers.h"
#include "mpeg4v3_wmv/decoder/records.h"

namespace vzr::wmv {

struct reconstruction {
  picture_header header;
  const frmbuf* target = nullptr;
  const frmbuf* reference = nullptr;

  int mb_cols() const { return target->y.width / mb_size; }

  // At quantiser 1 the filter changes nothing. Without it, rows do not depend on each other.
  bool filters() const { return header.loop_filter && header.quantiser > 1; }

  // Predicts and transforms straight into the target. Returns the block after the run's last.
  coef_block* reconstruct(mb_run run, const macroblock* records, coef_block* blocks) const;

  // Filters and pads what becomes final with this run. With the filter, the row above must have passed these columns.
  void finish(mb_run run) const;

  // The same for the wave, which gives each row to its own thread. With the filter it takes the vertical edges of the
  // run's upper half here, while its samples are at hand, and leaves the lower half for the row below. The result is
  // the same: the edge below a row reads its last four lines and changes one.
  void finish_on_wave(mb_run run) const;
};

}  // namespace vzr::wmv
