// Repeatable random input, the same on every machine.
#pragma once

#include <vector>

#include "common/base.h"

namespace vzr::test {

class random_source {
 public:
  explicit random_source(u64 seed = 1) : state_(seed) {}

  u32 next() {
    state_ = state_ * 6364136223846793005 + 1442695040888963407;
    return static_cast<u32>(state_ >> 32);
  }

  // Both ends included.
  int between(int low, int high) {
    return static_cast<int>(low + static_cast<i64>(next() * static_cast<u64>(i64{high} - low + 1) >> 32));
  }

  // As between(), but every other value is one of the two ends, where rounding and saturation go wrong.
  int edgy(int low, int high) {
    const int choice = between(0, 3);
    return choice == 0 ? low : choice == 1 ? high : between(low, high);
  }

  template <class Range>
  void fill(Range&& values, int low = 0, int high = 255) {
    for (auto& value : values) value = static_cast<std::remove_cvref_t<decltype(value)>>(edgy(low, high));
  }

  std::vector<u8> samples(usize count) {
    std::vector<u8> values(count);
    fill(values);
    return values;
  }

 private:
  u64 state_;
};

}  // namespace vzr::test
