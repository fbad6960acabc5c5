/*
 * Allocates the frames and per-macroblock records for one picture size and passes the frames
 * between their roles as VOPs finish. Frames change place by swapping, so no picture is copied.
 */
#include "mpeg4/decoder/frame_memory.h"

namespace vzr::mpeg4 {
namespace {

status allocate_frame(frmbuf& frame, const frame_memory& memory) {
  return frame.allocate(mb_size * memory.mb_cols, mb_size * memory.mb_rows, frmbuf::default_border, black);
}

}  // namespace

status frame_memory::allocate(const vol_params& layer) {
  *this = {};
  // Built aside and moved in only when complete, so an early return leaves the memory empty.
  frame_memory fresh;
  fresh.mb_cols = mb_count(layer.width);
  fresh.mb_rows = mb_count(layer.height);
  fresh.low_delay = layer.low_delay;

  VZR_TRY(allocate_frame(fresh.current, fresh));
  VZR_TRY(allocate_frame(fresh.latest, fresh));
  if (!layer.low_delay) VZR_TRY(allocate_frame(fresh.older, fresh));
  VZR_TRY(fresh.vectors.allocate(fresh.mb_cols, fresh.mb_rows));
  VZR_TRY(fresh.not_coded.allocate(fresh.macroblocks()));
  VZR_TRY(fresh.decoded.allocate(fresh.macroblocks()));
  VZR_TRY(fresh.acdc.allocate(fresh.mb_cols));
  *this = std::move(fresh);
  return provide_for(layer.tools);
}

status frame_memory::provide_for(const layer_tools& tools) {
  if (!tools.data_partitioned || !pending.empty()) return status::ok;
  const status allocated = pending.allocate_uncleared(macroblocks());
  if (failed(allocated)) *this = {};
  return allocated;
}

void frame_memory::rotate() {
  current.expand();
  current.swap(latest);
  // The former older frame becomes the next one to be written. Without this swap, as in low delay,
  // the former latest is overwritten.
  if (!low_delay) current.swap(older);
}

}  // namespace vzr::mpeg4
