// Makes the library's allocations and thread starts fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vzr::test {

struct fault_plan {
  int failing_allocation = 0;  // the first is 1; 0 is none
  int failing_thread = 0;      // likewise
  size_t largest_block = SIZE_MAX;
};

// Applies a plan to the current thread for as long as it lives, and counts. The tests' own containers are not affected.
class faults {
 public:
  explicit faults(fault_plan plan = {});
  faults(const faults&) = delete;
  faults& operator=(const faults&) = delete;
  ~faults();

  int allocations() const { return allocations_; }
  int threads() const { return threads_; }
  bool struck() const { return struck_; }

  bool allow_allocation(size_t size);
  bool allow_thread();

 private:
  fault_plan plan_;
  faults* outer_;
  int allocations_ = 0;
  int threads_ = 0;
  bool struck_ = false;
};

}  // namespace vzr::test
