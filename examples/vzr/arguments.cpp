/*
 * Sorts the command's words into one file name and a map of options, then hands the options out.
 * Taking an option removes it from the map, so whatever expect_no_more still finds is one that the
 * command did not ask for. Bad input of any kind ends in a usage_error.
 */
#include "vzr/arguments.h"

#include <charconv>

namespace {

// "-" is a file name, standard input or output; "-5" may be a value, "--md5" may not.
bool is_option(std::string_view word) { return word.size() > 1 && word.starts_with('-'); }

}  // namespace

arguments::arguments(std::span<char* const> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string word = words[i];
    if (is_option(word)) {
      if (options_.contains(word)) throw usage_error(word + " is given twice");
      // Only a following word that starts with "--" is refused as a value: "--config -5" gives -5,
      // while "--qp --period 10" leaves --qp without one.
      const bool valued = i + 1 < words.size() && !std::string_view(words[i + 1]).starts_with("--");
      options_[word] = valued ? std::optional<std::string>(words[++i]) : std::nullopt;
    } else if (file_.empty()) {
      file_ = word;
    } else {
      throw usage_error("more than one input file: " + file_ + " and " + word);
    }
  }
}

const std::string& arguments::file() const {
  if (file_.empty()) throw usage_error("no input file");
  return file_;
}

std::optional<std::string> arguments::take_text(const std::string& option) {
  const auto node = options_.extract(option);
  // An empty node means that the option was not given; a node that maps to nothing means that it
  // was given without a value.
  if (node && !node.mapped()) throw usage_error(option + " needs a value");
  return node ? node.mapped() : std::nullopt;
}

std::optional<int> arguments::take_number(const std::string& option, int lowest, int highest) {
  const std::optional<std::string> text = take_text(option);
  if (!text) return {};
  const char* const end = text->data() + text->size();
  int value = 0;
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // `stop != end` refuses trailing text, as in "4x", and `error` covers numbers too large for an
  // int.
  if (error != std::errc() || stop != end || value < lowest || value > highest) {
    throw usage_error(option + " cannot be " + *text);
  }
  return value;
}

void arguments::expect_no_more() const {
  if (!options_.empty()) throw usage_error("unknown option " + options_.begin()->first);
}
