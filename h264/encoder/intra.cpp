/*
 * Estimates the cost of Intra16x16 and, if that is high enough, of Intra4x4, then predicts
 * whatever the chosen class still lacks. All prediction reads reconstructed neighbours in the
 * picture being coded, so macroblocks must arrive in coding order and unfiltered. Whole-plane
 * modes are tried in scratch buffers, but Intra4x4 has to reconstruct each block in place before
 * the next can be predicted. The class must therefore be settled before predict_intra, which
 * overwrites the luma for Intra16x16 and keeps it for Intra4x4.
 */
#include "h264/encoder/intra.h"

#include "common/sad.h"
#include "h264/encoder/tuning.h"

namespace vzr::h264::encoder {
namespace {

using namespace simd;

// The first of the cheapest among the four modes of a whole plane; `cost_of` is asked about the allowed ones.
template <class Mode, class Cost>
VZR_INLINE int cheapest_mode(Mode& chosen, u32 avail, Cost cost_of) {
  int lowest = no_cost;
#pragma GCC unroll 1
  for (int i = 0; i < 4; ++i) {
    const auto mode = static_cast<Mode>(i);
    if (!mode_allowed(mode, avail)) continue;
    // The strict comparison lets the lower mode number win a tie.
    if (const int cost = cost_of(mode); cost < lowest) lowest = cost, chosen = mode;
  }
  return lowest;
}

int analyze_16x16(mb_state& mb) {
  const intra_neighbours from = {mb.recon.y, mb.recon.stride};
  return cheapest_mode(mb.luma_mode, mb.intra_avail, [&](intra16_mode mode) {
    alignas(16) u8 prediction[256];
    ipred_16x16(prediction, 16, from, mode, mb.intra_avail);
    return sad<16>(mb.source.y, mb_source::stride, prediction, 16);
  });
}

void analyze_chroma(mb_state& mb) {
  cheapest_mode(mb.chroma_pred_mode, mb.intra_avail, [&](chroma_mode mode) {
    alignas(16) u8 prediction[2][64];
    for (int c = 0; c < 2; ++c) {
      const intra_neighbours from = {mb.recon.chroma[c], mb.recon.chroma_stride};
      ipred_chroma(prediction[c], 8, from, mode, mb.intra_avail);
    }
    // Both planes are 64 contiguous bytes, so the two together read as 8 rows of 16. The sum does
    // not depend on how samples are arranged, and one SAD covers both.
    return sad<16, 8>(reinterpret_cast<const u8*>(mb.source.chroma), 16, reinterpret_cast<const u8*>(prediction), 16);
  });
}

// ---- Intra4x4 ----

// 8.3.1.1
intra_mode predicted_mode(const mb_state& mb, int block, u32 avail) {
  // One missing neighbour is enough to force DC, even if the other has a mode. Inter neighbours
  // arrive here as missing too.
  if (~avail & (nb_left | nb_top)) return intra_mode::dc;
  // Blocks on the border look into the next macroblock: block 4 takes the left one's block 7,
  // block 2 the upper one's block 14. Neighbours that are not Intra4x4 hold DC in their records,
  // so they need no special case.
  return std::min(block % 4 ? mb.info->modes[block - 1] : mb.left()->modes[block + 3],
                  block >= 4 ? mb.info->modes[block - 4] : mb.above->modes[block + 12]);
}

struct block_choice {
  intra_mode mode = intra_mode::dc;
  int cost = no_cost;
  u8x16 prediction = u8x16::zero();
};

// After vertical, horizontal and DC, the search follows the winner into the directions next to it.
VZR_INLINE block_choice search_block(u8x16 source, u8x16 edge, u32 avail, intra_mode predicted, int mode_cost) {
  using enum intra_mode;
  block_choice best;
  const auto attempt = [&](intra_mode mode) VZR_INLINE_LAMBDA {
    if (!mode_allowed(mode, avail)) return;
    const u8x16 prediction = ipred_4x4(edge, mode, avail);
    sad_accumulator sad;
    sad.add(prediction, source);
    // The predicted mode is signalled with a single flag, so the others pay extra for their mode
    // bits.
    if (const int cost = sad.total() + (mode == predicted ? 0 : mode_cost); cost < best.cost) {
      best = {mode, cost, prediction};
    }
  };

  attempt(vertical), attempt(horizontal), attempt(dc);
  if (best.mode == vertical) {
    attempt(vertical_right), attempt(vertical_left);
  } else if (best.mode == horizontal) {
    attempt(horizontal_down), attempt(horizontal_up);
  }
  // Tests the updated winner, so a diagonal is tried only if a direction of the second round won.
  // Vertical, then vertical_left, leads to down_left; at most six of the nine modes are evaluated,
  // and a win for DC ends the search at three.
  if (best.mode == vertical_right || best.mode == horizontal_down) {
    attempt(down_right);
  } else if (best.mode == vertical_left || best.mode == horizontal_up) {
    attempt(down_left);
  }
  return best;
}

// Gives up with a cost of at least `bound` once it cannot stay below it.
int analyze_4x4(mb_state& mb, const quantiser& quant, int qp, int bound) {
  const int mode_cost = i4_mode_bits * lambda_me[qp];
  const u8* const avails = block_avails<4>(mb.intra_avail);
  const isize stride = mb.recon.stride;
  int total = i4_mb_bits * lambda_me[qp];
  mb.intra_4x4_sad = 0;
#pragma GCC unroll 1
  for (int i = 0; i < 16; ++i) {
    // Blocks are visited in coding order but stored in raster order. Raster block 6 is in row 1,
    // column 2, so its samples begin 4 rows down (6 & 12) and 8 across.
    const int block = block_raster[i];
    u8* const dst = mb.recon.y + (block & 12) * stride + (block & 3) * 4;
    const u8x16 source =
        load_rows<4, 4>(mb.source.y + (block & 12) * mb_source::stride + (block & 3) * 4, mb_source::stride);
    const intra_mode predicted = predicted_mode(mb, block, avails[i]);
    const block_choice best = search_block(source, edge_4x4({dst, stride}), avails[i], predicted, mode_cost);
    // Costs only add up, so the total cannot fall below `bound` again. Blocks already done keep
    // their modes, samples and levels.
    if ((total += best.cost) >= bound) break;

    mb.info->modes[block] = best.mode;
    mb.predicted_modes[block] = predicted;
    // Takes the mode bits out again, leaving pure distortion.
    mb.intra_4x4_sad += best.cost - (best.mode == predicted ? 0 : mode_cost);
    // The next blocks predict from these samples, so this cannot be put off until the class is
    // decided.
    store_rows<4, 4>(dst, stride, code_intra_block(source, best.prediction, quant, mb.levels.luma[block]));
  }
  return total;
}

}  // namespace

mode_choice analyze_intra(mb_state& mb, const quantiser& intra_quantiser, int qp, int rival_cost) {
  const int whole_cost = analyze_16x16(mb);
  if (whole_cost > threshold_i4x4[qp]) {
    // With a whole cost of 900 and a rival at 700 the search may stop at 720. That is returned as
    // Intra4x4 although incomplete, which does no harm since it loses to the rival anyway.
    const int cost = analyze_4x4(mb, intra_quantiser, qp, std::min(whole_cost, rival_cost));
    if (cost < whole_cost) return {mb_class::intra_4x4, cost};
  }
  return {mb_class::intra_16x16, whole_cost};
}

void predict_intra(mb_state& mb, mb_class type) {
  const mb_samples& dst = mb.recon;
  if (type == mb_class::intra_16x16) {
    // Source and destination are the same place: the neighbours read lie just outside the block
    // being written.
    ipred_16x16(dst.y, dst.stride, {dst.y, dst.stride}, mb.luma_mode, mb.intra_avail);
  }
  analyze_chroma(mb);
  for (u8* const block : dst.chroma) {
    const intra_neighbours from = {block, dst.chroma_stride};
    ipred_chroma(block, dst.chroma_stride, from, mb.chroma_pred_mode, mb.intra_avail);
  }
}

}  // namespace vzr::h264::encoder
