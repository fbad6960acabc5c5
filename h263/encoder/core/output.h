// The host's output buffer.
#pragma once

#include "common/bit_writer.h"

namespace vzr::h263::core {

inline bool is_output(const kcmn_enc_output* output) { return output && output->data; }

// A negative capacity is no room.
inline bit_writer make_writer(const kcmn_enc_output& output) {
  return {output.data, static_cast<usize>(std::max(output.size, 0))};
}

inline status report_no_room(kcmn_enc_stat& stat) {
  stat.coded = stat.bytes = 0;
  return status::internal;
}

}  // namespace vzr::h263::core
