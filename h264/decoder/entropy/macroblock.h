// The loop over a slice's macroblocks (7.3.4), for either coding.
//
// A `Syntax` object reads syntax elements and holds the reading state in registers, so it must be gone before another
// is made. No element fails on the spot: a bad value spoils the state, and one test after the macroblock finds it.
#pragma once

#include "h264/decoder/entropy/inter_macroblock.h"

namespace vzr::h264 {

template <class Syntax>
VZR_NOINLINE void parse_coded_mb(slice_parser& p) {
  Syntax::enter_coded_mb(p);
  const u32 type = Syntax(p).mb_type(), first_intra = first_intra_type(p.type);
  type < first_intra ? parse_inter_mb<Syntax>(p, type) : parse_intra_mb<Syntax>(p, type - first_intra);
  Syntax::leave_coded_mb(p);
}

// The neighbours in `slice`, the current one. The edges of the others are reset.
template <class Syntax>
VZR_INLINE u32 find_neighbours(slice_parser& p, const mb_record* mb, const mb_record* above, u16 slice) {
  if (VZR_LIKELY(mb[-1].slice == slice && above[-1].slice == slice && above[0].slice == slice &&
                 above[1].slice == slice)) {
    return all_neighbours;
  }
  const u32 avail = (mb[-1].slice == slice) * nb_left | (above[-1].slice == slice) * nb_top_left |
                    (above[0].slice == slice) * nb_top | (above[1].slice == slice) * nb_top_right;
  if (!(avail & nb_left)) p.left = Syntax::unavailable_edge;
  if (!(avail & nb_top)) *p.top = Syntax::unavailable_edge;
  return avail;
}

template <class Syntax>
VZR_INLINE parsed_run parse_macroblocks(slice_parser& p, int length) {
  const slice_type type = p.type;
  const reference_pair skip_refs = pair_of(p.references[0][0], no_reference);
  mb_record* mb = p.mb;
  const mb_record* above = mb - p.slot->record_stride();
  // Stores to the records could alias the slice's header, so its number is read once here. Slices decoded earlier
  // in the picture have higher numbers, those of earlier pictures lower ones.
  const u16 slice = p.blank.slice;
  for (int done = 0; done < length; ++done, p.mb = ++mb, ++above, ++p.top, ++p.site.own, ++p.address) {
    if (VZR_UNLIKELY(mb->slice >= slice)) return {done, run_end::error};
    static_cast<mb_header&>(*mb) = p.blank;
    mb->transform_8x8 = false;
    mb->avail = p.site.avail = find_neighbours<Syntax>(p, mb, above, slice);

    if (type != slice_type::i && Syntax::mb_skipped(p)) {
      type == slice_type::p ? derive_skip_motion(p.site, skip_refs)
                            : derive_direct_motion(p.direct, p.site, p.address, *mb);
      Syntax::leave_skipped_mb(p);
    } else {
      parse_coded_mb<Syntax>(p);
    }

    const run_end end = Syntax::after_mb(p);
    if (VZR_LIKELY(end == run_end::more)) continue;
    if (end == run_end::end_of_slice) return {done + 1, end};
    mb->slice = 0;
    return {done, end};
  }
  return {length, run_end::more};
}

}  // namespace vzr::h264
