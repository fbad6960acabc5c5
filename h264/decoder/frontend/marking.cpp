/*
 * Decides which pictures in the buffer stay references. mark_reference() clears all marks for an
 * IDR picture, carries out the commands sent, lets the sliding window make room, and marks the
 * current picture last. infer_frame() runs the same window before it adds a frame for a gap.
 * Short-term pictures are looked up by pic_num, long-term ones by their index.
 */
#include "h264/decoder/frontend/marking.h"

namespace vzr::h264 {
namespace {

void unmark(k264d_dpb_pic* entry) {
  if (entry) entry->mark = marking::unused;
}

// 8.2.5.3. It also runs after the adaptive process, which in a damaged stream may have made no room.
void mem_manage_sliding_window(k264d_dpb& dpb, pic_numbering numbering) {
  // The order of the enumerators puts short-term pictures before long-term ones, so a long-term
  // one goes only when no short-term one is left. With max_frame_num 16 and a current frame_num of
  // 2, a frame_num of 15 counts as -1 and is older than 1.
  const auto age_order = [&](const k264d_dpb_pic& entry) {
    return std::tuple(entry.mark, entry.mark == marking::short_term ? numbering.pic_num(entry) : 0, entry.serial);
  };
  auto count = std::ranges::count_if(dpb.pictures, &k264d_dpb_pic::is_reference);
  // Stops one below the limit: with 4 allowed and 4 held, one goes and the picture about to be
  // marked fills the gap.
  for (; count >= dpb.limits.references; --count) {
    k264d_dpb_pic* oldest = nullptr;
    for (k264d_dpb_pic& entry : dpb.pictures) {
      if (entry.is_reference() && (!oldest || age_order(entry) < age_order(*oldest))) oldest = &entry;
    }
    unmark(oldest);
  }
}

struct marking_outcome {
  bool forgot_all = false;
  bool long_term = false;  // the current picture becomes one
  int long_term_frame_idx = 0;
};

// 8.2.5.4. An operation on a picture that is not there does nothing.
marking_outcome mem_manage_adaptive(k264d_dpb& dpb, pic_numbering numbering, const ref_pic_marking& commands) {
  using mmco = ref_pic_marking::mmco;
  marking_outcome outcome;
  for (const auto& [what, difference_minus1, long_term] : std::span(commands.operations, commands.count)) {
    // From frame_num 5, a difference_minus1 of 0 names picture 4.
    const int pic_num = numbering.frame_num - (difference_minus1 + 1);
    switch (what) {
      case mmco::forget_short: unmark(find_short_term(dpb, numbering, pic_num)); break;
      case mmco::forget_long: unmark(find_long_term(dpb, long_term)); break;
      case mmco::short_to_long:
        // The index is freed before it is given away, so that no two pictures hold the same one.
        unmark(find_long_term(dpb, long_term));
        if (k264d_dpb_pic* const entry = find_short_term(dpb, numbering, pic_num)) {
          entry->mark = marking::long_term;
          entry->long_term_frame_idx = long_term;
        }
        break;
      // A value of 2 keeps the indices 0 and 1; a value of 0 keeps none.
      case mmco::limit_long: forget_long_term_from(dpb, long_term); break;
      case mmco::forget_all:
        dpb.forget_references();
        outcome.forgot_all = true;
        break;
      case mmco::current_to_long:
        unmark(find_long_term(dpb, long_term));
        outcome.long_term = true;
        outcome.long_term_frame_idx = long_term;
        break;
      case mmco::end: break;
    }
  }
  return outcome;
}

}  // namespace

k264d_dpb_pic* find_short_term(k264d_dpb& dpb, pic_numbering numbering, int pic_num) {
  k264d_dpb_pic* found = nullptr;
  for (k264d_dpb_pic& entry : dpb.pictures) {
    const bool matches = entry.mark == marking::short_term && numbering.pic_num(entry) == pic_num;
    if (matches && (!found || entry.serial > found->serial)) found = &entry;
  }
  return found;
}

k264d_dpb_pic* find_long_term(k264d_dpb& dpb, int long_term_frame_idx) {
  for (k264d_dpb_pic& entry : dpb.pictures) {
    if (entry.mark == marking::long_term && entry.long_term_frame_idx == long_term_frame_idx) return &entry;
  }
  return nullptr;
}

void forget_long_term_from(k264d_dpb& dpb, int long_term_frame_idx) {
  for (k264d_dpb_pic& entry : dpb.pictures) {
    if (entry.mark == marking::long_term && entry.long_term_frame_idx >= long_term_frame_idx) unmark(&entry);
  }
}

bool mark_reference(k264d_dpb& dpb, k264d_dpb_pic& current, const ref_pic_marking& commands, int max_frame_num) {
  const pic_numbering numbering{current.frame_num, max_frame_num};
  if (current.idr) dpb.forget_references();
  const marking_outcome outcome = mem_manage_adaptive(dpb, numbering, commands);
  mem_manage_sliding_window(dpb, numbering);
  current.mark = outcome.long_term || commands.long_term_reference ? marking::long_term : marking::short_term;
  // A picture made long-term by long_term_reference alone gets index 0.
  current.long_term_frame_idx = outcome.long_term_frame_idx;
  return outcome.forgot_all;
}

void infer_frame(k264d_dpb& dpb, pic_numbering numbering, i32 poc) {
  // Unmarking first may free a place for the new frame, and keeps the window from counting or
  // choosing that frame.
  mem_manage_sliding_window(dpb, numbering);
  k264d_dpb_pic& frame = dpb.take_for_inferred_frame();
  frame.mark = marking::short_term;
  frame.frame_num = numbering.frame_num;
  frame.poc = poc;
}

}  // namespace vzr::h264
