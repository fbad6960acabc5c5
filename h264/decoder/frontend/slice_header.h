// The slice header (7.3.3), read in two steps: the parameter sets that the first names shape the second.
#pragma once

#include "h264/decoder/frontend/nal.h"
#include "h264/decoder/frontend/parameter_sets.h"
#include "h264/decoder/records.h"

namespace vzr::h264 {

enum class slice_type : u8 { p, b, i };

// What all slices of one picture have in common (7.4.1.2.4).
struct picture_id {
  bool idr;
  bool is_reference;
  u16 frame_num;
  u16 idr_pic_id;
  u16 pic_order_cnt_lsb;
  i32 delta_pic_order_cnt_bottom;
  i32 delta_pic_order_cnt[2];

  bool operator==(const picture_id&) const = default;
};

struct list_modification {
  enum class kind : u8 { subtract, add, long_term, end };
  struct command {
    kind what;
    u16 operand;  // abs_diff_pic_num_minus1 or long_term_pic_num
  };

  int count;
  command commands[max_references];
};

// dec_ref_pic_marking().
struct ref_pic_marking {
  enum class mmco : u8 { end, forget_short, forget_long, short_to_long, limit_long, forget_all, current_to_long };
  struct operation {
    mmco what;
    u16 difference_of_pic_nums_minus1;
    u16 long_term;  // a picture number, an index or the number of indexes
  };

  bool no_output_of_prior_pics;
  bool long_term_reference;
  int count;
  operation operations[66];
};

struct k264d_slice_hdr {
  u16 first_mb;
  slice_type type;
  u8 pps_id;
  picture_id picture;
  bool direct_spatial;
  u8 num_ref_idx_active[2];  // 0 for a list that the slice lacks
  list_modification modifications[2];
  weighting weight_mode;
  weight_table weights;
  ref_pic_marking marking;
  u8 cabac_init_idc;
  u8 qp;
  filter_mode filter;
  i8 filter_offset_a, filter_offset_b;
  u16 slice_group_change_cycle;

  int list_count() const { return type == slice_type::b ? 2 : type == slice_type::p; }
};

// Up to pic_parameter_set_id. `header` starts as zeros.
[[nodiscard]] bool parse_slice_header_start(bit_reader& bits, k264d_slice_hdr& header);

[[nodiscard]] bool parse_slice_header_rest(bit_reader& bits, nal_hdr nal, const k264d_sps& sps, const k264d_pps& pps,
                                           k264d_slice_hdr& header);

}  // namespace vzr::h264
