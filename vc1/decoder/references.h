// The frame buffers, their roles, and the rule of display order.
#pragma once

#include "vc1/decoder/recon.h"

namespace vzr::vc1 {

// A frame as it was decoded, and what showing it takes: range expansion or range mapping.
struct shown_frame {
  const frmbuf* frame = nullptr;
  frame_map map;
};

// Three frames take turns. An anchor needs nothing of the older anchor, so a frame is free to take its converted
// reference, which the B pictures that follow predict from too. The original is never changed.
class references {
 public:
  status allocate(int mb_cols, int mb_rows);

  // Chooses the frames of the next picture, which must not be a skipped one.
  void prepare(const picture& next, reconstruction& job);

  // Ends that picture, or a skipped one. Returns the frame whose turn it is, if there is one.
  shown_frame end_frm(const picture_header& header);

  // No frame after a flush; the cleared one before the first anchor.
  shown_frame held_anchor() const;
  void flush();

  // Returns the frame itself or a mapped copy, which the next copy replaces.
  const frmbuf& present(const shown_frame& shown, bool force_copy = false) const;

 private:
  enum class holding { cleared_frame, nothing, first_anchor, later_anchor };

  const frmbuf* other_than(const frmbuf* a, const frmbuf* b = nullptr);

  frmbuf frames_[3];
  int frames_used_ = 0;
  frmbuf output_;
  const frmbuf* current_ = nullptr;
  const frmbuf* forward_ = nullptr;  // of the picture being reconstructed
  const frmbuf* older_ = nullptr;
  shown_frame newest_;
  bool newest_is_reduced_ = false;
  holding holding_ = holding::cleared_frame;
};

}  // namespace vzr::vc1
