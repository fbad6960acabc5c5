/*
 * Turns parsed records into samples, then filters and extends the rows that have become ready. For
 * each macroblock of a run, reconstruct() predicts from neighbours or reference pictures, adds the
 * residual found at the record's offset in the slot's coefficient store, and steps the predictor.
 * finish_behind() then works on the rows above. picture_job::run does both for one run of the wave
 * and prefetches before each. Coefficients are consumed as they are used, so a macroblock can be
 * reconstructed only once per parse.
 */
#include "h264/decoder/wavefront/recon.h"

#include <span>

#include "common/wave/prefetch.h"
#include "h264/decoder/wavefront/deblock.h"
#include "h264/decoder/wavefront/predict.h"
#include "h264/kernels/tables.h"
#include "h264/kernels/transform.h"

namespace vzr::h264 {
namespace {

VZR_INLINE u8* quadrant_samples(const mb_samples& at, int quadrant) {
  return at.y + quadrant / 2 * 8 * at.stride + quadrant % 2 * 8;
}

// An 8x8 block is flagged through the bits of the four 4x4 blocks it covers. Without any AC bit
// among them, the cheaper DC-only transform is enough.
VZR_INLINE void add_8x8_residual(const mb_record& mb, const mb_samples& at, int quadrant, i16* blocks) {
  if (!(mb.coded & blocks_of(quadrant))) return;
  const auto add = mb.with_ac & blocks_of(quadrant) ? idct_8x8_add : idct_8x8_dc_add;
  add(quadrant_samples(at, quadrant), at.stride, blocks + 64 * quadrant);
}

VZR_INLINE void add_luma_residual(const mb_record& mb, const mb_samples& at, i16* blocks) {
  if (!mb.transform_8x8) return add_residual_luma(at.y, at.stride, blocks, mb.coded, mb.with_ac);
  VZR_UNROLL
  for (int quadrant = 0; quadrant < 4; ++quadrant) add_8x8_residual(mb, at, quadrant, blocks);
}

VZR_INLINE void add_chroma_residual(const mb_record& mb, const mb_samples& at, i16* store) {
  if (!mb.chroma_coded) return;
  // Chroma follows luma in the store, but luma takes up room only when some of it is coded.
  // Otherwise chroma begins right at the record's offset.
  i16* const blocks = store + mb.coefficients + (mb.coded ? luma_coefficients : 0);
  if (mb.chroma_coded & 1) add_residual_chroma(at.cb, at.chroma_stride, blocks, mb.chroma_with_ac[0]);
  if (mb.chroma_coded & 2) {
    // Cr keeps its place behind Cb even when Cb is not coded.
    add_residual_chroma(at.cr, at.chroma_stride, blocks + chroma_coefficients, mb.chroma_with_ac[1]);
  }
}

void reconstruct_intra_4x4(const mb_record& mb, const mb_samples& at, i16* blocks) {
  const u8* const avail = block_avails<4>(mb.intra_avail);
  const isize stride = at.stride;
  u8* const origin = at.y;
  const u32 coded = mb.coded, with_ac = mb.with_ac;
  u64 modes = mb.intra_modes;
#pragma GCC unroll 1
  // Each block is predicted from the picture samples around it, so a block must be stored with its
  // residual before the next one starts. The modes are packed four bits each in this coding order,
  // while `coded` and `with_ac` are indexed by raster position.
  for (usize i = 0; i < 16; ++i, modes >>= 4) {
    const usize block = block_raster[i];
    // Raster block 6 lies 6 & 12 = 4 rows down and (6 & 3) * 4 = 8 samples to the right.
    u8* const dst = origin + (block & 12) * stride + (block & 3) * 4;
    simd::u8x16 samples = ipred_4x4(edge_4x4({dst, stride}), static_cast<intra_mode>(modes & 15), avail[i]);
    if (coded >> block & 1) {
      i16* const coefficients = blocks + 16 * block;
      samples = with_ac >> block & 1 ? idct_4x4_add(samples, coefficients) : idct_4x4_dc_add(samples, coefficients);
    }
    simd::store_rows<4, 4>(dst, stride, samples);
  }
}

void reconstruct_intra_8x8(const mb_record& mb, const mb_samples& at, i16* blocks) {
  const u8* const avail = block_avails<2>(mb.intra_avail);
  VZR_UNROLL
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    u8* const dst = quadrant_samples(at, quadrant);
    const auto mode = static_cast<intra_mode>(mb.intra_modes >> 4 * quadrant & 15);
    // The residual goes in before the next quadrant, whose prediction reads these samples.
    ipred_8x8(dst, at.stride, {dst, at.stride}, mode, avail[quadrant]);
    add_8x8_residual(mb, at, quadrant, blocks);
  }
}

// PCM samples lie in the coefficient store as bytes: 256 of luma, then 64 each of Cb and Cr. They
// are wiped after the copy, which leaves the store zero just as the transforms do.
void copy_pcm(const mb_samples& at, i16* store) {
  u8* const samples = reinterpret_cast<u8*>(store);
  kcmn_blk_mcpy(at.y, samples, at.stride, 16, 16, 16);
  kcmn_blk_mcpy(at.cb, samples + 256, at.chroma_stride, 8, 8, 8);
  kcmn_blk_mcpy(at.cr, samples + 320, at.chroma_stride, 8, 8, 8);
  std::memset(samples, 0, pcm_bytes);
}

VZR_NOINLINE void reconstruct_intra(const mb_record& mb, const mb_samples& at, i16* store) {
  if (mb.kind == mb_kind::pcm) return copy_pcm(at, store + mb.coefficients);
  i16* const blocks = mb.coded ? store + mb.coefficients : store;
  if (mb.kind == mb_kind::intra_4x4) {
    reconstruct_intra_4x4(mb, at, blocks);
  } else if (mb.kind == mb_kind::intra_8x8) {
    reconstruct_intra_8x8(mb, at, blocks);
  } else {
    const auto mode = static_cast<intra16_mode>(mb.intra_modes);
    ipred_16x16(at.y, at.stride, {at.y, at.stride}, mode, mb.intra_avail);
    add_residual_luma(at.y, at.stride, blocks, mb.coded, mb.with_ac);
  }
  // Only the prediction of chroma happens here; reconstruct() adds its residual for intra and
  // inter alike.
  for (u8* const dst : {at.cb, at.cr}) {
    ipred_chroma(dst, at.chroma_stride, {dst, at.chroma_stride}, mb.intra_chroma, mb.intra_avail);
  }
}

// The wave reconstructs a picture that was parsed on another core, and filters rows that other workers reconstructed.
// Asking for the lines that a run needs before it starts hides much of their coming over. The coefficients, which the
// transforms read and then clear, and the samples that the loop filter changes are asked for ready to be written; the
// records and motion of the next run just to be read.
void ask_for_reconstruction(mb_slot& slot, int row, int first_col, int end_col) {
  const mb_record* const records = slot.record_at(0, row);
  // These start values describe an empty range, so a run without coefficients asks for nothing.
  usize begin = SIZE_MAX, end = 0;
  for (int x = first_col; x < end_col; ++x) {
    const mb_record& mb = records[x];
    // The sizes mirror the store's layout: chroma takes room for both planes even if just one is
    // coded.
    const usize size = mb.kind == mb_kind::pcm
                           ? pcm_bytes / sizeof(i16)
                           : (mb.coded ? luma_coefficients : 0) + (mb.chroma_coded ? 2 * chroma_coefficients : 0);
    if (!size) continue;
    begin = std::min<usize>(begin, mb.coefficients);
    end = std::max<usize>(end, mb.coefficients + size);
  }
  if (begin < end) prefetch_range<intent::write>(slot.coefficients() + begin, slot.coefficients() + end);
  // The next run is assumed to be as long as this one. In a row of 10 macroblocks, run [4, 8) asks
  // for columns 8 and 9.
  const int next_end = std::min(end_col + (end_col - first_col), slot.mb_cols);
  if (end_col < next_end) {
    prefetch_range<intent::read>(records + end_col, records + next_end);
    prefetch_range<intent::read>(slot.motion_at(end_col, row), slot.motion_at(next_end, row));
  }
}

// The loop filter changes the samples of a row and up to three rows above it.
void ask_for_filtering(const mb_slot& slot, int row, int first_col, int end_col) {
  const frmbuf& frame = *slot.frame;
  const int first_y = std::max(mb_size * row - 3, 0), end_y = mb_size * (row + 1);
  for (int y = first_y; y < end_y; ++y) {
    prefetch_range<intent::write>(frame.y.at(mb_size * first_col, y), frame.y.at(mb_size * end_col, y));
  }
  for (int y = first_y / 2; y < end_y / 2; ++y) {
    prefetch_range<intent::write>(frame.u.at(8 * first_col, y), frame.u.at(8 * end_col, y));
    prefetch_range<intent::write>(frame.v.at(8 * first_col, y), frame.v.at(8 * end_col, y));
  }
  prefetch_range<intent::read>(slot.record_at(first_col, row), slot.record_at(end_col, row));
  prefetch_range<intent::read>(slot.motion_at(first_col, row), slot.motion_at(end_col, row));
}

}  // namespace

