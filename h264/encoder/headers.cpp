/*
 * Serialises the parameter sets and slice headers field by field, in the order the standard fixes.
 * The three writers depend on each other: the slice header's frame_num width, QP delta and
 * deblocking field can only be parsed with what the SPS and PPS announced, so a change in one
 * needs its counterpart in the other. The parameter sets are closed units, while a slice header
 * leaves its unit open for the macroblocks that follow.
 */
#include "h264/encoder/headers.h"

namespace vzr::h264::encoder {
namespace {

constexpr int highest_ref_idc = 3, p_ref_idc = 2;
constexpr int pic_init_qp = 26;

struct level_limits {
  int level_idc;
  u32 macroblocks_per_second;
  int macroblocks;
  i32 kbit_per_second;
};

// Must stay in ascending order, because level_identify returns the first entry that fits.
constexpr level_limits levels[] = {
    {10, 1485, 99, 64},        {11, 3000, 396, 192},        {12, 6000, 396, 384},        {13, 11880, 396, 768},
    {20, 11880, 396, 2000},    {21, 19800, 792, 4000},      {22, 20250, 1620, 4000},     {30, 40500, 1620, 10000},
    {31, 108000, 3600, 14000}, {32, 216000, 5120, 20000},   {40, 245760, 8192, 20000},   {41, 245760, 8192, 50000},
    {42, 522240, 8704, 50000}, {50, 589824, 22080, 135000}, {51, 983040, 36864, 240000},
};

}  // namespace

int level_identify(u32 frame_rate, int macroblocks, i32 bit_rate) {
  for (const level_limits& level : levels) {
    // All three limits must hold. 1280x720 is 3600 macroblocks, at 30 frames a second 108000,
    // which just fits level 31 up to 14 Mbit/s; 31 frames a second needs level 32. The product is
    // taken in 64 bits so that a large frame rate cannot wrap.
    if (u64{frame_rate} * macroblocks <= level.macroblocks_per_second && macroblocks <= level.macroblocks &&
        bit_rate <= 1000 * level.kbit_per_second) {
      return level.level_idc;
    }
  }
  return 0;
}

// 7.3.2.1.1
void write_sps(nal_writer& out, const k264e_param& param) {
  constexpr int baseline_profile = 66, constraint_set0 = 0x80;
  const int mb_width = mb_count(param.width), mb_height = mb_count(param.height);
  const int level_idc = level_identify(param.frame_rate, mb_width * mb_height, param.bit_rate);
  const int spare_columns = mb_size * mb_width - param.width, spare_rows = mb_size * mb_height - param.height;

  out.begin_unit(highest_ref_idc, K264E_UNIT_SPS);
  out.put(baseline_profile, 8);
  out.put(constraint_set0, 8);
  // A stream beyond every level is still written, labelled with the highest one.
  out.put(level_idc ? level_idc : std::end(levels)[-1].level_idc, 8);
  out.put_ue(0);  // seq_parameter_set_id
  // 16 gives 0, meaning a frame_num of 4 bits, the width write_slice_header uses.
  out.put_ue(floor_log2(max_frame_num) - 4);
  // Type 2 derives output order from coding order, so slice headers carry no picture order count.
  out.put_ue(2);        // pic_order_cnt_type
  out.put_ue(1);        // max_num_ref_frames
  out.put_flag(false);  // gaps_in_frame_num_value_allowed_flag
  out.put_ue(mb_width - 1);
  out.put_ue(mb_height - 1);
  out.put_flag(true);   // frame_mbs_only_flag
  out.put_flag(false);  // direct_8x8_inference_flag
  const bool cropped = spare_columns || spare_rows;
  out.put_flag(cropped);
  if (cropped) {
    // The order is left, right, top, bottom, in units of two luma samples as chroma is halved both
    // ways. 1080 rows in 68 macroblocks leave 8 spare, so the bottom offset is 4.
    for (const int samples : {0, spare_columns, 0, spare_rows}) out.put_ue(samples >> 1);
  }
  out.put_flag(false);  // vui_parameters_present_flag
  out.end_unit();
}

// 7.3.2.2
void write_pps(nal_writer& out, const k264e_param& param) {
  out.begin_unit(highest_ref_idc, K264E_UNIT_PPS);
  out.put_ue(0);        // pic_parameter_set_id
  out.put_ue(0);        // seq_parameter_set_id
  out.put_flag(false);  // entropy_coding_mode_flag
  out.put_flag(false);  // bottom_field_pic_order_in_frame_present_flag
  out.put_ue(0);        // num_slice_groups_minus1
  out.put_ue(0);        // num_ref_idx_l0_default_active_minus1
  out.put_ue(0);        // num_ref_idx_l1_default_active_minus1
  out.put_flag(false);  // weighted_pred_flag
  out.put(0, 2);        // weighted_bipred_idc
  out.put_se(pic_init_qp - 26);
  out.put_se(0);                    // pic_init_qs_minus26
  out.put_se(0);                    // chroma_qp_index_offset
  // Present only when the filter is off; the slice header then has to carry the field that
  // disables it. Otherwise the default, filter on, applies at no cost.
  out.put_flag(!param.deblocking);  // deblocking_filter_control_present_flag
  // Obliges intra prediction to treat inter neighbours as missing, or encoder and decoder would
  // predict differently.
  out.put_flag(true);               // constrained_intra_pred_flag
  out.put_flag(false);              // redundant_pic_cnt_present_flag
  out.end_unit();
}

// 7.3.3
void write_slice_header(nal_writer& out, const k264e_param& param, const picture_header& picture, int first_mb) {
  constexpr int p_slice = 0, i_slice = 2;
  out.begin_unit(picture.idr ? highest_ref_idc : p_ref_idc, picture.nal_unit_type());
  out.put_ue(first_mb);
  out.put_ue(picture.idr ? i_slice : p_slice);
  out.put_ue(0);  // pic_parameter_set_id
  // A fixed-width field, so frame_num must already be reduced below max_frame_num.
  out.put(picture.frame_num, floor_log2(max_frame_num));
  if (picture.idr) {
    out.put_ue(picture.idr_pic_id);
    out.put_flag(false);  // no_output_of_prior_pics_flag
    out.put_flag(false);  // long_term_reference_flag
  } else {
    out.put_flag(false);  // num_ref_idx_active_override_flag
    out.put_flag(false);  // ref_pic_list_modification_flag_l0
    out.put_flag(false);  // adaptive_ref_pic_marking_mode_flag
  }
  // Relative to the QP in the PPS: a picture QP of 30 is sent as 4.
  out.put_se(picture.qp - pic_init_qp);
  if (!param.deblocking) out.put_ue(1);  // disable_deblocking_filter_idc
}

}  // namespace vzr::h264::encoder
