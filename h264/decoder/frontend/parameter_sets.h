// Sequence and picture parameter sets (7.3.2.1, 7.3.2.2). Nothing in one takes effect before a slice refers to it.
#pragma once

#include <array>

#include "common/bit_reader.h"
#include "common/memory.h"

namespace vzr::h264 {

inline constexpr int max_picture_mbs = 65535;

// Weights in scan order. Lists 0 to 5 are 4x4 (intra Y, Cb, Cr, then inter), 6 and 7 are 8x8 (intra, inter).
struct scaling_lists {
  static constexpr int count = 8;
  static constexpr int size_of(int list) { return list < 6 ? 16 : 64; }

  std::array<u8, 64> weights[count];

  bool operator==(const scaling_lists&) const = default;
};

// The lists as a parameter set sends them.
struct sent_scaling_lists {
  bool present;  // the set has a matrix
  bool list_present[scaling_lists::count];
  scaling_lists lists;
};

// In luma samples.
struct crop_margins {
  int left, right, top, bottom;
};

struct k264d_sps {
  u8 profile_idc;
  u8 level_idc;
  sent_scaling_lists scaling;
  u8 log2_max_frame_num;
  u8 pic_order_cnt_type;
  u8 log2_max_pic_order_cnt_lsb;
  bool delta_pic_order_always_zero;
  i32 offset_for_non_ref_pic;
  i32 offset_for_top_to_bottom_field;
  u32 pic_order_cycle_length;
  i32 offset_for_ref_frame[255];
  u8 max_num_ref_frames;
  bool gaps_in_frame_num_allowed;
  int mb_cols, mb_rows;
  bool direct_8x8_inference;
  crop_margins crop;
  bool bitstream_restriction;
  u8 num_reorder_frames;
  u8 max_dec_frame_buffering;

  bool is_baseline() const { return profile_idc == 66; }
  u32 max_frame_num() const { return 1u << log2_max_frame_num; }
  int mbs() const { return mb_cols * mb_rows; }
};

enum class slice_group_map_type : u8 { interleaved, dispersed, foreground, box_out, raster_scan, wipe, explicit_ids };

struct slice_group_params {
  static constexpr int max_count = 8;

  int count;
  slice_group_map_type type;
  u16 run_length_minus1[max_count];
  u16 top_left[max_count - 1], bottom_right[max_count - 1];
  bool change_direction;
  u32 change_rate;
  buffer<u8> ids;

  bool evolves() const { return type >= slice_group_map_type::box_out && type <= slice_group_map_type::wipe; }
};

struct k264d_pps {
  u8 sps_id;
  bool cabac;
  bool bottom_field_pic_order_present;
  slice_group_params slice_groups;
  u8 num_ref_idx_default[2];
  bool weighted_pred;
  u8 weighted_bipred_idc;
  int pic_init_qp;
  i8 chroma_qp_offset[2];
  bool deblocking_control_present;
  bool constrained_intra_pred;
  bool redundant_pic_cnt_present;
  bool transform_8x8_mode;
  sent_scaling_lists scaling;
};

// The lists in force under two sets (Table 7-2).
scaling_lists choose_scaling_lists(const k264d_sps& sps, const k264d_pps& pps);

// All sets received. A set keeps its address when it is sent again; one that is sent again damaged stays as it was.
class parameter_sets {
 public:
  status receive_sps(bit_reader bits);
  status receive_pps(bit_reader bits);

  // Null when there is none. An unknown id stands for the picture parameter set received last.
  const k264d_pps* pps_for(u8 id) const { return pps_[id] ? pps_[id].get() : last_pps_; }
  const k264d_sps* sps_for(const k264d_pps& pps) const { return sps_[pps.sps_id].get(); }
  const k264d_sps* last_sps() const { return last_sps_; }

  // Changes whenever a set may have: part of the key of whatever is derived from one.
  u64 generation() const { return generation_; }

 private:
  owner<k264d_sps> sps_[32];
  owner<k264d_pps> pps_[256];
  const k264d_sps* last_sps_ = nullptr;
  const k264d_pps* last_pps_ = nullptr;
  buffer<u8> spare_ids_;
  u64 generation_ = 0;
};

}  // namespace vzr::h264
