// make_seeds TARGET FOLDER: writes the fuzzer's first inputs for a decoder, from every test stream that it has.
#include "support/scenario.h"
#include "support/streams.h"

using namespace vzr::test;

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a file error may end the program
  constexpr size_t seed_size = 8000;
  if (argc != 3) return 2;
  const host::decoder_kind* const kind = host::find_decoder(argv[1]);
  if (!kind) return 0;

  unsigned count = 0;
  for (const auto& paths : {small_streams(*kind), corpus_streams(*kind)}) {
    for (const std::filesystem::path& path : paths) {
      const test_stream stream(path);
      // One thread; four; and four of which one, the first to the fourth in turn, does not start.
      for (const int variant : {0, 1, 2}) {
        if (variant != 0 && !kind->threaded) continue;
        scenario_header header = {};
        header.threads = variant == 0 ? 0 : 3;
        header.failing_thread = variant == 2 ? 1 + count % 4 : 0;
        header.conceal = count++ % 3 != 0;
        header.config = stream.needs_config;
        host::file seed(std::filesystem::path(argv[2]) / ("seed_" + std::to_string(count)), host::file::mode::write);
        seed.write(make_scenario(stream.coded, header, seed_size));
        seed.flush();
      }
    }
  }
}
