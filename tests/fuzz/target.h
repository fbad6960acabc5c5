#pragma once

#include "host/decoder.h"

// What each fuzz target defines: it runs one input, aborts on a broken promise, and returns a digest of what the
// library answered, which must be the same on every architecture.
uint64_t fuzz_one(host::bytes input);

#ifdef FUZZ_TARGET
// NOLINTNEXTLINE(misc-definitions-in-headers): a target is one file
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_one({data, size});
  return 0;
}
#endif
