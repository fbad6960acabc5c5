/*
 * Each input picks a picture of 1 to 96 by 1 to 80 samples, not just whole macroblocks, and the
 * packet settings; fuzz_encoder then codes it, and where a packet table exists its sizes must add
 * up to the frame's bytes.
 */
#include <numeric>

#include "fuzz/dct_encoder_fuzzer.h"
#include "fuzz/target.h"

using namespace vzr::test;

uint64_t fuzz_one(host::bytes input) {
  choices choose(input);
  const int width = 1 + choose.byte() % 96;
  const int height = 1 + choose.byte() % 80;
  kmp4ve_param param = choose_param<mpeg4_api>(choose, width, height);
  param.packet_bytes = choose.byte() % 2 ? choose.number(1, 400) : 0;
  param.header_extension = choose.number(0, 2);
  param.data_partitioning = choose.number(0, 1);
  return fuzz_encoder<mpeg4_api>(param, choose, [](const kmp4ve_stat& stat) {
    if (!stat.packet_table) return;
    const uint32_t* const sizes = stat.packet_table->sizes;
    require(std::accumulate(sizes, sizes + stat.packet_count, 0u) == stat.common.bytes);
  });
}
