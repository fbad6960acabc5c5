// What the adapters of the H.263 and the MPEG-4 Part 2 encoder have in common.
#pragma once

#include <climits>

#include "host/encoder.h"

namespace host {

inline constexpr codec_option frame_skipping = {"skip", 0, "1: rate control may leave frames out"};

// The fields that k263e_param and kmp4ve_param both have.
template <class Param>
Param common_param(const encoder_options& options) {
  constexpr int usual_first_qp = 10;
  Param param = {};
  param.width = options.width;
  param.height = options.height;
  param.qp = options.qp == 0 && options.bitrate_kbit != 0 ? usual_first_qp : options.qp;
  param.bit_rate = 1000 * options.bitrate_kbit;
  param.frame_rate = options.frame_rate;
  param.intra_period = options.period == 0 ? INT_MAX : options.period;
  param.frame_skipping = options[frame_skipping];
  return param;
}

// Room for a picture whose every coefficient takes the longest escape.
inline std::vector<uint8_t> output_buffer(const encoder_options& options) {
  constexpr size_t bytes_per_macroblock = 1500, header_bytes = 64;
  return std::vector<uint8_t>(bytes_per_macroblock * ((options.width + 15) / 16) * ((options.height + 15) / 16) +
                              header_bytes);
}

inline kcmn_enc_output output_of(std::span<uint8_t> room) {
  return {room.data(), 0, static_cast<int32_t>(room.size()), 0, 0};
}

}  // namespace host
