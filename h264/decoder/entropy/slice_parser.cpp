#include "h264/decoder/entropy/slice_parser.h"

namespace vzr::h264 {

void slice_parser::begin_slice(const k264d_slice_hdr& header, const k264d_sps& sps, const k264d_pps& pps,
                               const bit_reader& reader) {
  type = header.type;
  transform_8x8_mode = pps.transform_8x8_mode;
  constrained_intra_pred = pps.constrained_intra_pred;
  direct.inference_8x8 = sps.direct_8x8_inference;
  std::ranges::copy(pps.chroma_qp_offset, chroma_qp_offset);
  std::ranges::copy(header.num_ref_idx_active, num_ref_idx_active);
  set_qp(header.qp);

  bits = reader;
  if (pps.cabac) {
    constexpr int i_slice_table = 3;
    cabac.init_contexts(type == slice_type::i ? i_slice_table : header.cabac_init_idc, header.qp);
    cabac.end = bits.data() + bits.size_in_bytes();
    cabac.start(bits.data() + bits.bytes_consumed());
    had_qp_delta = false;
    parse_macroblocks_ = parse_cabac_macroblocks;
  } else {
    stop_bit = stop_bit_position(bits);
    skip_run = 0;
    parse_macroblocks_ = parse_cavlc_macroblocks;
  }
  parse_run_ = slot->is_handed_over ? parse_writing_ahead : parse_macroblocks_;
}

parsed_run slice_parser::parse_run(int x, int y, int length) {
  store = slot->coefficients();
  slot->clear_coefficients_up_to(coefficients - store + length * usize{mb_coefficients});
  top = &columns[x];
  mb = slot->record_at(x, y);
  site = {slot->motion_at(x, y), slot->mb_cols, 0};
  address = y * slot->mb_cols + x;
  return parse_run_(*this, length);
}

namespace {

VZR_INLINE void prefetch_for_write(const void* begin, const void* end) {
  constexpr std::uintptr_t line = 64;
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  for (auto at = reinterpret_cast<std::uintptr_t>(begin) & ~(line - 1); at < last; at += line) {
    simd::prefetch_for_write(reinterpret_cast<const void*>(at));
  }
}

}  // namespace

// The coefficients of a slot for the wave were last cleared by the transforms on other cores, and its records and
// motion were last read there. Each store that has to win its line back stalls the parse, and the parse sets the pace
// of the pipeline. So it parses a few macroblocks at a time, and asks for the lines of the next few and for those of
// the coefficients a little past the next free one before it does. On one thread the lines are in cache.
parsed_run slice_parser::parse_writing_ahead(slice_parser& parser, int length) {
  constexpr int group = 4;
  constexpr usize coefficients_ahead = 1024;
  const i16* const store_end = parser.slot->coefficients_end();
  const i16* asked = parser.coefficients;
  const auto ask_for = [&](int first, int end) {
    if (first < end) {
      prefetch_for_write(parser.mb + first, parser.mb + end);
      prefetch_for_write(parser.site.own + first, parser.site.own + end);
    }
    const i16* const until = std::min<const i16*>(parser.coefficients + coefficients_ahead, store_end);
    if (asked < until) prefetch_for_write(asked, until);
    asked = std::max(asked, until);
  };

  ask_for(0, std::min(group, length));
  for (int done = 0;;) {
    const int remaining = length - done;
    ask_for(group, std::min(2 * group, remaining));
    const parsed_run run = parser.parse_macroblocks_(parser, std::min(group, remaining));
    done += run.length;
    if (run.end != run_end::more || done == length) return {done, run.end};
  }
}

}  // namespace vzr::h264
