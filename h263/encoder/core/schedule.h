// Which frames become intra pictures, and which are left out.
#pragma once

#include "common/base.h"

namespace vzr::h263::core {

// The types of kcmn_enc_stat.
enum class picture_type : u32 { intra = 0, inter = 1, not_coded = 4 };

struct frame_plan {
  bool periodic;  // the intra period asks for an intra picture here
  bool intra;
  bool coded;

  picture_type type() const {
    return !coded ? picture_type::not_coded : intra ? picture_type::intra : picture_type::inter;
  }
};

class frame_schedule {
 public:
  frame_schedule() = default;
  explicit frame_schedule(u32 intra_period) : intra_period_(intra_period) {}

  u64 frame_count() const { return frame_count_; }

  frame_plan plan(bool force_intra, bool skip) const {
    const bool periodic = intra_period_ == 0 || frame_count_ % intra_period_ == 0;
    return {periodic, periodic || force_intra || intra_owed_, !skip && !skip_next_};
  }

  // An intra picture that was left out is owed: the stream may have no reference yet, or the host needs a refresh.
  void advance(const frame_plan& done, bool skip_next) {
    ++frame_count_;
    intra_owed_ = done.intra && !done.coded;
    skip_next_ = skip_next;
  }

 private:
  u64 frame_count_ = 0;
  u32 intra_period_ = 0;
  bool intra_owed_ = false;
  bool skip_next_ = false;
};

}  // namespace vzr::h263::core
