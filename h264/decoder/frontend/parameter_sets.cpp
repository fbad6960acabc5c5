/*
 * Turns the payloads of sequence and picture parameter sets into records kept by id. Each receive
 * function parses into a local set, and keep() moves that into its place only if parsing
 * succeeded, so a damaged repeat leaves the earlier set as it was. Ranges are tested while
 * parsing, whereas a payload that ends too soon shows in one overrun test at the end.
 * choose_scaling_lists() combines the lists of a sequence set and a picture set.
 */
#include "h264/decoder/frontend/parameter_sets.h"

#include "h264/decoder/frontend/nal.h"
#include "h264/decoder/records.h"
#include "h264/kernels/tables.h"

namespace vzr::h264 {
namespace {

// Small elements count by their low byte, in range tests too.
u8 ue_byte(bit_reader& bits) { return static_cast<u8>(header_ue(bits)); }
i8 se_byte(bit_reader& bits) { return static_cast<i8>(header_se(bits)); }

// ---- Scaling lists ----

std::array<u8, 64> default_list(int list) {
  std::array<u8, 64> weights{};
  // Lists 0 to 2 share the first 4x4 table, 3 to 5 the second, and 6 and 7 have an 8x8 table each.
  // The weights are stored in scan order, like those that are sent.
  for (int i = 0; i < scaling_lists::size_of(list); ++i) {
    weights[i] = list < 6 ? default_scaling_4x4[list / 3][zigzag_4x4[i]] : default_scaling_8x8[list - 6][zigzag_8x8[i]];
  }
  return weights;
}

// 7.3.2.1.1.1.
std::array<u8, 64> parse_scaling_list(bit_reader& bits, int list) {
  std::array<u8, 64> weights{};
  u8 last = 8, next = 8;
  for (int i = 0; i < scaling_lists::size_of(list); ++i) {
    // Differences of 8, 4 and -20 give 16, 20 and then 0; from there nothing more is read and 20
    // fills the rest. Sums wrap at 256. A 0 in the very first position asks for the default list
    // instead.
    if (next) next = static_cast<u8>(last + se_byte(bits));
    if (i == 0 && !next) return default_list(list);
    weights[i] = last = next ? next : last;
  }
  return weights;
}

void parse_scaling_matrix(bit_reader& bits, int count, sent_scaling_lists& sent) {
  sent.present = bits.read_flag();
  for (int list = 0; sent.present && list < count; ++list) {
    sent.list_present[list] = bits.read_flag();
    if (sent.list_present[list]) sent.lists.weights[list] = parse_scaling_list(bits, list);
  }
}

// A list that is not sent is the one before it or, when it is the first of its kind, stays what it was.
void apply_sent_lists(const sent_scaling_lists& sent, scaling_lists& lists) {
  // Lists 1, 2, 4 and 5 copy a neighbour that this loop has already settled, so a list 0 that is
  // sent can serve 1 and 2 as well. Lists 0, 3, 6 and 7 keep what the caller put in `lists`.
  for (int list = 0; sent.present && list < scaling_lists::count; ++list) {
    if (sent.list_present[list]) {
      lists.weights[list] = sent.lists.weights[list];
    } else if (list < 6 && list % 3) {
      lists.weights[list] = lists.weights[list - 1];
    }
  }
}

// ---- Sequence parameter set ----

// Only 4:2:0 at 8 bits, with the transform, is decoded.
bool parse_sample_format(bit_reader& bits) {
  if (ue_byte(bits) != 1) return false;  // chroma_format_idc
  if (ue_byte(bits) != 0) return false;  // bit_depth_luma_minus8
  if (ue_byte(bits) != 0) return false;  // bit_depth_chroma_minus8
  return !bits.read_flag();              // qpprime_y_zero_transform_bypass_flag
}

bool parse_pic_order(bit_reader& bits, k264d_sps& sps) {
  sps.pic_order_cnt_type = ue_byte(bits);
  if (sps.pic_order_cnt_type == 0) {
    const int log2_max_lsb_minus4 = ue_byte(bits);
    // Larger values are refused, so the logarithm lies between 4 and 16.
    if (log2_max_lsb_minus4 > 12) return false;
    sps.log2_max_pic_order_cnt_lsb = log2_max_lsb_minus4 + 4;
  } else if (sps.pic_order_cnt_type == 1) {
    sps.delta_pic_order_always_zero = bits.read_flag();
    sps.offset_for_non_ref_pic = header_se(bits);
    sps.offset_for_top_to_bottom_field = header_se(bits);
    sps.pic_order_cycle_length = header_ue(bits);
    // Tested before the loop, since the length bounds the writes into the array.
    if (sps.pic_order_cycle_length > std::size(sps.offset_for_ref_frame)) return false;
    for (u32 i = 0; i < sps.pic_order_cycle_length; ++i) sps.offset_for_ref_frame[i] = header_se(bits);
  }
  // Type 2 sends nothing further; larger types are refused here.
  return sps.pic_order_cnt_type <= 2;
}

bool parse_geometry(bit_reader& bits, k264d_sps& sps) {
  // In 32 bits, 65536 by 65536 macroblocks would multiply to 0 and pass the size test.
  const u64 cols = u64{header_ue(bits)} + 1, rows = u64{header_ue(bits)} + 1;
  const bool frame_mbs_only = bits.read_flag();
  if (cols * rows > max_picture_mbs || !frame_mbs_only) return false;
  sps.mb_cols = static_cast<int>(cols);
  sps.mb_rows = static_cast<int>(rows);
  sps.direct_8x8_inference = bits.read_flag();
  if (!bits.read_flag()) return true;

  crop_margins& crop = sps.crop;
  // Margins come in steps of two luma samples: 1088 lines with a bottom value of 4 leave 1080. A
  // value cut to the bound still fails the test below, as twice the bound exceeds every accepted
  // width and height.
  for (int* margin : {&crop.left, &crop.right, &crop.top, &crop.bottom}) {
    *margin = 2 * static_cast<int>(std::min<u32>(header_ue(bits), max_picture_mbs * mb_size));
  }
  return crop.left + crop.right < sps.mb_cols * mb_size && crop.top + crop.bottom < sps.mb_rows * mb_size;
}

// E.1.2.
bool skip_hrd_parameters(bit_reader& bits) {
  const u32 cpb_cnt_minus1 = header_ue(bits);
  // This also bounds the loop, which reads one entry even for a value of 0.
  if (cpb_cnt_minus1 > 31) return false;
  bits.skip(8);
  for (u32 i = 0; i <= cpb_cnt_minus1; ++i) {
    header_ue(bits);
    header_ue(bits);
    bits.skip(1);
  }
  bits.skip(20);
  return true;
}

// E.1.1 up to the timing information, none of which the decoder uses.
bool skip_display_hints(bit_reader& bits) {
  constexpr u32 last_aspect_ratio_idc = 16, extended_sar = 255;
  if (bits.read_flag()) {
    const u32 aspect_ratio_idc = bits.read(8);
    // Only 255 is followed by an explicit ratio, two numbers of 16 bits; 17 to 254 are refused.
    if (aspect_ratio_idc == extended_sar) {
      bits.skip(32);
    } else if (aspect_ratio_idc > last_aspect_ratio_idc) {
      return false;
    }
  }
  if (bits.read_flag()) bits.skip(1);  // overscan
  if (bits.read_flag()) {              // video signal type
    bits.skip(4);
    if (bits.read_flag()) bits.skip(24);
  }
  if (bits.read_flag()) {  // chroma location
    header_ue(bits);
    header_ue(bits);
  }
  if (bits.read_flag()) bits.skip(65);  // timing
  return true;
}

bool parse_vui(bit_reader& bits, k264d_sps& sps) {
  if (!skip_display_hints(bits)) return false;
  bool has_hrd = false;
  for (int kind = 0; kind < 2; ++kind) {
    if (!bits.read_flag()) continue;
    if (!skip_hrd_parameters(bits)) return false;
    has_hrd = true;
  }
  // `has_hrd` counts as 0 or 1 here: the first flag is sent only after at least one set of HRD
  // parameters, the second in either case.
  bits.skip(has_hrd + 1);  // low_delay_hrd_flag, pic_struct_present_flag

  sps.bitstream_restriction = bits.read_flag();
  if (!sps.bitstream_restriction) return true;
  bits.skip(1);  // motion_vectors_over_pic_boundaries_flag
  for (int limit = 0; limit < 4; ++limit) {
    if (ue_byte(bits) > 16) return false;  // on bytes, bits and vector lengths
  }
  sps.num_reorder_frames = ue_byte(bits);
  sps.max_dec_frame_buffering = ue_byte(bits);
  // Needs max_num_ref_frames, which parse_sps() has read by then.
  return sps.max_dec_frame_buffering >= std::max(sps.num_reorder_frames, sps.max_num_ref_frames);
}

// From behind the id.
bool parse_sps(bit_reader& bits, k264d_sps& sps) {
  // Profiles 66 and 77 send neither a sample format nor scaling lists, so `scaling` keeps its
  // initial state.
  switch (sps.profile_idc) {
    case 66:
    case 77: break;
    case 100:
    case 110:
    case 122:
    case 144:
      if (!parse_sample_format(bits)) return false;
      parse_scaling_matrix(bits, scaling_lists::count, sps.scaling);
      break;
    default: return false;
  }
  const int log2_max_frame_num_minus4 = ue_byte(bits);
  if (log2_max_frame_num_minus4 > 12 || !parse_pic_order(bits, sps)) return false;
  sps.log2_max_frame_num = log2_max_frame_num_minus4 + 4;
  sps.max_num_ref_frames = ue_byte(bits);
  sps.gaps_in_frame_num_allowed = bits.read_flag();
  if (sps.max_num_ref_frames > max_references || !parse_geometry(bits, sps)) return false;
  // One test at the end also covers codes that read_ue() refused, because it leaves the reader
  // overrun.
  return (!bits.read_flag() || parse_vui(bits, sps)) && !bits.overrun();
}

// ---- Picture parameter set ----

// `spare` is a buffer that no set holds; it becomes the ids when it has their size.
status parse_slice_group_ids(bit_reader& bits, slice_group_params& groups, buffer<u8>& spare) {
  const isize units = static_cast<u16>(header_ue(bits)) + 1;
  const int id_bits = ceil_log2(groups.count);
  // Checked before the allocation, so that the size asked for is backed by bits that are there.
  // Three groups take 2 bits per id, and an id of 3 is then refused below.
  if (units * id_bits > bits.bits_left()) return status::invalid;
  // From here on the buffer belongs to `groups`, even on failure; receive_pps() takes it back from
  // there.
  groups.ids = std::move(spare);
  if (groups.ids.size() != static_cast<usize>(units)) VZR_TRY(groups.ids.allocate_uncleared(units));
  for (u8& id : groups.ids) {
    id = bits.read(id_bits);
    if (id >= groups.count) return status::invalid;
  }
  return status::ok;
}

// Up to the explicit ids.
bool parse_slice_groups(bit_reader& bits, slice_group_params& groups) {
  groups.count = ue_byte(bits) + 1;
  if (groups.count == 1) return true;
  if (groups.count > slice_group_params::max_count) return false;
  groups.type = static_cast<slice_group_map_type>(ue_byte(bits));
  switch (groups.type) {
    case slice_group_map_type::interleaved:
      for (int i = 0; i < groups.count; ++i) groups.run_length_minus1[i] = header_ue(bits);
      return true;
    case slice_group_map_type::dispersed:
    case slice_group_map_type::explicit_ids: return true;
    case slice_group_map_type::foreground:
      // The last group has no rectangle; it gets what the others leave.
      for (int i = 0; i < groups.count - 1; ++i) {
        groups.top_left[i] = header_ue(bits);
        groups.bottom_right[i] = header_ue(bits);
        if (groups.bottom_right[i] < groups.top_left[i]) return false;
      }
      return true;
    case slice_group_map_type::box_out:
    case slice_group_map_type::raster_scan:
    case slice_group_map_type::wipe:
      groups.change_direction = bits.read_flag();
      groups.change_rate = static_cast<u16>(header_ue(bits)) + 1;
      return true;
  }
  return false;
}

// From behind the slice groups.
bool parse_slice_defaults(bit_reader& bits, k264d_pps& pps) {
  constexpr int max_chroma_qp_offset = 12;
  for (u8& count : pps.num_ref_idx_default) {
    const int count_minus1 = ue_byte(bits);
    if (count_minus1 > 31) return false;
    count = count_minus1 + 1;
  }
  pps.weighted_pred = bits.read_flag();
  pps.weighted_bipred_idc = bits.read(2);
  pps.pic_init_qp = 26 + se_byte(bits);
  const int pic_init_qs = 26 + se_byte(bits);
  // The second offset equals the first unless the optional part below sends its own. That one is
  // clipped to the range, while a first offset outside it refuses the set.
  pps.chroma_qp_offset[0] = pps.chroma_qp_offset[1] = se_byte(bits);
  if (pps.weighted_bipred_idc > 2 || std::min(pps.pic_init_qp, pic_init_qs) < 0 ||
      std::max(pps.pic_init_qp, pic_init_qs) > max_qp || std::abs(pps.chroma_qp_offset[0]) > max_chroma_qp_offset) {
    return false;
  }
  pps.deblocking_control_present = bits.read_flag();
  pps.constrained_intra_pred = bits.read_flag();
  pps.redundant_pic_cnt_present = bits.read_flag();
  if (more_rbsp_data(bits)) {
    pps.transform_8x8_mode = bits.read_flag();
    // The two 8x8 lists are sent only along with the 8x8 transform.
    parse_scaling_matrix(bits, pps.transform_8x8_mode ? 8 : 6, pps.scaling);
    pps.chroma_qp_offset[1] = static_cast<i8>(clip(se_byte(bits), -max_chroma_qp_offset, max_chroma_qp_offset));
  }
  return !bits.overrun();
}

constexpr status validity(bool valid) { return valid ? status::ok : status::invalid; }

// From behind the id.
status parse_pps(bit_reader& bits, k264d_pps& pps, buffer<u8>& spare_ids) {
  const u32 sps_id = header_ue(bits);
  pps.sps_id = sps_id;
  pps.cabac = bits.read_flag();
  pps.bottom_field_pic_order_present = bits.read_flag();
  slice_group_params& groups = pps.slice_groups;
  if (sps_id > 31 || !parse_slice_groups(bits, groups)) return status::invalid;
  if (groups.type == slice_group_map_type::explicit_ids) VZR_TRY(parse_slice_group_ids(bits, groups, spare_ids));
  return validity(parse_slice_defaults(bits, pps));
}

// Stores a parsed set and settles what the caller hears. Out of memory is passed on with nothing
// changed. An invalid set is reported only if its place is still empty; otherwise the old set
// stays, becomes `last`, and the result is ok. A valid one is moved into the existing object, so
// the address of a set stays the same when it is replaced.
template <class Set>
status keep(owner<Set>& place, Set& parsed, status outcome, const Set*& last) {
  if (outcome == status::nomem) return outcome;
  if (!place) {
    VZR_TRY(outcome);
    place = make_owner<Set>();
    if (!place) return status::nomem;
  }
  if (!failed(outcome)) *place = std::move(parsed);
  last = place.get();
  return status::ok;
}

}  // namespace

scaling_lists choose_scaling_lists(const k264d_sps& sps, const k264d_pps& pps) {
  scaling_lists lists;
  if (!sps.scaling.present && !pps.scaling.present) {
    for (auto& weights : lists.weights) weights.fill(16);
    return lists;
  }
  // The order makes the fallback: defaults first, then the lists of the sequence set over them,
  // then those of the picture set. A list 0 that a picture matrix leaves out thus stays as the
  // sequence set left it.
  for (int list = 0; list < scaling_lists::count; ++list) lists.weights[list] = default_list(list);
  apply_sent_lists(sps.scaling, lists);
  apply_sent_lists(pps.scaling, lists);
  return lists;
}

status parameter_sets::receive_sps(bit_reader bits) {
  k264d_sps sps{};
  sps.profile_idc = bits.read(8);
  bits.skip(8);  // constraint flags
  sps.level_idc = bits.read(8);
  const u32 id = header_ue(bits);
  if (id >= std::size(sps_) || bits.overrun()) return status::invalid;
  // Goes up for any id in range, even if the set then proves invalid.
  ++generation_;
  return keep(sps_[id], sps, validity(parse_sps(bits, sps)), last_sps_);
}

status parameter_sets::receive_pps(bit_reader bits) {
  k264d_pps pps{};
  const u32 id = header_ue(bits);
  if (id >= std::size(pps_) || bits.overrun()) return status::invalid;
  ++generation_;
  // The ids of a set that is replaced, or that failed, are kept for the next: a stream that repeats its sets before
  // every picture allocates nothing once it has sent two.
  const status outcome = parse_pps(bits, pps, spare_ids_);
  // A failed parse gives up its own ids, a successful one those of the set it replaces, and the
  // first set under an id gives up none. This has to come before keep(), whose move overwrites the
  // old ids.
  buffer<u8>* const unused = failed(outcome) ? &pps.slice_groups.ids : pps_[id] ? &pps_[id]->slice_groups.ids : nullptr;
  // An empty buffer would only push out a usable spare.
  if (unused && !unused->empty()) spare_ids_ = std::move(*unused);
  return keep(pps_[id], pps, outcome, last_pps_);
}

}  // namespace vzr::h264
