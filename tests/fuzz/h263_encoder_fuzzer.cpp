/*
 * Each input picks a picture of whole macroblocks, a mode, and GOB and slice settings, then leaves
 * the rest to fuzz_encoder, with a check that a frame counts as coded exactly when it has bytes.
 */
#include "fuzz/dct_encoder_fuzzer.h"
#include "fuzz/target.h"

using namespace vzr::test;

uint64_t fuzz_one(host::bytes input) {
  choices choose(input);

  // Narrow pictures may be tall enough for GOBs of two and four rows.
  const int columns = 1 + choose.byte() % 8;
  // One column allows 72 rows, 1152 lines; wider pictures stop at 96.
  const int rows = 1 + choose.byte() % (columns == 1 ? 72 : 6);
  k263e_param param = choose_param<h263_api>(choose, 16 * columns, 16 * rows);
  param.mode = choose.byte() % 2 ? K263E_MODE_DEBLOCKING : K263E_MODE_BASELINE;
  param.gob_interval = choose.number(0, 5);
  param.slice_bytes = choose.byte() % 2 ? choose.number(1, 200) : 0;
  return fuzz_encoder<h263_api>(param, choose,
                                [](const kcmn_enc_stat& stat) { require(stat.coded == (stat.bytes != 0)); });
}
