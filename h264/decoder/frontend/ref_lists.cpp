/*
 * Chooses the pictures a P or B slice may predict from and turns that choice into the forms its
 * users need. build_ref_lists sorts the references, cuts the lists to their active lengths and
 * applies the header's commands. name_references, describe_prediction and set_up_direct then work
 * from the finished lists, and set_up_direct also needs the names. Entries point into the picture
 * buffer and may be null, which each of the three handles in its own way.
 */
#include "h264/decoder/frontend/ref_lists.h"

#include <optional>

#include "h264/decoder/frontend/marking.h"

namespace vzr::h264 {
namespace {

// ---- Initial lists (8.2.4.2) ----

// The reference pictures by ascending `short_term_rank`, then the long-term ones by ascending number. Only a damaged
// stream has two of one rank: the later one comes first, whatever places the buffer gave them (marking.h).
template <class Rank>
ref_list sorted_references(const k264d_dpb& dpb, bool with_inferred, Rank short_term_rank) {
  // Beyond any short-term rank: in B lists the side bit and the distance together stay below 2 to
  // the power of 33.
  constexpr i64 long_term_rank = i64{1} << 40;
  const auto rank = [&](const k264d_dpb_pic& entry) {
    const i64 number =
        entry.mark == marking::long_term ? long_term_rank + entry.long_term_frame_idx : short_term_rank(entry);
    return std::pair(number, ~entry.serial);
  };
  ref_list list{};
  int count = 0;
  for (const k264d_dpb_pic& entry : dpb.pictures) {
    if (!entry.is_reference() || (entry.inferred && !with_inferred)) continue;
    int at = count++;
    for (; at > 0 && rank(*list[at - 1]) > rank(entry); --at) list[at] = list[at - 1];
    list[at] = &entry;
  }
  return list;
}

ref_lists initial_p_lists(const k264d_dpb& dpb, pic_numbering numbering) {
  return {sorted_references(dpb, true, [&](const k264d_dpb_pic& entry) { return -numbering.pic_num(entry); })};
}

// Each list runs outwards from the current picture, first on its own side of it and then on the other.
ref_lists initial_b_lists(const k264d_dpb& dpb, i32 poc, bool inferred_have_counts) {
  ref_lists lists;
  for (int list = 0; list < 2; ++list) {
    lists[list] = sorted_references(dpb, inferred_have_counts, [&](const k264d_dpb_pic& entry) {
      // For a current count of 8 and references at 0, 4, 12 and 16, list 0 becomes 4, 0, 12, 16
      // and list 1 becomes 12, 16, 4, 0. Distances fit below bit 32, so the side decides first.
      const bool other_side = (entry.poc > poc) != list;
      return (i64{other_side} << 32) + std::abs(i64{entry.poc} - poc);
    });
  }
  // The lists come out equal when, for example, all references lie on one side; the swap lets list
  // 1 start with another picture. It has to see the lists before they are cut to their active
  // lengths.
  if (lists[1][1] && lists[0] == lists[1]) std::swap(lists[1][0], lists[1][1]);
  return lists;
}

// ---- Modification (8.2.4.3) ----

// Puts `picture` at `index` and removes its later appearance.
void move_to(ref_list& list, int length, int index, const k264d_dpb_pic* picture) {
  if (index >= length) return;
  // Moving C to the front of A B C D first gives C A B C D, using the spare entry, and the loop
  // then drops the second C. A picture new to the list pushes D into the spare entry, which is
  // cleared at the end.
  std::copy_backward(&list[index], &list[length], list.data() + length + 1);
  list[index] = picture;
  int kept = index + 1;
  for (int i = kept; i <= length; ++i) {
    if (list[i] && list[i] != picture) list[kept++] = list[i];
  }
  list[length] = nullptr;
}

// A command that names no picture is passed over; but in list 0 a short-term one ends the modification.
void modify(k264d_dpb& dpb, pic_numbering numbering, const k264d_slice_hdr& header, int which, ref_list& list) {
  using kind = list_modification::kind;
  const list_modification& modification = header.modifications[which];
  int predicted = numbering.frame_num, index = 0;
  for (const auto [what, operand] : std::span(modification.commands, modification.count)) {
    const k264d_dpb_pic* picture = nullptr;
    if (what == kind::long_term) {
      picture = find_long_term(dpb, operand);
    } else {
      // The prediction carries over between commands. From frame_num 2 of 16, going back 4 gives
      // 14, which exceeds 2 and so stands for picture number -2.
      predicted = (predicted + (what == kind::add ? operand + 1 : -operand - 1)) & (numbering.max_frame_num - 1);
      const int pic_num = predicted > numbering.frame_num ? predicted - numbering.max_frame_num : predicted;
      picture = find_short_term(dpb, numbering, pic_num);
      if (!picture && which == 0) return;
    }
    // The index moves on only when a picture was found, so a skipped command leaves no hole.
    if (picture) move_to(list, header.num_ref_idx_active[which], index++, picture);
  }
}

// ---- Distances ----

// DistScaleFactor (8.4.1.2.3); none when the distances mean nothing.
std::optional<int> dist_scale_factor(i32 poc, const k264d_dpb_pic* ref0, const k264d_dpb_pic* ref1) {
  // Requiring different counts also keeps td from being zero in the division below.
  if (!ref0 || !ref1 || ref0->mark == marking::long_term || ref0->poc == ref1->poc) return {};
  const int tb = clip(wrapping_sub(poc, ref0->poc), -128, 127);
  const int td = clip(wrapping_sub(ref1->poc, ref0->poc), -128, 127);
  // Halfway between counts 0 and 8, tb is 4, td is 8 and tx is 2048, which gives 128.
  const int tx = (16384 + std::abs(td / 2)) / td;
  return clip((tb * tx + 32) >> 6, -1024, 1023);
}

// 8.4.2.3.1.
i16 implicit_weight1(i32 poc, const k264d_dpb_pic* ref0, const k264d_dpb_pic* ref1) {
  constexpr int half = 32;
  const std::optional<int> factor = dist_scale_factor(poc, ref0, ref1);
  if (!factor || ref1->mark == marking::long_term) return half;
  // A picture at 2 between 0 and 8 has factor 64 and so weight 16, below half: the farther ref1
  // counts for less.
  const int weight = *factor >> 2;
  return static_cast<i16>(weight < -64 || weight > 128 ? half : weight);
}

}  // namespace

ref_lists build_ref_lists(k264d_dpb& dpb, const k264d_sps& sps, const k264d_slice_hdr& header, i32 poc) {
  const pic_numbering numbering{header.picture.frame_num, static_cast<int>(sps.max_frame_num())};
  // With type 0 the frames inferred for a gap got count 0, which says nothing of their position,
  // so B lists leave them out.
  ref_lists lists = header.type == slice_type::b ? initial_b_lists(dpb, poc, sps.pic_order_cnt_type != 0)
                                                 : initial_p_lists(dpb, numbering);
  for (int list = 0; list < header.list_count(); ++list) {
    std::fill(lists[list].begin() + header.num_ref_idx_active[list], lists[list].end(), nullptr);
    modify(dpb, numbering, header, list, lists[list]);
  }
  return lists;
}

void name_references(const k264d_dpb& dpb, const ref_lists& lists, reference (&names)[2][max_references]) {
  for (int list = 0; list < 2; ++list) {
    for (int index = 0; index < max_references; ++index) {
      // An empty entry borrows the list's first picture but keeps its own index; dpb_places stands
      // for no picture at all.
      const k264d_dpb_pic* const picture = lists[list][index] ? lists[list][index] : lists[list][0];
      names[list][index] = make_reference(index, picture ? dpb.place_of(*picture) : dpb_places);
    }
  }
}

slice_prediction describe_prediction(const ref_lists& lists, const k264d_slice_hdr& header, i32 poc) {
  slice_prediction prediction{};
  for (int list = 0; list < 2; ++list) {
    for (int index = 0; index < header.num_ref_idx_active[list]; ++index) {
      if (const k264d_dpb_pic* const picture = lists[list][index]; !picture) {
        prediction.missing[list] |= 1 << index;
      } else if (!picture->inferred) {
        prediction.origins[list][index] = picture->frame.y.origin;
      }
    }
  }

  prediction.mode = header.weight_mode;
  if (header.weight_mode == weighting::explicit_weights) {
    const auto& weighted = header.weights.weighted;
    prediction.table = header.weights;
    if (!(weighted[0][0] | weighted[0][1] | weighted[1][0] | weighted[1][1])) prediction.mode = weighting::none;
  } else if (header.weight_mode == weighting::implicit_weights) {
    for (int i = 0; i < header.num_ref_idx_active[0]; ++i) {
      for (int j = 0; j < header.num_ref_idx_active[1]; ++j) {
        prediction.implicit_weight1[i][j] = implicit_weight1(poc, lists[0][i], lists[1][j]);
      }
    }
  }
  return prediction;
}

void set_up_direct(const ref_lists& lists, const k264d_slice_hdr& header, i32 poc,
                   const reference (&names)[2][max_references], direct_tables& direct) {
  const k264d_dpb_pic* const colocated = lists[1][0];
  const bool has_motion = colocated && !colocated->inferred;
  direct.spatial = header.direct_spatial;
  direct.first_refs = pair_of(names[0][0], names[1][0]);
  direct.colocated = has_motion ? colocated->motion.data() : nullptr;
  direct.colocated_is_short_term = has_motion && colocated->mark == marking::short_term;
  if (direct.spatial) return;

  const auto entry_for = [&](int index) -> direct_tables::temporal_entry {
    return {pair_of(names[0][index], names[1][0]),
            dist_scale_factor(poc, lists[0][index], colocated).value_or(direct_tables::unscaled)};
  };
  // Places not matched below fall back to the first picture of list 0.
  std::ranges::fill(direct.by_place, entry_for(0));
  static_assert(dpb_places < direct_tables::places - 1);
  // Runs downwards so that the lowest index wins when a picture is listed twice.
  for (int index = header.num_ref_idx_active[0] - 1; has_motion && index >= 0; --index) {
    if (!lists[0][index]) continue;
    const int place = place_of(names[0][index]);
    // Equal serials show that the place still holds the picture it held when the colocated one was
    // decoded; otherwise the stored motion refers to a picture since replaced.
    if (colocated->serial_at_place[place] == lists[0][index]->serial) direct.by_place[place] = entry_for(index);
  }
}

}  // namespace vzr::h264
