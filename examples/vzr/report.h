// What vzr says on standard error.
#pragma once

#include <chrono>
#include <string>

#include "vazurizor/common.h"

enum exit_code { exit_success = 0, exit_bad_stream = 1, exit_bad_usage = 2 };

class report {
 public:
  report();

  // Counts a picture, and shows the count now and then on a terminal.
  void count(const kcmn_picture& picture);
  long pictures() const { return pictures_; }

  void failure(const std::string& what, int32_t status);
  void failure(const std::string& message);

  // Says something that is no failure.
  void note(const std::string& message) const;

  // Prints the closing line, which ends with `details`.
  exit_code finish(const std::string& details = {}) const;

 private:
  using clock = std::chrono::steady_clock;

  const char* line_start() const { return terminal_ ? "\r\033[K" : ""; }

  clock::time_point start_ = clock::now();
  clock::time_point shown_ = start_;
  bool terminal_;
  bool failed_ = false;
  long pictures_ = 0;
  uint32_t width_ = 0, height_ = 0;
};
