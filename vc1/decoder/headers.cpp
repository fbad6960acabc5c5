/*
 * Decodes one picture header into a picture_header and its bitplanes. vld_plh starts from the
 * defaults of a skipped picture, then runs the parser for advanced profile or the one for simple
 * and main. The fields carry no tags, so each read must keep its place. Many depend on earlier
 * results: the picture type picks the branches, and PQUANT picks modes and tables. The reads do
 * not check for the end of the data themselves; one overrun test at the close does.
 */
#include "vc1/decoder/headers.h"

#include "vc1/decoder/codes.h"

namespace vzr::vc1 {
namespace {

constexpr auto bfraction_vlc = make_vlc<bfraction_codes, 7>(0);

enum class mv_mode { quarter, mixed, half, half_bilinear };

// Serves for one header. read_quantizer must run before the inter fields and the coefficient
// tables, which use pquant and fine_.
class header_parser {
 public:
  header_parser(bit_reader& reader, const stream_state& stream, bitplanes& planes, picture_header& header)
      : reader_(reader),
        stream_(stream),
        sequence_(stream.sequence),
        tools_(stream.tools),
        planes_(planes),
        header_(header) {}

  status parse_simple_main() {
    reader_.skip(sequence_.has_interpfrm + 2);  // INTERPFRM, FRMCNT
    header_.range_reduced = sequence_.has_rangeredfrm && reader_.read_flag();
    header_.type = read_simple_main_type();
    if (header_.type == picture_type::b) VZR_TRY(read_bfraction());
    if (header_.is_intra()) reader_.skip(7);  // BF
    VZR_TRY(read_quantizer());
    read_mv_range();
    // Any other RESPIC would change the picture's size.
    if (sequence_.has_respic && header_.is_anchor() && reader_.read(2) != 0) return status::bitstream;
    // An intra picture sets rounding to 1, a P picture flips the last value and a B picture keeps
    // it: I, P, B, P gives 1, 0, 0, 1.
    header_.rounding = header_.is_intra() ? 1 : stream_.rounding ^ (header_.type == picture_type::p);

    if (!header_.is_intra()) VZR_TRY(read_inter_fields());
    read_coefficient_tables();
    return status::ok;
  }

  status parse_advanced() {
    using enum picture_type;
    constexpr picture_type types[] = {p, b, i, bi, skipped};
    header_.type = types[reader_.read_unary<0>(4)];
    if (sequence_.has_tfcntr && header_.type != skipped) reader_.skip(8);
    const usize rptfrm = sequence_.has_rptfrm ? reader_.read(2) : 0;
    // Each pan-scan window takes 64 bits, and there is one more of them than RPTFRM says: 2 skips
    // 192 bits.
    if (tools_.pan_scan && reader_.read_flag()) reader_.skip((rptfrm + 1) * (18 + 18 + 14 + 14));
    if (header_.type == skipped) return status::ok;

    header_.rounding = reader_.read_flag();
    reader_.skip(sequence_.has_interpfrm);
    if (header_.type == b) VZR_TRY(read_bfraction());
    VZR_TRY(read_quantizer());
    if (sequence_.has_postproc) reader_.skip(2);

    if (header_.is_intra()) return read_advanced_intra_fields();
    read_mv_range();
    VZR_TRY(read_inter_fields());
    read_coefficient_tables();
    return status::ok;
  }

 private:
  picture_type read_simple_main_type() {
    constexpr u32 bi_bfraction = 0b1111111;
    if (reader_.read_flag()) return picture_type::p;
    // Without B pictures the type is a single bit, so the second flag must stay unread.
    if (!sequence_.has_b_pictures || reader_.read_flag()) return picture_type::i;
    // Only peeks, since the fraction of a B picture must remain for read_bfraction.
    if (reader_.peek(7) != bi_bfraction) return picture_type::b;
    reader_.skip(7);
    return picture_type::bi;
  }

  status read_bfraction() {
    header_.bfraction = bfraction_vlc.read(reader_);
    return header_.bfraction ? status::ok : status::bitstream;
  }

