// The encoders' quantiser: the counterpart of H.263 6.2.1, which is also the second method of MPEG-4 Part 2.
#pragma once

#include "h263/tables.h"

namespace vzr::h263 {

// For each position of the zigzag scan, 8 * row + column: the order in which fdct leaves a block.
inline constexpr scan_order raster_zigzag = [] {
  scan_order places{};
  for (int i = 0; i < 64; ++i) {
    for (int place = 0; place < 64; ++place) {
      if (coef_index(place / 8, place % 8) == tbl_scan_zig[i]) places[i] = place;
    }
  }
  return places;
}();

// |level| = min((|coefficient| - dead zone) / (2 * quant), max_level)
class quantiser {
 public:
  static constexpr quantiser for_intra(int quant, int max_level) { return {quant, 0, max_level}; }
  static constexpr quantiser for_inter(int quant, int max_level) { return {quant, quant >> 1, max_level}; }

  // Whether a coefficient of this magnitude has level 0.
  constexpr bool drops(int magnitude) const { return magnitude < dead_zone_ + step_; }

  // Returns the set of zigzag positions whose level is not 0. Unless that is empty, `levels` receives the magnitudes of
  // all 64, in the order of `coefficients`.
  u64 quantise(u16* levels, const i16* coefficients) const;

  // The magnitude that a decoder makes of a level above 0, before it saturates.
  constexpr int dequantise(int level) const { return level * step_ + odd_quant_; }

 private:
  constexpr quantiser(int quant, int dead_zone, int max_level)
      : step_(2 * quant),
        odd_quant_((quant - 1) | 1),
        dead_zone_(dead_zone),
        max_level_(max_level),
        shift_(floor_log2(step_)),
        reciprocal_(((1 << (15 + shift_)) - 1) / step_) {}

  int step_, odd_quant_, dead_zone_, max_level_;
  int shift_, reciprocal_;  // mul_q15(x, reciprocal_) >> shift_ is x / step_ for every x below 2048
};

}  // namespace vzr::h263
