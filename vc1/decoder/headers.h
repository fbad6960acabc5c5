// The progressive picture header (SMPTE 421M 7.1.1).
#pragma once

#include "vazurizor/vc1.h"
#include "vc1/decoder/bitplane.h"
#include "vc1/decoder/sequence.h"
#include "vc1/decoder/tables.h"
#include "vc1/kernels/transform.h"

namespace vzr::vc1 {

enum class picture_type : u8 {
  i = KVC1D_PICTURE_I,
  bi = KVC1D_PICTURE_BI,
  p = KVC1D_PICTURE_P,
  b = KVC1D_PICTURE_B,
  skipped = KVC1D_PICTURE_SKIPPED,
};

enum class overlap_mode : u8 { none, all, per_mb };

// How the macroblocks get their quantisers (VOPDQUANT).
enum class mquant_mode : u8 { fixed, edges, two_levels, any_level };
enum picture_edge : u8 { left_edge = 1, top_edge = 2, right_edge = 4, bottom_edge = 8 };

// All that the macroblocks of a picture need from the headers, so that a later entry point cannot reach it.
struct picture_header {
  picture_type type = picture_type::skipped;
  bool advanced = false;
  coding_tools tools;
  bool range_reduced = false;
  overlap_mode overlap = overlap_mode::none;

  int pquant = 0;
  quantizer quant{1};  // of a macroblock that has none of its own
  bool uniform = true;
  mquant_mode mquant = mquant_mode::fixed;
  u8 altpquant = 0;  // checked where a macroblock takes it
  u8 altpquant_edges = 0;

  int mv_bits_x = 0;  // vectors wrap at so many bits
  int mv_bits_y = 0;
  bool half_sample = false;
  bool bilinear = false;
  bool mixed_mv = false;
  int rounding = 0;
  int bfraction = 0;  // in 256ths
  frame_map intensity;

  bool has_ttmb = false;
  transform_symbol ttfrm = {t8x8, all_quarters, false};

  mv_vlc mv_codes;
  pattern_vlc cbpcy_codes;
  transform_vlcs transform_codes;
  dc_vlc luma_dc_codes, chroma_dc_codes;
  coding_set intra_luma_set{}, inter_set{};  // intra chroma blocks use the inter set

  bool is_intra() const { return type == picture_type::i || type == picture_type::bi; }
  bool is_anchor() const { return type != picture_type::b && type != picture_type::bi; }

  dequantizer dequantizer_of(quantizer q) const { return {q.ac_step(), uniform ? 0 : q.mquant()}; }

  // Without overlap smoothing, the intra pictures of simple and main profile code the samples' own level.
  int intra_bias() const { return is_intra() && !advanced && overlap == overlap_mode::none ? 0 : 128; }
};

// What a picture header depends on.
struct stream_state {
  sequence_header sequence;
  coding_tools tools;
  int rounding = 0;  // of the picture before; simple and main profile only
};

// The header of a skipped picture that has no bits at all.
picture_header skipped_picture(const stream_state& stream);

// Leaves the header's bitplanes in `planes`.
status vld_plh(bit_reader& reader, const stream_state& stream, bitplanes& planes, picture_header& header);

}  // namespace vzr::vc1
