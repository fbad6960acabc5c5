// What the stream says about itself: Baseline, one reference picture, output in coding order, constrained intra
// prediction.
#pragma once

#include "h264/encoder/nal_writer.h"
#include "vazurizor/h264.h"

namespace vzr::h264::encoder {

inline constexpr u32 max_frame_num = 16;

// The same in every slice of a picture.
struct picture_header {
  bool idr;
  u32 frame_num;
  u32 idr_pic_id;
  int qp;

  int nal_unit_type() const { return idr ? K264E_UNIT_IDR : K264E_UNIT_P; }
};

// The lowest level_idc of Table A-1 that holds the stream; 0 when none does.
int level_identify(u32 frame_rate, int macroblocks, i32 bit_rate);

// Whole units.
void write_sps(nal_writer& out, const k264e_param& param);
void write_pps(nal_writer& out, const k264e_param& param);

// Begins the unit.
void write_slice_header(nal_writer& out, const k264e_param& param, const picture_header& picture, int first_mb);

}  // namespace vzr::h264::encoder
