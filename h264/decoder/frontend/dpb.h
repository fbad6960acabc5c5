// The decoded picture buffer. A picture is a reference from the moment it is parsed (marking.h), and waits for output
// from the moment it is reconstructed; with threads the second comes a picture later than the first.
#pragma once

#include "h264/decoder/frontend/slice_header.h"

namespace vzr::h264 {

// 16 references, 16 pictures that wait, and those being parsed, reconstructed and lent.
inline constexpr int dpb_places = 2 * max_references + 3;

// What a sequence parameter set says about the buffer.
struct dpb_limits {
  int references = 1;
  int size = 1;             // pictures that may wait in a stream that reorders as deeply as its level allows
  int reorder_depth = 0;    // those that wait until a stream has shown that it does
  bool short_delay = true;  // Baseline, or a buffer of one picture

  static dpb_limits of(const k264d_sps& sps);
};

enum class marking : u8 { unused, short_term, long_term };

struct k264d_dpb_pic {
  frmbuf frame;
  buffer<mb_motion> motion;

  u32 serial = 0;  // a place is used again and again; this names the picture
  i32 poc = 0;
  int frame_num = 0;
  int long_term_frame_idx = 0;
  marking mark = marking::unused;
  bool inferred = false;  // stands for a gap in frame_num, and has no samples
  bool decoding = false;
  bool waiting = false;

  // For output.
  u64 period = 0;  // all pictures of an earlier period come out first
  dpb_limits limits;
  crop_margins crop{};
  slice_type type = slice_type::i;
  bool idr = false;
  bool discards_earlier = false;
  bool follows_loss = false;  // with threads: completed after a loss and before the next I picture; never shown
  bool may_differ = false;    // with threads: damaged, or predicted from such a picture; never shown

  bool is_shown() const { return !follows_loss && !may_differ; }

  // Which pictures the places in `motion` stood for.
  u32 serial_at_place[dpb_places] = {};

  bool is_reference() const { return mark != marking::unused; }
  bool is_free() const { return !is_reference() && !decoding && !waiting; }
};

}  // namespace vzr::h264

struct k264d_dpb {
  using picture = vzr::h264::k264d_dpb_pic;

  picture pictures[vzr::h264::dpb_places];
  vzr::h264::dpb_limits limits;

  int place_of(const picture& entry) const { return static_cast<int>(&entry - pictures); }

  // A place with samples and motion for a picture of that size; null when memory runs out.
  picture* take_for_decoding(int mb_cols, int mb_rows);
  picture& take_for_inferred_frame();

  void begin_period() { ++period_; }
  vzr::u64 period() const { return period_; }

  // Lets a reconstructed picture wait for output.
  void put(picture& finished);

  // The next picture in output order, if it is due after the last put() or if `draining`; else null. Its place is not
  // taken again before end_loan().
  const picture* take_output(bool draining);
  void end_loan() { lent_ = nullptr; }

  void forget_references();
  void discard_waiting();

 private:
  picture* first_in_output_order();
  picture& take_place(bool with_samples);

  vzr::u32 serial_ = 0;
  vzr::u64 period_ = 1;
  const picture* lent_ = nullptr;

  vzr::u64 newest_period_ = 0;  // of the last picture put
  int reorder_depth_ = 0;
  bool reorders_deeply_ = false;
  vzr::u64 shown_period_ = 0;  // of the last picture taken
  vzr::i32 shown_poc_ = 0;
};
