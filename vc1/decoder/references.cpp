/*
 * Assigns three frame buffers to the roles of current picture, forward reference and newest
 * anchor, and decides what is shown when. prepare() picks the frames and any conversion before
 * reconstruction, and end_frm() then moves the roles on. An anchor is held until the next one
 * ends, while a B picture is due at once.
 */
#include "vc1/decoder/references.h"

namespace vzr::vc1 {
namespace {

frame_map display_map(const picture_header& header, bool reduced) {
  return reduced ? range_expansion : header.tools.range_map;
}

}  // namespace

status references::allocate(int mb_cols, int mb_rows) {
  for (frmbuf* frame : {&frames_[0], &frames_[1], &frames_[2], &output_}) {
    VZR_TRY(frame->allocate_uncleared(mb_size * mb_cols, mb_size * mb_rows));
  }
  older_ = newest_.frame = other_than(nullptr);
  return status::ok;
}

// A frame is cleared when it is first taken: many streams need only two.
const frmbuf* references::other_than(const frmbuf* a, const frmbuf* b) {
  // At most two frames are excluded, so one of the three is always found. Those excluded were
  // taken before, so the search goes no further than the first unused frame.
  frmbuf* frame = frames_;
  while (frame == a || frame == b) ++frame;
  if (frame == frames_ + frames_used_) frames_[frames_used_++].fill(black);
  return frame;
}

void references::prepare(const picture& next, reconstruction& job) {
  const picture_header& header = next.header;
  forward_ = header.is_anchor() ? newest_.frame : older_;
  current_ = other_than(newest_.frame, forward_);

  reference_conversion conversion;
  if (header.is_anchor()) {
    if (header.range_reduced != newest_is_reduced_)
      conversion.range = header.range_reduced ? range_reduction : range_expansion;
    conversion.intensity = header.intensity;
    if (!conversion.range.is_identity() || !conversion.intensity.is_identity()) {
      conversion.original = newest_.frame;
      // The third frame takes the converted copy. This may overwrite the older anchor, which is no
      // longer needed.
      forward_ = other_than(newest_.frame, current_);
    }
  }
  job.set_picture({&next, current_, forward_, newest_.frame}, conversion);
}

shown_frame references::end_frm(const picture_header& header) {
  if (!header.is_anchor()) {
    // A B picture before the first delivered anchor may predict from a picture that the decoder never saw.
    if (holding_ != holding::later_anchor) return {};
    return {current_, display_map(header, header.range_reduced)};
  }

  const bool is_first = holding_ < holding::first_anchor;
  const shown_frame due = is_first ? shown_frame{} : newest_;
  holding_ = is_first ? holding::first_anchor : holding::later_anchor;
  if (header.type == picture_type::skipped) {
    // A skipped picture repeats the newest anchor: both roles now name one frame, which will be
    // due again.
    older_ = newest_.frame;
  } else {
    older_ = forward_;
    newest_.frame = current_;
    newest_is_reduced_ = header.range_reduced;
  }
  // After a skipped picture the flag is still that of the frame's own picture, which decides
  // whether it needs expansion.
  newest_.map = display_map(header, newest_is_reduced_);
  return due;
}

shown_frame references::held_anchor() const { return holding_ == holding::nothing ? shown_frame{} : newest_; }

// The frames and their roles stay, so later pictures still have something to predict from.
void references::flush() { holding_ = holding::nothing; }

const frmbuf& references::present(const shown_frame& shown, bool force_copy) const {
  if (shown.map.is_identity() && !force_copy) return *shown.frame;
  map_frame(output_, *shown.frame, shown.map);
  return output_;
}

}  // namespace vzr::vc1
