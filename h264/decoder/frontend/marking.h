// Decoded reference picture marking (8.2.5). The buffer never holds more references than its limits allow.
#pragma once

#include "h264/decoder/frontend/dpb.h"

namespace vzr::h264 {

// Numbers short-term references as seen from one picture (8.2.4.1).
struct pic_numbering {
  int frame_num;
  int max_frame_num;

  int pic_num(const k264d_dpb_pic& reference_picture) const {
    return reference_picture.frame_num - (reference_picture.frame_num > frame_num ? max_frame_num : 0);
  }
};

// Null when there is none. Where a damaged stream has two short-term references of one number, the later one, and the
// sliding window takes the earlier one first: decisions follow the order of decoding, never the places in the buffer,
// which differ with threads.
k264d_dpb_pic* find_short_term(k264d_dpb& dpb, pic_numbering numbering, int pic_num);
k264d_dpb_pic* find_long_term(k264d_dpb& dpb, int long_term_frame_idx);

// Unmarks the long-term references from that index on.
void forget_long_term_from(k264d_dpb& dpb, int long_term_frame_idx);

// Makes `current` a reference picture. True when the operations made all earlier ones unused (operation 5).
bool mark_reference(k264d_dpb& dpb, k264d_dpb_pic& current, const ref_pic_marking& commands, int max_frame_num);

// Adds a short-term reference without samples (8.2.5.2).
void infer_frame(k264d_dpb& dpb, pic_numbering numbering, i32 poc);

}  // namespace vzr::h264
