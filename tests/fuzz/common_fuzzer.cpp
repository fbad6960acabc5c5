// The services for hosts: the key-frame test, both bit readers and the bit writer.
#include <vector>

#include "fuzz/target.h"

namespace {

uint32_t read_as_told(kcmn_bsr& bsr, kcmn_bsr& le, uint8_t operation, int32_t bits) {
  uint8_t bit = 0;
  switch (operation % 10) {
    case 0: return kcmn_bsr_read(&bsr, bits);
    case 1: return kcmn_bsr_peek(&bsr, bits);
    case 2: return kcmn_bsr_read1(&bsr);
    case 3: return kcmn_bsr_read1_value(&bsr, &bit);
    case 4: return kcmn_bsr_skip_peek(&bsr, bits, operation / 8);
    case 5: return kcmn_bsr_le_read(&le, bits);
    case 6: kcmn_bsr_skip(&bsr, bits); break;
    case 7: kcmn_bsr_skip_to_align8(&bsr); break;
    case 8: kcmn_bsr_le_skip(&le, bits); break;
    default: kcmn_bsr_le_skip_to_align8(&le); break;
  }
  return 0;
}

}  // namespace

// The input is both the data and, two bytes at a time, the operations on it.
uint64_t fuzz_one(host::bytes input) {
  const auto size = static_cast<int32_t>(input.size());
  uint64_t digest = 0;
  for (int32_t type = KCMN_MT_MPEG4; type <= KCMN_MT_VP9; ++type) {
    digest = 2 * digest + kcmn_is_vkeyfrm(type, input.data(), size);
  }

  kcmn_bsr bsr, le;
  kcmn_bsr_init(&bsr, input.data(), size, nullptr);
  kcmn_bsr_init(&le, input.data(), size, kcmn_bsr_le_flush);
  std::vector<uint8_t> written(input.size());
  kcmn_bsw bsw;
  kcmn_bsw_init(&bsw, written.data(), size, nullptr);
  for (size_t i = 0; i + 1 < input.size(); i += 2) {
    const int32_t bits = input[i + 1] - 32;
    const uint32_t value = read_as_told(bsr, le, input[i], bits);
    digest = 31 * digest + value + kcmn_bsw_write(&bsw, value, bits);
  }
  return digest;
}
