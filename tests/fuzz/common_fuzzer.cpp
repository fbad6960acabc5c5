// The services for hosts: the key-frame test, the media types, the chunk splitter, both bit readers and the bit writer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/target.h"
#include "vazurizor/vc1.h"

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

// The types of the first four bytes as a tag, and the arithmetic helpers on them.
uint64_t classify(host::bytes input) {
  uint32_t tag = 0;
  if (!input.empty()) std::memcpy(&tag, input.data(), std::min(input.size(), sizeof tag));
  const auto signed_tag = static_cast<int32_t>(tag);
  uint64_t digest = 0;
  for (const int32_t value : {kcmn_fcc2mt_vid(signed_tag), kcmn_fcc2mt_aud(signed_tag), kcmn_fcc2mt_sub(signed_tag),
                              kcmn_fcc2mt_drm(signed_tag), kcmn_fcc2mt(signed_tag), kcmn_ceil_log2(tag),
                              kcmn_floor_log2(tag), static_cast<int32_t>(kcmn_bsr_clz_in_code(tag))}) {
    digest = 31 * digest + static_cast<uint32_t>(value);
  }
  return digest;
}

// Splits the input as a host splits an advanced-profile stream: each chunk ends where a start code begins.
uint64_t split(host::bytes input) {
  const auto size = static_cast<uint32_t>(input.size());
  if (find_chunk_length(nullptr, 0, size) != size) std::abort();
  uint64_t digest = 0;
  for (uint32_t position = 0; position < size;) {
    const uint32_t next = find_chunk_length(input.data(), position, size);
    const bool starts = next + 2 < size && input[next] == 0 && input[next + 1] == 0 && input[next + 2] == 1;
    if (next <= position || next > size || (next < size && !starts)) std::abort();
    digest = 31 * digest + next;
    position = next;
  }
  return digest;
}

}  // namespace

// The input is both the data and, two bytes at a time, the operations on it.
uint64_t fuzz_one(host::bytes input) {
  const auto size = static_cast<int32_t>(input.size());
  uint64_t digest = classify(input) ^ split(input);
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
    const int32_t written_status = bits == 1 ? kcmn_bsw_write1(&bsw, value) : kcmn_bsw_write(&bsw, value, bits);
    digest = 31 * digest + value + written_status;
  }
  return digest;
}
