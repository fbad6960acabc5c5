// The MPEG-4 Part 2 encoder's handle.
#pragma once

#include <optional>

#include "common/handle.h"
#include "h263/encoder/core/analysis.h"
#include "h263/encoder/core/schedule.h"
#include "mpeg4/acdc.h"
#include "mpeg4/encoder/headers.h"
#include "mpeg4/encoder/packets.h"
#include "mpeg4/encoder/rate_control.h"

namespace vzr::mpeg4::encoder {

// All that one call hands to the next, but for the reference picture. A call works on a copy, and keeps it only when it
// succeeds.
struct stream_state {
  core::frame_schedule schedule;
  int quant = 0;  // the fixed one, or that of the last VOP, which serves the next one's analysis
  int rounding = 0;
  u32 frames_in_second = 0;
  u32 packet_bytes = 0;  // 0 without video packets
  std::optional<rate_control> rate;
};

}  // namespace vzr::mpeg4::encoder

struct kmp4ve_ctx : vzr::handle<vzr::fourcc("EV4M")> {
  bool platform_ready = true;  // false between platform_deinit and platform_init
  vzr::mpeg4::encoder::stream_format format;
  vzr::mpeg4::encoder::stream_state state;
  vzr::h263::core::frame_store frames;
  vzr::h263::core::mb_decisions decisions;
  vzr::mpeg4::acdc_store acdc;
  vzr::mpeg4::encoder::partition_memory partitions;
  kmp4ve_vp_table packets = {};  // lent to the host
};
