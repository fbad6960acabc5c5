/*
 * Turns a block of coefficients into level magnitudes and a 64-bit mask of the nonzero ones.
 * Levels stay in raster order while the mask follows the zigzag scan, so a reader of both must map
 * the positions. The byte shuffles that reorder the mask are worked out at compile time.
 */
#include "h263/kernels/quantiser.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

// Brings into one quarter of the scan what it takes from one pair of rows.
struct scan_gather {
  alignas(16) u8 index[16] = {};
  bool is_needed = false;
};

constexpr auto scan_gathers = [] {
  std::array<std::array<scan_gather, 4>, 4> gathers;
  for (int position = 0; position < 64; ++position) {
    const int place = raster_zigzag[position];
    for (int pair = 0; pair < 4; ++pair) {
      scan_gather& gather = gathers[position / 16][pair];
      // Place 19 is byte 3 of pair 1. For the other pairs the index is 128, for which the lookup
      // gives zero, so the four results can be ORed.
      gather.index[position % 16] = place / 16 == pair ? place % 16 : 128;
      gather.is_needed |= place / 16 == pair;
    }
  }
  return gathers;
}();

VZR_INLINE u64 nonzero_in_scan_order(const i16x8 (&rows)[8]) {
  u8x16 nonzero[4];
  VZR_UNROLL
  for (int pair = 0; pair < 4; ++pair) {
    nonzero[pair] = as<u8>(gt(pack_i8(combine(rows[2 * pair], rows[2 * pair + 1])), i8x16::zero()));
  }

  u64 positions = 0;
  VZR_UNROLL
  for (int quarter = 0; quarter < 4; ++quarter) {
    u8x16 scanned = u8x16::zero();
    VZR_UNROLL
    for (int pair = 0; pair < 4; ++pair) {
      const scan_gather& gather = scan_gathers[quarter][pair];
      if (gather.is_needed) scanned |= lookup(nonzero[pair], u8x16::load(gather.index));
    }
    positions |= u64{lane_bits(scanned)} << 16 * quarter;
  }
  return positions;
}

}  // namespace

u64 quantiser::quantise(u16* levels, const i16* coefficients) const {
  i16x8 rows[8];
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) rows[y] = abs(i16x8::load(coefficients + 8 * y));

  i16x8 largest = rows[0];
  VZR_UNROLL
  for (int y = 1; y < 8; ++y) largest = max(largest, rows[y]);
  // A level of at least 1 needs a magnitude of dead zone plus step. If none reaches it, `levels`
  // is left unwritten, and the zero mask tells the caller so.
  if (!any(gt(largest, i16x8::splat(dead_zone_ + step_ - 1)))) return 0;

  const u16x8 dead_zone = u16x8::splat(dead_zone_);
  const i16x8 reciprocal = i16x8::splat(reciprocal_), max_level = i16x8::splat(max_level_);
  const int shift = shift_;
  VZR_UNROLL
  for (int y = 0; y < 8; ++y) {
    // Saturation turns magnitudes inside the dead zone into 0 instead of letting them wrap.
    const i16x8 excess = as<i16>(sub_sat(as<u16>(rows[y]), dead_zone));
    rows[y] = min(mul_q15(excess, reciprocal) >> shift, max_level);
    as<u16>(rows[y]).store(levels + 8 * y);
  }
  return nonzero_in_scan_order(rows);
}

}  // namespace vzr::h263
