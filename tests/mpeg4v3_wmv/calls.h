// Single calls on the three decoders, with all that they answer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "host/decoder.h"
#include "vazurizor/mpeg4v3_wmv.h"

namespace vzr::test {

// Both records begin as this byte, which shows what a call leaves alone.
inline constexpr uint8_t unwritten_byte = 0xA5;
inline constexpr uint32_t unwritten = 0xA5A5A5A5;

struct call_result {
  int32_t status = 0;
  kcmn_picture picture;
  kcmn_dec_stat stat;

  call_result() {
    std::memset(&picture, unwritten_byte, sizeof picture);
    std::memset(&stat, unwritten_byte, sizeof stat);
  }

  int luma(size_t x, size_t y) const { return picture.plane[0][y * picture.stride[0] + x]; }
};

inline std::unique_ptr<host::decoder> make_decoder(std::string_view name, int width, int height, int threads = 1) {
  int32_t status = 0;
  return host::find_decoder(name)->create({.width = width, .height = height, .threads = threads}, status);
}

inline call_result decode(host::decoder& decoder, host::bytes unit) {
  call_result result;
  const kcmn_dec_input input = host::input_of(unit);
  result.status = decoder.decode(&input, &result.picture, &result.stat);
  return result;
}

}  // namespace vzr::test
