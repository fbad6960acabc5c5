// The H.263 encoder's handle.
#pragma once

#include <optional>

#include "common/handle.h"
#include "h263/encoder/core/macroblock.h"
#include "h263/encoder/core/schedule.h"
#include "h263/encoder/headers.h"
#include "h263/encoder/rate_control.h"

namespace vzr::h263::encoder {

// All that one call hands to the next, but for the reference picture. A call works on a copy, and keeps it only when it
// succeeds.
struct stream_state {
  core::frame_schedule schedule;
  int quant = 0;  // the fixed one, or that of the last picture, which serves the next one's analysis
  u8 temporal_reference = 0;
  u8 temporal_step = 0;
  std::optional<rate_control> rate;
};

}  // namespace vzr::h263::encoder

struct k263e_ctx : vzr::handle<vzr::fourcc("E362")> {
  bool platform_ready = true;  // false between platform_deinit and platform_init
  vzr::h263::encoder::stream_format format;
  vzr::h263::encoder::stream_state state;
  vzr::h263::core::frame_store frames;
  vzr::h263::core::mb_decisions decisions;
  vzr::buffer<vzr::u8> mb_quants;  // for the deblocking filter
};