void reconstruct(mb_slot& slot, int row, int first_col, int end_col) {
  inter_predictor predictor(*slot.frame, first_col, row, slot.reported_missing);
  // A reference to the predictor's own position, so advance() moves it along too.
  const mb_samples& at = predictor.samples();
  const mb_motion* motion = slot.motion_at(first_col, row);
  const slice_prediction* const predictions = slot.predictions();
  i16* const store = slot.coefficients();
  for (const mb_record& mb : std::span(slot.record_at(first_col, row), end_col - first_col)) {
    if (is_intra(mb.kind)) {
      reconstruct_intra(mb, at, store);
    } else {
      predictor.predict(mb, *motion, predictions[mb.prediction]);
      if (mb.coded) add_luma_residual(mb, at, store + mb.coefficients);
    }
    add_chroma_residual(mb, at, store);
    predictor.advance();
    // Intra macroblocks have a motion entry as well; skipping it would shift the motion of those
    // that follow.
    ++motion;
  }
}

void finish_behind(const mb_slot& slot, int row, int first_col, int end_col) {
  if (row == 0) return;
  const bool row_ends = end_col == slot.mb_cols;
  // In a row of 10, run [4, 8) filters columns 3 to 6 of the row above. Column 7 has to wait
  // because macroblock 8 of this row may still predict from its bottom-right sample. The run that
  // ends the row has no such successor and filters up to the edge.
  deblock(slot, row - 1, std::max(first_col - 1, 0), row_ends ? end_col : end_col - 1);
  if (!row_ends || !slot.needs_border) return;
  const int final_rows = row == slot.mb_rows ? row : row - 1;
  slot.frame->expand_rows(mb_size * std::max(row - 2, 0), mb_size * final_rows);
}

void picture_job::run(const wave_run& run) const {
  const int row = run.mb_row, first_col = run.first_col, end_col = run.end_col;
  // The wave has one row more than the picture. That row reconstructs nothing and only filters and
  // extends what is left.
  if (row < slot->mb_rows) {
    ask_for_reconstruction(*slot, row, first_col, end_col);
    reconstruct(*slot, row, first_col, end_col);
  }
  // Starts a column early, as finish_behind does, to take in the column that the previous run left
  // unfiltered.
  if (row > 0) ask_for_filtering(*slot, row - 1, std::max(first_col - 1, 0), end_col);
  finish_behind(*slot, row, first_col, end_col);
}

}  // namespace vzr::h264
