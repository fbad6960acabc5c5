/*
 * Counts processors in two ways: by asking sysconf, or by parsing the kernel's list, where a
 * failure is printed and counts as one processor.
 */
#include "vp8/decoder/processors.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vzr::vp8 {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

int assume_one(const char* reason) {
  std::printf("[get_physical_processor_cnt] %s! \n", reason);
  return 1;
}

int read_processor_list(const char* path) {
  std::FILE* const file = std::fopen(path, "rb");
  if (!file) return assume_one("could not open file");
  // One byte more than is read, so a zero always ends the digits.
  char text[11] = {};
  const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  if (length == 0) return assume_one("file is empty");
  if (!is_digit(text[0]) && !is_digit(text[2])) return assume_one("buffer is not a character");

  int highest = 0;
  // The number after "0-" is the highest index: "0-15" gives 15, hence 16. A lone "0" has no
  // digits here and gives 1.
  for (const char* digit = &text[2]; is_digit(*digit); ++digit) highest = 10 * highest + (*digit - '0');
  return highest + 1;
}

}  // namespace

// sysconf returns -1 on failure, which becomes 1.
int online_processors() { return static_cast<int>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L)); }

int possible_processors(const char* path) {
  const int count = read_processor_list(path);
  std::printf("[get_physical_processor_cnt] %d \n", count);
  return count;
}

}  // namespace vzr::vp8
