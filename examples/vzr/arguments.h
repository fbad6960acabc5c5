#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One file name, and options that each have a value. A command takes the options that it knows.
class arguments {
 public:
  explicit arguments(std::span<char* const> words);

  const std::string& file() const { return file_; }
  std::optional<std::string> take_text(const std::string& option);
  std::optional<int> take_number(const std::string& option, int lowest, int highest);

  // Refuses any option that is left.
  void expect_no_more() const;

 private:
  std::string file_;
  std::map<std::string, std::string> options_;
};
