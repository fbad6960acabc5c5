// The coefficients of a block: run/level events, their three escapes, and inverse quantisation.
#pragma once

#include <span>

#include "mpeg4v3_wmv/codes/run_level_codes.h"
#include "mpeg4v3_wmv/decoder/headers.h"
#include "mpeg4v3_wmv/decoder/records.h"
#include "mpeg4v3_wmv/decoder/scans.h"
#include "mpeg4v3_wmv/kernels/dequant.h"

namespace vzr::wmv {

// The quantised levels along a block's first column and first row, from which its neighbours predict. The column begins
// with the DC; the row's first entry means nothing.
struct alignas(16) block_edges {
  static constexpr int column = 0;
  static constexpr int row = 8;
  i16 levels[16];

  int dc() const { return levels[column]; }
};

// The store of a picture's blocks is large and mostly unused, so each block is cleared when its turn comes.
VZR_INLINE coef_block& cleared(coef_block& block) {
  VZR_UNROLL
  for (int i = 0; i < 64; i += 8) simd::i16x8::zero().store(&block[i]);
  return block;
}

// By table choice. Intra chroma blocks use the inter sets.
extern const run_level_set intra_luma_sets[3], inter_sets[3];

// Damage ends a block, and is remembered.
class residual_reader {
 public:
  void begin_picture(format syntax, int quantiser);

  const scan_set& scans() const { return *scans_; }
  const dequantiser& dequantise() const { return dequantise_; }

  // Whether a block of this picture ran beyond its last coefficient or held bits that mean nothing, within the data.
  bool damaged() const { return damaged_; }

  // The blocks in the macroblock's pattern, which is not empty, and their shapes. Returns the block after the last.
  coef_block* read_inter(bit_reader& reader, const run_level_set& set, transform_type transform, macroblock& mb,
                         coef_block* blocks);

  // Adds the AC coefficients to a cleared block and returns their extent. Those of the first row and column also go to
  // `edges`, as levels.
  u32 read_intra(bit_reader& reader, const run_level_set& set, const h263::scan_order& scan, coef_block& block,
                 block_edges& edges);

 private:
  struct event {
    u8 last;
    u8 run;
    i16 level;  // a magnitude
    i32 sign;   // 0 or -1
  };
  static constexpr event beyond_any_block{1, 255, 0, 0};

  template <bool Intra>
  u32 read_events(bit_reader& local, bit_reader& reader, const run_level_set& set, std::span<const u8> scan,
                  coef_block& block, block_edges* edges);
  u8 read_halves(bit_reader& reader, const run_level_set& set, transform_type transform, coef_block& block);
  event read_escape(bit_reader& reader, const run_level_set& set, bool intra);
  event read_fixed_length_event(bit_reader& reader);
  void read_field_widths(bit_reader& reader);

  format syntax_ = format::mpeg4v3;
  const scan_set* scans_ = nullptr;
  int quantiser_ = 0;
  dequantiser dequantise_;
  int level_bits_ = 0;  // of the third escape; 0 until the picture's first one
  int run_bits_ = 0;
  bool damaged_ = false;
};

}  // namespace vzr::wmv
