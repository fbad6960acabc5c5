/*
 * Builds the tables with which cabac_decoder decodes a bin without a branch on the symbol, and
 * sets up its state. init_contexts() and start() fill separate fields, so a restart in mid-slice
 * by start() keeps the adapted contexts.
 */
#include "h264/decoder/entropy/cabac.h"

namespace vzr::h264 {

constinit const cabac_lookup cabac_lookup_tables = [] {
  cabac_lookup tables{};
  for (int state = 0; state < 64; ++state) {
    const auto& [range_lps, next_mps, next_lps] = cabac_states[state];
    for (int mps = 0; mps < 2; ++mps) {
      for (int quarter = 0; quarter < 4; ++quarter) {
        // The range is kept normalised, so its top three bits are 4 to 7: hence 4 + quarter.
        const int index = 8 * state + 4 * mps + 4 + quarter;
        tables.range_lps[index] = u64{range_lps[quarter]} << 55;
        tables.next[cabac_lookup::size + index] = 8 * next_mps + 4 * mps;
        tables.next[cabac_lookup::size + ~index] = 8 * next_lps + 4 * (state ? mps : !mps);
      }
    }
  }
  return tables;
}();

// 9.3.1.1.
void k264d_cabac_state::init_contexts(int table, int qp) {
  for (int i = 0; i < cabac_context_count; ++i) {
    const auto [m, n] = cabac_init[table][i];
    const i16 state = std::clamp<i16>(static_cast<i16>((static_cast<i16>(m * qp) >> 4) + n), 1, 126);
    contexts[i] = state < 64 ? 8 * (63 - state) : 8 * (state - 64) + 4;
  }
}

void k264d_cabac_state::start(const u8* from) {
  range = u64{510} << 55;
  offset = u64{load_be32(from)} << 32 | u64{1} << 31;
  next = from + 4;
}

}  // namespace vzr::h264
