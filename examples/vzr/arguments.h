#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One file name, and options that each have a value. A command takes the options that it knows, and then the file,
// so that a mistyped option is named before anything else is found missing.
class arguments {
 public:
  explicit arguments(std::span<char* const> words);

  // Throws when there is none.
  const std::string& file() const;

  std::optional<std::string> take_text(const std::string& option);
  std::optional<int> take_number(const std::string& option, int lowest, int highest);

  // Refuses any option that is left.
  void expect_no_more() const;

 private:
  std::string file_;
  std::map<std::string, std::optional<std::string>> options_;  // nothing when the words end after the option
};
