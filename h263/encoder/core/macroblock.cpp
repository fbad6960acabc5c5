/*
 * Turns source samples into run and level events and, in the same pass, writes the reconstructed
 * samples to the target frame. code() first puts the prediction of an inter macroblock in the
 * target, then takes the six blocks in order: transform, quantise, list the events, dequantise and
 * transform back. The blocks share the scratch arrays coefficients_, levels_ and dequantised_, and
 * append to one event list, so block_start must be filled in ascending order.
 */
#include "h263/encoder/core/macroblock.h"

#include "common/sad.h"
#include "h263/kernels/fdct.h"

namespace vzr::h263::core {
namespace {

constexpr int max_coefficient = 2047;  // where a decoder saturates
constexpr int min_dc_level = 1, max_dc_level = 254;

// Of the levels that the coefficients of an inter block can have. The AC coefficients of an intra block are half as
// large.
constexpr bool no_level_saturates() {
  for (int quant = 1; quant <= max_quant; ++quant) {
    const int level = (max_fdct_coefficient - quant / 2) / (2 * quant);
    if (quantiser::for_inter(quant, level).dequantise(level) > max_coefficient) return false;
  }
  return true;
}
static_assert(no_level_saturates());

}  // namespace

macroblock_coder::macroblock_coder(const source_picture& source, const frame_store& frames, const coding_rules& rules)
    : source_(source),
      frames_(frames),
      rules_(rules),
      predictor_(frames.reference(), hpel_put[rules.rounding]),
      intra_(quantiser::for_intra(rules.quant, rules.max_level)),
      inter_(quantiser::for_inter(rules.quant, rules.max_level)) {
  // code() writes only the later entries, so this one stays 0.
  result_.block_start[0] = 0;
}

// Turns the levels at `positions`, of which there is at least one, into the block's events and its dequantised
// coefficients. Returns their extent.
VZR_INLINE u32 macroblock_coder::take_levels(int block, u64 positions, int first_position, const quantiser& steps) {
  event* next = result_.events + result_.block_start[block];
  const quantiser scale = steps;
  u32 extent = 0;
  // Each turn clears the lowest set bit, so levels come in scan order: bits 1 and 4 with
  // first_position 0 give runs of 1 and 2.
  for (int run_start = first_position; positions != 0; positions &= positions - 1) {
    const int position = std::countr_zero(positions);
    const int place = raster_zigzag[position], index = tbl_scan_zig[position];
    const u16 level = levels_[place];
    const int sign = coefficients_[place] >> 15;
    // sign is 0 or -1, and with -1 the two operations negate: 20 becomes -21, then -20.
    dequantised_[index] = static_cast<i16>((scale.dequantise(level) ^ sign) - sign);
    // An OR, not a maximum: indices 1 and 8 give 9, so the extent is never below an index in use.
    extent |= index;
    *next++ = {level, static_cast<u8>(position - run_start), sign != 0};
    run_start = position + 1;
  }
  next[-1].last_run |= event::last_flag;
  result_.block_start[block + 1] = next - result_.events;
  result_.cbp |= 32 >> block;
  return extent;
}

void macroblock_coder::code_intra_block(int block, const u8* source, isize source_stride, u8* target,
                                        isize target_stride) {
  fdct(coefficients_, source, source_stride);

  const int scaler = rules_.dc_scalers[block / 4];
  // Rounds to nearest: with a scaler of 8, a coefficient of 100 gives level 13, rebuilt as 104.
  const int dc_level = clip((coefficients_[0] + scaler / 2) / scaler, min_dc_level, max_dc_level);
  result_.dc_levels[block] = dc_level;
  dequantised_[0] = std::min(dc_level * scaler, max_coefficient);

  // Bit 0 is the DC, which dc_levels carries, so the runs are counted from position 1.
  const u64 ac_positions = intra_.quantise(levels_, coefficients_) & ~u64{1};
  idct_put(target, target_stride, dequantised_, ac_positions ? take_levels(block, ac_positions, 1, intra_) : extent_dc);
}

// The prediction stands at `target`.
VZR_INLINE void macroblock_coder::code_inter_block(int block, const u8* source, isize source_stride, u8* target,
                                                   isize target_stride) {
  // When the SAD shows that no level can survive, the transform is skipped and the prediction
  // stays as the reconstruction.
  if (inter_.drops(fdct_bound(sad<8>(source, source_stride, target, target_stride)))) return;
  fdct(coefficients_, source, source_stride, target, target_stride);
  if (const u64 positions = inter_.quantise(levels_, coefficients_)) {
    idct_add(target, target_stride, dequantised_, take_levels(block, positions, 0, inter_));
  }
}

const coded_macroblock& macroblock_coder::code(int mb_x, int mb_y, mb_mode mode, const mb_vectors& vectors) {
  result_.mode = mode;
  result_.cbp = 0;
  if (mode == mb_mode::not_coded) {
    copy_macroblocks(frames_.target(), frames_.reference(), mb_x, mb_y);
    return result_;
  }

  const mb_samples target(frames_.target(), mb_x, mb_y);
  if (mode == mb_mode::inter) predictor_.macroblock(target, mb_x, mb_y, vectors.block[0]);
  if (mode == mb_mode::inter4v) predictor_.macroblock(target, mb_x, mb_y, vectors);

  for (int block = 0; block < 6; ++block) {
    const u8* const source = source_.block(mb_x, mb_y, block);
    const isize stride = source_.block_stride(block);
    // Leaves the block empty unless take_levels moves its end.
    result_.block_start[block + 1] = result_.block_start[block];
    if (mode == mb_mode::intra) {
      code_intra_block(block, source, stride, target.block(block), target.block_stride(block));
    } else {
      code_inter_block(block, source, stride, target.block(block), target.block_stride(block));
    }
  }

  // With a zero vector and no events, the target already equals the copy that a macroblock not
  // coded gets, so only the mode has to change.
  if (mode == mb_mode::inter && result_.cbp == 0 && vectors.block[0].is_zero()) result_.mode = mb_mode::not_coded;
  return result_;
}

}  // namespace vzr::h263::core
