// A slice's reference picture lists (8.2.4), and the tables that follow from them.
#pragma once

#include "h264/decoder/entropy/direct.h"
#include "h264/decoder/frontend/dpb.h"

namespace vzr::h264 {

// Null where there is no picture. The last entry is working room for the modification.
using ref_list = std::array<const k264d_dpb_pic*, max_references + 1>;
using ref_lists = std::array<ref_list, 2>;

// Of a P or B slice of the picture with that count.
ref_lists build_ref_lists(k264d_dpb& dpb, const k264d_sps& sps, const k264d_slice_hdr& header, i32 poc);

// The lists as the entropy layer stores them with each block.
void name_references(const k264d_dpb& dpb, const ref_lists& lists, reference (&names)[2][max_references]);

// The lists as inter prediction uses them, with their weights.
slice_prediction describe_prediction(const ref_lists& lists, const k264d_slice_hdr& header, i32 poc);

// Of a B slice; `names` is what name_references made.
void set_up_direct(const ref_lists& lists, const k264d_slice_hdr& header, i32 poc,
                   const reference (&names)[2][max_references], direct_tables& direct);

}  // namespace vzr::h264
