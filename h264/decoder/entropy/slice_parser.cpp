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
}

parsed_run slice_parser::parse_run(int x, int y, int length) {
  store = slot->coefficients();
  slot->clear_coefficients_up_to(coefficients - store + length * usize{mb_coefficients});
  top = &columns[x];
  mb = slot->record_at(x, y);
  site = {slot->motion_at(x, y), slot->mb_cols, 0};
  address = y * slot->mb_cols + x;
  return parse_macroblocks_(*this, length);
}

}  // namespace vzr::h264
