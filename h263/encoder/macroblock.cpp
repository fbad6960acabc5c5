/*
 * Writes one macroblock: its type, the luma pattern, then DC levels and events block by block for
 * intra, or vectors and one run of events otherwise.
 */
#include "h263/encoder/macroblock.h"

namespace vzr::h263::encoder {
namespace {

using core::mb_mode;

// Table 15 has no code 1000 0000.
constexpr u32 intradc_code(int level) { return level == 128 ? 255 : level; }

}  // namespace

void put_macroblock(bit_writer& out, bool intra_picture, const core::coded_macroblock& mb, const vector_site& site) {
  core::put_mb_type(out, intra_picture, mb);
  if (mb.mode == mb_mode::not_coded) return;
  core::put_cbpy(out, mb);

  if (mb.mode == mb_mode::intra) {
    for (int block = 0; block < 6; ++block) {
      // Intra blocks carry a DC level even without events; 128 goes out as 255.
      out.put(intradc_code(mb.dc_levels[block]), 8);
      core::put_events(out, mb.block_events(block), core::inter_event_codes, escaped);
    }
  } else {
    core::put_vectors(out, mb.mode, site);
    core::put_events(out, mb.all_events(), core::inter_event_codes, escaped);
  }
}

}  // namespace vzr::h263::encoder
