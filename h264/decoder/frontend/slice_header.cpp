/*
 * Turns the bits of a slice header into a k264d_slice_hdr. The helpers share one bit_reader and
 * consume it in syntax order, so no read can be moved or left out, even where its value is not
 * kept. Counts that would overrun an array make a helper return false, while reading past the end
 * is checked in the two entry points.
 */
#include "h264/decoder/frontend/slice_header.h"

#include "h264/kernels/tables.h"

namespace vzr::h264 {
namespace {

picture_id parse_picture_id(bit_reader& bits, nal_hdr nal, const k264d_sps& sps, const k264d_pps& pps) {
  picture_id id{};
  id.idr = nal.type == nal_type::idr_slice;
  // Just zero or not matters here: slices of one picture may carry different nonzero values of
  // ref_idc.
  id.is_reference = nal.ref_idc != 0;
  id.frame_num = bits.read(sps.log2_max_frame_num);
  if (id.idr) id.idr_pic_id = header_ue(bits);
  if (sps.pic_order_cnt_type == 0) {
    id.pic_order_cnt_lsb = bits.read(sps.log2_max_pic_order_cnt_lsb);
    if (pps.bottom_field_pic_order_present) id.delta_pic_order_cnt_bottom = header_se(bits);
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero) {
    id.delta_pic_order_cnt[0] = header_se(bits);
    if (pps.bottom_field_pic_order_present) id.delta_pic_order_cnt[1] = header_se(bits);
  }
  return id;
}

bool parse_list_lengths(bit_reader& bits, const k264d_pps& pps, k264d_slice_hdr& header) {
  const bool overridden = bits.read_flag();
  for (int list = 0; list < header.list_count(); ++list) {
    // The cast keeps an overriding count between 1 and 256, so the sum cannot wrap to 0; the bound
    // then protects the arrays that hold max_references entries per list.
    const int count = overridden ? static_cast<u8>(header_ue(bits)) + 1 : pps.num_ref_idx_default[list];
    if (count > max_references) return false;
    header.num_ref_idx_active[list] = count;
  }
  return true;
}

// 7.3.3.1.
bool parse_list_modification(bit_reader& bits, const k264d_sps& sps, list_modification& list) {
  using kind = list_modification::kind;
  if (!bits.read_flag()) return true;
  for (u32 idc; (idc = header_ue(bits)) != to_int(kind::end);) {
    const u32 operand = header_ue(bits);
    // kind::end itself has left the loop above, so the first test refuses just larger codes. The
    // limit on count also ends the loop, whatever the bits are.
    if (idc > to_int(kind::end) || operand >= sps.max_frame_num() || list.count == max_references) return false;
    list.commands[list.count++] = {static_cast<kind>(idc), static_cast<u16>(operand)};
  }
  return true;
}

// One flag and the weights that it stands for: the luma plane's or both chroma planes'.
void parse_weights(bit_reader& bits, int list, int index, bool chroma, weight_table& table) {
  const plane_weight neutral{static_cast<i16>(1 << table.log_denominator[chroma]), 0};
  const bool sent = bits.read_flag();
  for (int plane = chroma; plane <= 2 * chroma; ++plane) {
    // Neutral weights are stored even when none are sent, so each active index has a usable entry:
    // with a denominator of 5 that is weight 32 and offset 0.
    plane_weight& entry = table.weights[list][index][plane] = neutral;
    if (!sent) continue;
    entry.weight = static_cast<i16>(clip(header_se(bits), -128, 128));
    entry.offset = static_cast<i8>(header_se(bits));
    // Weights sent but equal to neutral leave the bit clear; for chroma, one differing plane is
    // enough to set it.
    if (entry.weight != neutral.weight || entry.offset) table.weighted[list][chroma] |= 1 << index;
  }
}

// 7.3.3.2.
bool parse_weight_table(bit_reader& bits, k264d_slice_hdr& header) {
  for (u16& log_denominator : header.weights.log_denominator) {
    const u32 value = header_ue(bits);
    if (value > 7) return false;
    log_denominator = value;
  }
  for (int list = 0; list < header.list_count(); ++list) {
    for (int index = 0; index < header.num_ref_idx_active[list]; ++index) {
      parse_weights(bits, list, index, false, header.weights);
      parse_weights(bits, list, index, true, header.weights);
    }
  }
  return true;
}

bool parse_inter_prediction(bit_reader& bits, const k264d_sps& sps, const k264d_pps& pps, k264d_slice_hdr& header) {
  const bool b_slice = header.type == slice_type::b;
  if (b_slice) header.direct_spatial = bits.read_flag();
  // The lengths come first because they bound the loop in parse_weight_table.
  if (!parse_list_lengths(bits, pps, header)) return false;
  for (int list = 0; list < header.list_count(); ++list) {
    if (!parse_list_modification(bits, sps, header.modifications[list])) return false;
  }
  // The enum's values match the codes: 0 for none, 1 for explicit_weights, 2 for implicit_weights.
  header.weight_mode = static_cast<weighting>(b_slice ? pps.weighted_bipred_idc : pps.weighted_pred);
  return header.weight_mode != weighting::explicit_weights || parse_weight_table(bits, header);
}

// 7.3.3.3.
bool parse_marking(bit_reader& bits, bool idr, ref_pic_marking& marking) {
  using mmco = ref_pic_marking::mmco;
  if (idr) {
    marking.no_output_of_prior_pics = bits.read_flag();
    marking.long_term_reference = bits.read_flag();
    return true;
  }
  if (!bits.read_flag()) return true;
  for (u32 code; (code = header_ue(bits)) != to_int(mmco::end);) {
    if (code > to_int(mmco::current_to_long) || marking.count == std::ssize(marking.operations)) return false;
    auto& [what, difference_of_pic_nums_minus1, long_term] = marking.operations[marking.count++];
    what = static_cast<mmco>(code);
    // short_to_long takes both operands, the difference first; forget_all takes none, and the
    // others one each.
    if (what == mmco::forget_short || what == mmco::short_to_long) difference_of_pic_nums_minus1 = header_ue(bits);
    if (what != mmco::forget_short && what != mmco::forget_all) long_term = header_ue(bits);
  }
  return true;
}

bool parse_filter_control(bit_reader& bits, k264d_slice_hdr& header) {
  const u8 disable_idc = header_ue(bits);
  // Codes other than 1 and 2 keep the mode that the caller set before the call.
  header.filter = disable_idc == 1 ? filter_mode::off : disable_idc == 2 ? filter_mode::inside_slice : header.filter;
  if (header.filter == filter_mode::off) return true;
  for (i8* offset : {&header.filter_offset_a, &header.filter_offset_b}) {
    const i32 half = header_se(bits);
    if (std::abs(half) > 6) return false;
    *offset = static_cast<i8>(2 * half);
  }
  return true;
}

}  // namespace

bool parse_slice_header_start(bit_reader& bits, k264d_slice_hdr& header) {
  header.first_mb = header_ue(bits);
  const u32 code = header_ue(bits);
  const u32 type = code < 5 ? code : code - 5;
  if (type > to_int(slice_type::i) || bits.overrun()) return false;
  header.type = static_cast<slice_type>(type);
  header.pps_id = header_ue(bits);
  return true;
}

bool parse_slice_header_rest(bit_reader& bits, nal_hdr nal, const k264d_sps& sps, const k264d_pps& pps,
                             k264d_slice_hdr& header) {
  constexpr int qp_count = max_qp + 1;
  const bool inter = header.type != slice_type::i;
  header.picture = parse_picture_id(bits, nal, sps, pps);
  // A redundant slice is turned away like a malformed one.
  if (pps.redundant_pic_cnt_present && static_cast<u8>(header_ue(bits)) != 0) return false;
  if (inter && !parse_inter_prediction(bits, sps, pps, header)) return false;
  if (header.picture.is_reference && !parse_marking(bits, header.picture.idr, header.marking)) return false;
  if (inter && pps.cabac) header.cabac_init_idc = header_ue(bits);
  if (header.cabac_init_idc > 2) return false;
  // The QP wraps around modulo 52, and adding 156 keeps the sum from going negative: 26 with a
  // change of -30 gives 152, and so 48.
  header.qp = (pps.pic_init_qp + static_cast<i8>(header_se(bits)) + 3 * qp_count) % qp_count;
  header.filter = filter_mode::everywhere;
  if (pps.deblocking_control_present && !parse_filter_control(bits, header)) return false;
  if (const slice_group_params& groups = pps.slice_groups; groups.evolves()) {
    // Cycles are rounded up, and the field holds 0 to that number: 99 macroblocks at a rate of 10
    // make 10 cycles, read from 4 bits.
    const u32 cycles = (sps.mbs() + groups.change_rate - 1) / groups.change_rate;
    header.slice_group_change_cycle = bits.read(ceil_log2(cycles + 1));
  }
  return !bits.overrun();
}

}  // namespace vzr::h264
