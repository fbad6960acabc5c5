// Intra macroblocks (7.3.5, 7.3.5.1), for either coding.
#pragma once

#include "h264/decoder/entropy/residual.h"

namespace vzr::h264 {

// Macroblocks without per-block modes (16x16 and PCM) leave DC on both edges, and the min() in
// parse_intra_modes then takes it as their side's candidate for the blocks to the right and below.
VZR_INLINE void set_intra_modes_to_dc(slice_parser& p) {
  p.left.set_intra_modes(to_int(intra_mode::dc));
  p.top->set_intra_modes(to_int(intra_mode::dc));
}

// The available neighbours, less the inter ones under constrained intra prediction.
inline u32 intra_neighbours_of(const slice_parser& p) {
  u32 avail = p.site.avail;
  if (!p.constrained_intra_pred) return avail;
  // The kinds are read even for neighbours outside the slice. That does no harm to the result, as
  // the tests can only clear bits.
  const mb_record* const above = p.mb - p.slot->record_stride();
  if (!is_intra(p.mb[-1].kind)) avail &= ~nb_left;
  if (!is_intra(above[-1].kind)) avail &= ~nb_top_left;
  if (!is_intra(above[0].kind)) avail &= ~nb_top;
  if (!is_intra(above[1].kind)) avail &= ~nb_top_right;
  return avail;
}

// 8.3.1.1 and 8.3.2.1, for a macroblock that is `Across` blocks wide.
template <class Syntax, int Across>
VZR_NOINLINE void parse_intra_modes(slice_parser& p) {
  // The side of a block in 4x4 units, which is also how many edge entries it covers: 1 when Across
  // is 4, 2 when it is 2.
  constexpr int size = 4 / Across;
  // A missing neighbour counts as -1, so the minimum below turns negative and the predicted mode
  // becomes DC. This goes by intra_avail, which must be set before the call.
  if (!(p.mb->intra_avail & nb_left)) p.left.set_intra_modes(-1);
  if (!(p.mb->intra_avail & nb_top)) p.top->set_intra_modes(-1);

  Syntax syntax(p);
  i8 *const left = p.left.intra_modes, *const top = p.top->intra_modes;
  u64 modes = 0;
#pragma GCC unroll 1
  for (int i = 0; i < Across * Across; ++i) {
    // block_raster goes from decoding order to raster order. With 8x8 blocks, i = 1 looks up entry
    // 4, which is raster block 2: x = 2, y = 0.
    const usize block = block_raster[i * size * size], x = block % 4, y = block / 4;
    const int lower = std::min(left[y], top[x]);
    const int mode = syntax.intra_mode(lower < 0 ? to_int(intra_mode::dc) : lower);
    // Overwriting the edges makes this block the left or top neighbour of the blocks that follow,
    // here and in later macroblocks.
    std::memset(left + y, mode, size);
    std::memset(top + x, mode, size);
    modes |= static_cast<u64>(mode) << 4 * i;
  }
  p.mb->intra_modes = modes;
}

template <int Across>
bool block_modes_allowed(const mb_record& mb) {
  const u8* const avail = block_avails<Across>(mb.intra_avail);
  for (int i = 0; i < Across * Across; ++i) {
    if (!mode_allowed(static_cast<intra_mode>(mb.intra_modes >> 4 * i & 15), avail[i])) return false;
  }
  return true;
}

// Needs kind, intra_chroma, intra_modes and intra_avail to be final. A missing top right alone
// rules out no mode, since the last sample above is repeated in its place.
inline bool intra_modes_allowed(const mb_record& mb) {
  if ((mb.intra_avail | nb_top_right) == all_neighbours) return true;
  if (!mode_allowed(mb.intra_chroma, mb.intra_avail)) return false;
  return mb.kind == mb_kind::intra_4x4   ? block_modes_allowed<4>(mb)
         : mb.kind == mb_kind::intra_8x8 ? block_modes_allowed<2>(mb)
                                         : mode_allowed(static_cast<intra16_mode>(mb.intra_modes), mb.intra_avail);
}

template <class Syntax>
VZR_NOINLINE void parse_pcm(slice_parser& p) {
  constexpr u32 all_coded = 47;
  const u8* const samples = Syntax::pcm_samples(p);
  if (!samples) return void(Syntax(p).spoil());
  mb_record& mb = *p.mb;
  mb.kind = mb_kind::pcm;
  // Only this record gets QP 0. The running QP in `blank` is untouched, so the next mb_qp_delta
  // still builds on the value from before the PCM macroblock.
  mb.qp = p.qps_for(0);
  mb.coefficients = static_cast<u32>(p.coefficients - p.store);
  std::memcpy(p.coefficients, samples, pcm_bytes);
  // The samples are bytes packed into an i16 store, so they take half as many entries as there are
  // samples.
  p.coefficients += pcm_bytes / sizeof(i16);
  set_intra_modes_to_dc(p);
  Syntax::imply_pattern(p, all_coded);
  no_residual<Syntax>(p, Syntax::pcm_count);
}

// `type` is the mb_type of an I slice.
template <class Syntax>
VZR_NOINLINE void parse_intra_mb(slice_parser& p, u32 type) {
  mb_record& mb = *p.mb;
  // Later vector prediction reads this motion, so an intra macroblock must show no references and
  // zero vectors, whichever branch follows.
  fill_motion(*p.site.own, no_references, simd::i16x4::zero());
  Syntax::enter_intra_mb(p);
  if (type == i_pcm_type) return parse_pcm<Syntax>(p);

  mb.intra_avail = intra_neighbours_of(p);
  u32 pattern = 0;
  if (type == i_nxn_type) {
    mb.transform_8x8 = p.transform_8x8_mode && Syntax(p).transform_8x8();
    mb.kind = mb.transform_8x8 ? mb_kind::intra_8x8 : mb_kind::intra_4x4;
    mb.transform_8x8 ? parse_intra_modes<Syntax, 2>(p) : parse_intra_modes<Syntax, 4>(p);
  } else {
    // Table 7-11.
    mb.kind = mb_kind::intra_16x16;
    mb.intra_modes = (type - 1) % 4;
    // For type 18, the mode is 17 % 4 = 1, chroma is 17 / 4 % 3 = 1 (DC only), and luma is 15
    // because 18 > 12, so the pattern is 31.
    pattern = (type - 1) / 4 % 3 << 4 | (type > 12 ? 15 : 0);
    set_intra_modes_to_dc(p);
    Syntax::imply_pattern(p, pattern);
  }
  {
    Syntax syntax(p);
    mb.intra_chroma = static_cast<chroma_mode>(syntax.intra_chroma_mode());
    if (type == i_nxn_type) pattern = syntax.coded_block_pattern(true);
  }
  // A 16x16 macroblock has a QP delta and luma DC even when its pattern is 0; the other kinds have
  // neither then.
  pattern || type != i_nxn_type ? parse_residual<Syntax>(p, pattern) : no_residual<Syntax>(p);

  if (VZR_LIKELY(intra_modes_allowed(mb))) return;
  p.has_bad_mode = true;
  if (!p.tolerates_bad_modes) Syntax(p).spoil();
}

}  // namespace vzr::h264
