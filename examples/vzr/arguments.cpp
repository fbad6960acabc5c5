#include "vzr/arguments.h"

#include <charconv>

arguments::arguments(std::span<char* const> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string word = words[i];
    if (word.starts_with('-')) {
      if (++i == words.size()) throw usage_error(word + " needs a value");
      options_[word] = words[i];
    } else if (file_.empty()) {
      file_ = word;
    } else {
      throw usage_error("more than one input file");
    }
  }
  if (file_.empty()) throw usage_error("no input file");
}

std::optional<std::string> arguments::take_text(const std::string& option) {
  const auto node = options_.extract(option);
  return node ? std::optional(node.mapped()) : std::nullopt;
}

std::optional<int> arguments::take_number(const std::string& option, int lowest, int highest) {
  const std::optional<std::string> text = take_text(option);
  if (!text) return {};
  const char* const end = text->data() + text->size();
  int value = 0;
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) {
    throw usage_error(option + " cannot be " + *text);
  }
  return value;
}

void arguments::expect_no_more() const {
  if (!options_.empty()) throw usage_error("unknown option " + options_.begin()->first);
}
