// The lookup tables among which a picture header chooses, and the quantiser's.
#pragma once

#include "mpeg4v3_wmv/codes/run_level_codes.h"
#include "vc1/decoder/symbols.h"

namespace vzr::vc1 {

using pattern_vlc = vlc_view<u8, 8>;
using dc_vlc = vlc_view<u8, 8>;
using mv_vlc = vlc_view<mv_symbol, 9>;
using coding_set = wmv::run_level_set;

struct transform_vlcs {
  vlc_view<transform_symbol, 6> ttmb;
  vlc_view<transform_symbol, 6, false> ttblk;
  vlc_view<u8, 6, false> subblkpat;
};

// By TRANSACFRM; entry 3 stands in for entry 0 up to PQINDEX 8.
extern const coding_set intra_coding_sets[4];
extern const coding_set inter_coding_sets[4];

extern const dc_vlc luma_dc_vlcs[2];
extern const dc_vlc chroma_dc_vlcs[2];
extern const pattern_vlc intra_cbpcy_vlc;
extern const pattern_vlc cbpcy_vlcs[4];
extern const mv_vlc mv_vlcs[4];
extern const transform_vlcs transform_vlcs_by_range[3];

// MQUANT and HALFQP as one number, 2 * MQUANT + HALFQP - 1. That is the divisor of AC scaling (8.1.3.15).
class quantizer {
 public:
  static constexpr int max_mquant = 31;

  quantizer() = default;
  constexpr explicit quantizer(int mquant, bool half_step = false) : index_(2 * mquant + half_step - 1) {}

  constexpr int index() const { return index_; }
  constexpr int mquant() const { return (index_ + 1) >> 1; }
  constexpr int ac_step() const { return index_ + 1; }
  constexpr int dc_step() const { return mquant() < 4 ? 1 << mquant() : mquant() / 2 + 6; }

  friend bool operator==(quantizer, quantizer) = default;

 private:
  u8 index_;
};

}  // namespace vzr::vc1