  status read_quantizer() {
    const int pqindex = static_cast<int>(reader_.read(5));
    if (pqindex == 0) return status::bitstream;
    fine_ = pqindex <= 8;
    const bool translated = tools_.quantizer == quantizer_mode::implicit && !fine_;
    // Implicit mode spreads the indices above 8: 9 becomes 6, 28 becomes 25, 29 becomes 27 and 31
    // stays 31. fine_ goes by the index, not by the result.
    header_.pquant = !translated ? pqindex : pqindex <= 28 ? pqindex - 3 : 2 * pqindex - 31;
    header_.quant = quantizer(header_.pquant, fine_ && reader_.read_flag());
    switch (tools_.quantizer) {
      case quantizer_mode::implicit: header_.uniform = fine_; break;
      case quantizer_mode::explicit_per_picture: header_.uniform = reader_.read_flag(); break;
      case quantizer_mode::non_uniform: header_.uniform = false; break;
      case quantizer_mode::uniform: header_.uniform = true; break;
    }
    // Tests the translated value: in implicit mode, index 11 gives 8 and no smoothing, index 12
    // gives 9.
    if (tools_.overlap && header_.pquant >= 9 && header_.type != picture_type::b) header_.overlap = overlap_mode::all;
    return status::ok;
  }

  void read_mv_range() {
    const int range = tools_.extended_mv ? reader_.read_unary<0>(3) : 0;
    // Ranges 0 to 3 give 9x8, 10x9, 12x10 and 13x11 bits.
    header_.mv_bits_x = 9 + range + range / 2;
    header_.mv_bits_y = 8 + range;
  }

  status read_advanced_intra_fields() {
    VZR_TRY(planes_.ac_pred.parse(reader_));
    // CONDOVER is coded only if PQUANT has not already turned smoothing on for the whole picture.
    if (tools_.overlap && header_.overlap == overlap_mode::none) {
      header_.overlap = static_cast<overlap_mode>(reader_.read_unary<0>(2));  // CONDOVER
      if (header_.overlap == overlap_mode::per_mb) VZR_TRY(planes_.overlap.parse(reader_));
    }
    read_coefficient_tables();
    read_vop_dquant();
    return status::ok;
  }

  status read_inter_fields() {
    const mv_mode mode = header_.type == picture_type::p ? read_p_mv_mode()
                         : reader_.read_flag()           ? mv_mode::quarter
                                                         : mv_mode::half_bilinear;
    header_.mixed_mv = mode == mv_mode::mixed;
    header_.bilinear = mode == mv_mode::half_bilinear;
    header_.half_sample = mode == mv_mode::half || mode == mv_mode::half_bilinear;
    // Outside mixed mode this plane is left as it was, so vld_mb_p has to test mixed_mv before it
    // asks for a flag.
    if (header_.mixed_mv) VZR_TRY(planes_.four_mv.parse(reader_));
    if (header_.type == picture_type::b) VZR_TRY(planes_.direct.parse(reader_));
    VZR_TRY(planes_.skip.parse(reader_));

    header_.mv_codes = mv_vlcs[reader_.read(2)];
    header_.cbpcy_codes = cbpcy_vlcs[reader_.read(2)];
    read_vop_dquant();
    if (tools_.variable_transform) {
      // A set flag gives one transform type for the whole picture. Without variable transforms,
      // ttfrm keeps its 8x8 default.
      header_.has_ttmb = !reader_.read_flag();
      if (!header_.has_ttmb) header_.ttfrm = {static_cast<transform_type>(reader_.read(2)), 0, false};
    }
    // PQUANT up to 4 takes the first entry, 5 to 12 the second, 13 and above the third.
    header_.transform_codes = transform_vlcs_by_range[(header_.pquant >= 5) + (header_.pquant >= 13)];
    return status::ok;
  }

