#include "h264/decoder/entropy/slice_parser.h"

#include "common/wave/prefetch.h"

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

// The coefficients of a slot for the wave were last cleared by the transforms on other cores, and its records and
// motion were last read there. Each store that has to win its line back stalls the parse, and the parse sets the pace
// of the pipeline. So it parses a few macroblocks at a time, and asks for the lines of the next few and for those of
// the coefficients a little past the next free one before it does. On one thread the lines are in cache.
parsed_run slice_parser::parse_writing_ahead(slice_parser& parser, int length) {
  constexpr int group = 4;
  constexpr usize coefficient_bytes_ahead = 2048;
  write_ahead_cursor coefficients(parser.coefficients, parser.slot->coefficients_end());
  const auto ask_for = [&](int first, int end) {
    if (first < end) {
      prefetch_range<intent::write>(parser.mb + first, parser.mb + end);
      prefetch_range<intent::write>(parser.site.own + first, parser.site.own + end);
    }
    coefficients.ask_ahead_of(parser.coefficients, coefficient_bytes_ahead);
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
