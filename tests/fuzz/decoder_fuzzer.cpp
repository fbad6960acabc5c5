// The target of every decoder. support/scenario.h says what an input means.
#include "fuzz/target.h"
#include "support/scenario.h"

uint64_t fuzz_one(host::bytes input) { return vzr::test::play_scenario(*host::find_decoder(FUZZ_TARGET), input); }