  // MVMODE, and after intensity compensation MVMODE2, which lacks that code.
  mv_mode read_p_mv_mode() {
    using enum mv_mode;
    constexpr mv_mode modes[2][4] = {{quarter, mixed, half, half_bilinear}, {half_bilinear, quarter, half, mixed}};
    constexpr int intensity_code = 3;
    // Counts the zeros before a one: 0001 gives 3, the intensity code, while 0000 gives 4, which
    // std::min below folds onto the last mode.
    int code = reader_.read_unary<1>(4);
    if (code == intensity_code) {
      code = reader_.read_unary<1>(3);
      const int lumscale = static_cast<int>(reader_.read(6));
      header_.intensity = intensity_compensation(lumscale, reader_.read_signed(6));
    }
    return modes[header_.pquant > 12][std::min(code, 3)];
  }

  void read_vop_dquant() {
    enum dqprofile : u32 { four_edges, two_edges, one_edge, all_macroblocks };
    constexpr u8 edge_pairs[] = {left_edge | top_edge, top_edge | right_edge, right_edge | bottom_edge,
                                 bottom_edge | left_edge};
    // DQUANT 2 has neither the flag nor the profile in the stream and always means all four edges.
    const bool implied = tools_.dquant == 2;
    if (tools_.dquant == 0 || (!implied && !reader_.read_flag())) return;

    header_.mquant = mquant_mode::edges;
    switch (implied ? four_edges : reader_.read(2)) {
      case four_edges: header_.altpquant_edges = left_edge | top_edge | right_edge | bottom_edge; break;
      case two_edges: header_.altpquant_edges = edge_pairs[reader_.read(2)]; break;
      // Relies on the bit values of picture_edge following the coded order: 2 gives 4, the right
      // edge.
      case one_edge: header_.altpquant_edges = 1 << reader_.read(2); break;
      case all_macroblocks: header_.mquant = reader_.read_flag() ? mquant_mode::two_levels : mquant_mode::any_level;
    }
    // Here the macroblocks bring their own values, so no PQDIFF follows.
    if (header_.mquant == mquant_mode::any_level) return;
    const u32 pqdiff = reader_.read(3);
    // With PQUANT 10, a PQDIFF of 2 gives 13; 7 is the escape to a plain five-bit value.
    header_.altpquant = pqdiff == 7 ? reader_.read(5) : header_.pquant + pqdiff + 1;
  }

  int read_coding_set() {
    const int transacfrm = reader_.read_unary<0>(2);
    // Codes 0, 10 and 11 give 0, 1 and 2; a fine quantiser takes set 3 in place of 0.
    return transacfrm == 0 && fine_ ? 3 : transacfrm;
  }

  void read_coefficient_tables() {
    const int set = read_coding_set();
    header_.inter_set = inter_coding_sets[set];
    // An intra picture codes a second index for luma, after the first; other pictures use one
    // index for both sets.
    header_.intra_luma_set = intra_coding_sets[header_.is_intra() ? read_coding_set() : set];
    const bool transdctab = reader_.read_flag();
    header_.luma_dc_codes = luma_dc_vlcs[transdctab];
    header_.chroma_dc_codes = chroma_dc_vlcs[transdctab];
  }

  bit_reader& reader_;
  const stream_state& stream_;
  const sequence_header& sequence_;
  const coding_tools& tools_;
  bitplanes& planes_;
  picture_header& header_;
  bool fine_ = false;  // PQINDEX is 8 or less
};

}  // namespace

picture_header skipped_picture(const stream_state& stream) {
  picture_header header;
  header.advanced = stream.sequence.advanced;
  header.tools = stream.tools;
  header.rounding = stream.rounding;
  return header;
}

// The reset comes first because it also sets header.advanced, which picks the parser. After a
// failure, the header and the planes may be partly filled.
status vld_plh(bit_reader& reader, const stream_state& stream, bitplanes& planes, picture_header& header) {
  header = skipped_picture(stream);
  header_parser parser(reader, stream, planes, header);
  VZR_TRY(header.advanced ? parser.parse_advanced() : parser.parse_simple_main());
  return reader.overrun() ? status::bitstream : status::ok;
}

}  // namespace vzr::vc1
