// Codes one picture: the rough search over all of it, then slice by slice and macroblock by macroblock.
#pragma once

#include "h264/encoder/headers.h"
#include "h264/encoder/macroblock.h"
#include "h264/encoder/reference.h"

namespace vzr::h264::encoder {

// A reconstruction and how it was coded.
struct coded_picture {
  frmbuf samples;
  buffer<mb_info> macroblocks;

  int mb_width() const { return samples.y.width / mb_size; }
};

// What a P picture predicts from.
struct prediction_source {
  coded_picture picture;
  reference_luma luma;
  buffer<motion_vector> rough_vectors;  // of the picture being coded, by macroblock
};

// Prepares `from` for predicting `input`, and returns the picture's activity: the mean absolute differences that the
// rough search leaves, summed over the macroblocks.
u32 analyze_motion(const kcmn_picture& input, prediction_source& from);

// What rate control wants to know about a coded picture.
struct picture_statistics {
  u64 header_bits = 0;  // of the macroblocks
  u32 mad_sum = 0;      // their mean absolute luma residuals; only with a bit rate
};

// Codes only intra macroblocks when `from` is null. Stops early when the output overflows.
picture_statistics code_picture(nal_writer& out, const k264e_param& param, const picture_header& header,
                                const kcmn_picture& input, const prediction_source* from, coded_picture& result);

}  // namespace vzr::h264::encoder
