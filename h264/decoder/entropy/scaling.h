// Dequantisation (8.5.9, 8.5.12.1), which happens as each level is parsed.
#pragma once

#include "h264/decoder/frontend/parameter_sets.h"
#include "h264/kernels/tables.h"

namespace vzr::h264 {

// Of one scan position.
struct scale_entry {
  u16 scale;     // LevelScale
  u16 position;  // in the block that the transforms take
};

// How the levels of a block become coefficients.
struct block_scale {
  const scale_entry* entries;
  int shift;  // QP / 6, and 2 more in a 4x4 block

  VZR_INLINE void place(i16* block, const scale_entry& entry, i32 level) const {
    block[entry.position] = static_cast<i16>((static_cast<u32>(level) * (u32{entry.scale} << shift) + 32) >> 6);
  }

  // For a block without its DC.
  block_scale from_first_ac() const { return {entries + 1, shift}; }

  // What the DC transforms of a 4x4 scale take.
  i32 dc_scale() const { return entries[0].scale << shift >> 2; }
};

// DC levels are only put in order: they are scaled after their own transform.
inline constexpr auto luma_dc_entries = [] {
  std::array<scale_entry, 16> entries{};
  for (int i = 0; i < 16; ++i) entries[i] = {64, coef_scan_4x4[i]};
  return entries;
}();
inline constexpr scale_entry chroma_dc_entries[4] = {{64, 0}, {64, 1}, {64, 2}, {64, 3}};

class scale_table {
 public:
  void select(const k264d_sps& sps, const k264d_pps& pps, u64 generation);

  block_scale of_4x4(bool intra, int plane, u32 qp) const { return {by_4x4_[!intra][plane][qp % 6], int(qp / 6 + 2)}; }
  block_scale of_8x8(bool intra, u32 qp) const { return {by_8x8_[!intra][qp % 6], int(qp / 6)}; }

 private:
  scale_entry by_4x4_[2][3][6][16];
  scale_entry by_8x8_[2][6][64];

  scaling_lists lists_{};  // no weight is 0, so these match none
  const k264d_pps* pps_ = nullptr;
  u64 generation_ = 0;
};

}  // namespace vzr::h264
