/*
 * Turns one macroblock's type, pattern, vectors, DC and coefficient events into bits. The caller
 * first fills an mb_predictions for the macroblock's place in its video packet, then passes it to
 * one of the two put_macroblock overloads. One overload writes everything to a single writer, the
 * other spreads the same elements over the three writers of a partitioned packet. The put
 * functions keep no state of their own, so a macroblock can be written again with fresh
 * predictions.
 */
#include "mpeg4/encoder/macroblock.h"

#include "mpeg4/codes.h"

namespace vzr::mpeg4::encoder {
namespace {

using core::event;
using core::event_codes;
using core::mb_mode;

constexpr event_codes intra_event_codes(tcoef_intra_codes);

// The first of the three escapes that can express the event (7.4.1.3).
VZR_NOINLINE codeword escaped(event one, const event_codes& codes, const escape_limits& limits) {
  // The first escape sends the level less the table's maximum for this run: with a maximum of 3,
  // level 5 is looked up as 2.
  const int max_level_at_run = limits.max_level[one.last()][one.run()];
  event reduced = one;
  reduced.level -= max_level_at_run;
  if (const codeword code = codes.find(reduced); code.length != 0) return codes.escape.then("0").then(code);

  // max_run is indexed by level, so a level beyond the table's largest must not reach the lookup.
  if (one.level <= limits.max_level[one.last()][0]) {
    reduced = one;
    reduced.last_run -= limits.max_run[one.last()][one.level] + 1;
    if (const codeword code = codes.find(reduced); code.length != 0) return codes.escape.then("10").then(code);
  }

  // Two's complement in 12 bits, so -3 becomes 0xFFD. Levels must stay within max_level to fit.
  const codeword level(one.signed_level() & 0xFFF, 12);
  return codes.escape.then("11").then(one.fixed_last_run()).then("1").then(level).then("1");
}

void put_intra_events(bit_writer& out, std::span<const event> events) {
  core::put_events(out, events, intra_event_codes,
                   [](event one) { return escaped(one, intra_event_codes, intra_escape_limits); });
}

void put_inter_events(bit_writer& out, std::span<const event> events) {
  core::put_events(out, events, core::inter_event_codes,
                   [](event one) { return escaped(one, core::inter_event_codes, inter_escape_limits); });
}

// DC levels stay in 1..254, so no difference is long enough to need a marker bit.
void put_dc(bit_writer& out, int block, int difference) {
  // 5 gives size 3 and bits 101, -5 gives size 3 and bits 010 (-5 + 8 - 1 = 2), and 0 gives size 0
  // with no bits after it.
  const int size = std::bit_width(static_cast<u32>(std::abs(difference)));
  const u32 bits = difference < 0 ? difference + (1 << size) - 1 : difference;
  out.put((block < 4 ? dc_size_luma_codes : dc_size_chroma_codes)[size].code.then({bits, size}));
}

void put_all_dc(bit_writer& out, const mb_predictions& predicted) {
  for (int block = 0; block < 6; ++block) put_dc(out, block, predicted.dc_differences[block]);
}

VZR_INLINE void put_pattern(bit_writer& out, const core::coded_macroblock& mb) {
  if (mb.mode == mb_mode::intra) out.put_flag(false);  // ac_pred_flag
  core::put_cbpy(out, mb);
}

}  // namespace

void mb_predictions::predict_dc(acdc_macroblock blocks, const core::coded_macroblock& mb) {
  for (int block = 0; block < 6; ++block) {
    // Predict before storing, and in block order: later blocks of the macroblock may be predicted
    // from the levels stored here.
    dc_differences[block] = mb.dc_levels[block] - blocks.predict(block).dc_level;
    blocks.reconstruct_dc(block, mb.dc_levels[block]);
  }
}

void put_macroblock(bit_writer& out, bool intra_vop, const core::coded_macroblock& mb,
                    const mb_predictions& predicted) {
  core::put_mb_type(out, intra_vop, mb);
  if (mb.mode == mb_mode::not_coded) return;
  put_pattern(out, mb);

  if (mb.mode == mb_mode::intra) {
    // Each DC stands directly before its own block's events, so the events cannot go out in one
    // run as they do for inter.
    for (int block = 0; block < 6; ++block) {
      put_dc(out, block, predicted.dc_differences[block]);
      put_intra_events(out, mb.block_events(block));
    }
  } else {
    core::put_vectors(out, mb.mode, predicted.site);
    put_inter_events(out, mb.all_events());
  }
}

void put_macroblock(partitions& out, bool intra_vop, const core::coded_macroblock& mb,
                    const mb_predictions& predicted) {
  core::put_mb_type(out.first, intra_vop, mb);
  if (mb.mode == mb_mode::not_coded) return;
  put_pattern(out.second, mb);

  if (mb.mode == mb_mode::intra) {
    // In an I-VOP the DC belongs to the first partition. In a P-VOP that one holds the vectors,
    // and the DC follows the pattern in the second.
    put_all_dc(intra_vop ? out.first : out.second, predicted);
    put_intra_events(out.texture, mb.all_events());
  } else {
    core::put_vectors(out.first, mb.mode, predicted.site);
    put_inter_events(out.texture, mb.all_events());
  }
}

}  // namespace vzr::mpeg4::encoder
