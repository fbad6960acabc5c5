// How many processors the machine has.
#pragma once

namespace vzr::vp8 {

// Both give at least 1.
int online_processors();

// From the kernel's list, such as "0-7". Reports the count, and any failure, on standard output.
int possible_processors(const char* path = "/sys/devices/system/cpu/possible");

}  // namespace vzr::vp8
