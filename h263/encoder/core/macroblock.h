// The coding loop of a macroblock: from source samples to levels, and from those to the samples that a decoder will
// have.
#pragma once

#include <span>

#include "common/vlc.h"
#include "h263/encoder/core/analysis.h"
#include "h263/kernels/quantiser.h"
#include "h263/predict.h"

namespace vzr::h263::core {

constexpr bool is_quant(i64 value) { return value >= 1 && value <= max_quant; }

// A level other than 0, and the run of zeros before it.
struct event {
  static constexpr u8 last_flag = 64;

  u16 level;    // magnitude
  u8 last_run;  // the run, plus last_flag in a block's last event
  bool negative;

  constexpr int run() const { return last_run % last_flag; }
  constexpr bool last() const { return last_run >= last_flag; }
  constexpr codeword fixed_last_run() const { return {last_run, 7}; }  // as the escapes have them
  constexpr int signed_level() const { return negative ? -level : level; }
};

// All that the syntax needs to know of a macroblock but its vectors.
struct coded_macroblock {
  mb_mode mode;
  int cbp;             // bit 5 - b is set when block b has events
  u8 dc_levels[6];     // of an intra macroblock, whose events are its AC levels
  u16 block_start[7];  // in `events`; the last is where block 5 ends
  event events[6 * 64];

  std::span<const event> block_events(int block) const {
    return {events + block_start[block], events + block_start[block + 1]};
  }
  std::span<const event> all_events() const { return {events, block_start[6]}; }
};

// How the formats differ.
struct coding_rules {
  int quant;
  int max_level;
  int dc_scalers[2];  // luma, chroma
  int rounding;
};

// Codes the macroblocks of one picture into the target of a frame_store.
class macroblock_coder {
 public:
  macroblock_coder(const source_picture& source, const frame_store& frames, const coding_rules& rules);

  // An inter macroblock with a zero vector and no events comes out as not coded. The result lasts until the next call.
  const coded_macroblock& code(int mb_x, int mb_y, mb_mode mode, const mb_vectors& vectors);

 private:
  void code_intra_block(int block, const u8* source, isize source_stride, u8* target, isize target_stride);
  void code_inter_block(int block, const u8* source, isize source_stride, u8* target, isize target_stride);
  u32 take_levels(int block, u64 positions, int first_position, const quantiser& steps);

  const source_picture source_;
  const frame_store& frames_;
  const coding_rules rules_;
  const predictor predictor_;
  const quantiser intra_, inter_;

  // The block in hand.
  alignas(16) i16 coefficients_[64];
  alignas(16) u16 levels_[64];
  coef_block dequantised_;

  coded_macroblock result_;
};

}  // namespace vzr::h263::core
