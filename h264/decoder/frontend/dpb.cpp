/*
 * Keeps the places for decoded pictures and decides when each picture is handed out.
 * take_for_decoding() reserves a place, put() turns the finished picture into one that waits, and
 * take_output() lends the earliest waiting one to the caller until end_loan(). A place serves
 * again once its picture is neither a reference, being decoded, waiting nor lent.
 */
#include "h264/decoder/frontend/dpb.h"

using namespace vzr;
using namespace vzr::h264;

namespace {

// MaxDpbMbs (Table A-1); 0 for any other level.
int max_dpb_mbs(int level_idc) {
  switch (level_idc) {
    case 10: return 396;
    case 11: return 900;
    case 12:
    case 13:
    case 20: return 2376;
    case 21: return 4752;
    case 22:
    case 30: return 8100;
    case 31: return 18000;
    case 32: return 20480;
    case 40:
    case 41: return 32768;
    case 42: return 34816;
    case 50: return 110400;
    case 51: return 184320;
    default: return 0;
  }
}

int buffer_size(const k264d_sps& sps) {
  if (sps.bitstream_restriction) return clip(sps.max_dec_frame_buffering, 1, max_references);
  // At level 31 a picture of 3600 macroblocks gives 18000 / 3600 = 5. An unknown level, or a
  // picture too large for its level, gives 0 and so the full max_references.
  const int by_level = max_dpb_mbs(sps.level_idc) / sps.mbs();
  return by_level ? clip(by_level, sps.max_num_ref_frames, max_references) : max_references;
}

}  // namespace

dpb_limits dpb_limits::of(const k264d_sps& sps) {
  dpb_limits limits;
  limits.references = std::max<int>(sps.max_num_ref_frames, 1);
  limits.size = buffer_size(sps);
  limits.short_delay = sps.is_baseline() || limits.size < 2;
  if (!sps.is_baseline())
    limits.reorder_depth = clip(sps.num_reorder_frames, std::min(limits.size - 1, 2), limits.size);
  return limits;
}

k264d_dpb_pic& k264d_dpb::take_place(bool with_samples) {
  picture* chosen = nullptr;
  while (!chosen) {
    for (picture& entry : pictures) {
      if (!entry.is_free() || &entry == lent_) continue;
      // The first free place is kept until one turns up that suits the call better: with samples
      // if they are needed, empty if not, so that an inferred frame ties up no memory it can
      // avoid.
      if (!chosen || (chosen->frame.empty() == with_samples && entry.frame.empty() != with_samples)) chosen = &entry;
    }
    // Only a run of failing calls can pile up this many pictures without handing one out.
    if (!chosen) first_in_output_order()->waiting = false;
  }
  chosen->serial = ++serial_;
  chosen->inferred = !with_samples;
  return *chosen;
}

k264d_dpb_pic* k264d_dpb::take_for_decoding(int mb_cols, int mb_rows) {
  const int width = mb_cols * mb_size, height = mb_rows * mb_size;
  picture& entry = take_place(true);
  // This also strips the chosen entry when its size is wrong, since it still counts as free here;
  // the empty() tests below then lead to a new allocation. `decoding` is set last, so a failed
  // allocation leaves the place free.
  for (picture& other : pictures) {
    const bool fits = other.frame.y.width == width && other.frame.y.height == height;
    if (other.frame.empty() || fits || !other.is_free() || &other == lent_) continue;
    other.frame.release();
    other.motion.release();
  }
  if (entry.frame.empty() && failed(entry.frame.allocate(width, height, frmbuf::default_border, black))) return nullptr;
  if (entry.motion.empty() && failed(entry.motion.allocate_uncleared(mb_cols * mb_rows))) return nullptr;
  entry.decoding = true;
  return &entry;
}

k264d_dpb_pic& k264d_dpb::take_for_inferred_frame() { return take_place(false); }

void k264d_dpb::put(picture& finished) {
  if (finished.discards_earlier) discard_waiting();
  finished.decoding = false;
  finished.waiting = true;

  // The delay is kept short on trust. A picture that comes too late ends the trust for good.
  reorders_deeply_ |= finished.period == shown_period_ && finished.poc < shown_poc_;
  // After poc 8 was taken, a picture of the same period with poc 4 is late, and from then on
  // limits.size pictures may wait.
  reorder_depth_ = reorders_deeply_ ? finished.limits.size : finished.limits.reorder_depth;
  newest_period_ = finished.period;
}

k264d_dpb_pic* k264d_dpb::first_in_output_order() {
  const auto order = [](const picture& entry) { return std::tie(entry.period, entry.poc, entry.serial); };
  picture* first = nullptr;
  for (picture& entry : pictures) {
    if (entry.waiting && (!first || order(entry) < order(*first))) first = &entry;
  }
  return first;
}

const k264d_dpb_pic* k264d_dpb::take_output(bool draining) {
  picture* const first = first_in_output_order();
  if (!first) return nullptr;
  const auto waiting = std::ranges::count(pictures, true, &picture::waiting);
  // With a depth of 2, the first picture leaves when a third one waits. One from an older period
  // than the newest leaves at once.
  if (!draining && first->period == newest_period_ && waiting <= reorder_depth_) return nullptr;
  first->waiting = false;
  shown_period_ = first->period;
  shown_poc_ = first->poc;
  return lent_ = first;
}

void k264d_dpb::forget_references() {
  for (picture& entry : pictures) entry.mark = marking::unused;
}

void k264d_dpb::discard_waiting() {
  for (picture& entry : pictures) entry.waiting = false;
}
