// Files that throw when they cannot be opened, read or written. The name "-" stands for standard input or output.
#pragma once

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/decoder.h"

namespace host {

struct file_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class file {
 public:
  enum class mode { read, write };

  file(const std::string& path, mode access);

  // The path, or "standard input" or "standard output".
  const std::string& name() const { return name_; }

  // The size of a regular file; nothing for standard input or output, a pipe or a device.
  std::optional<size_t> size() const;
  bool regular() const { return size().has_value(); }

  // Fills as much of `to` as the file still holds, and returns how much that is.
  size_t read(std::span<uint8_t> to);
  void write(bytes data);
  void write(std::string_view text);

  // False for a file that is not regular.
  [[nodiscard]] bool rewind();

  // A writer ends with this: the last error shows only here.
  void flush();

  [[noreturn]] void fail(std::string_view reason) const;

 private:
  std::string name_;
  bool standard_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream_;
};

// True for "-", and for /dev/stdout: that names descriptor 1, which reserve_standard_output() turns to standard error.
bool is_standard_output(std::string_view path);

// Keeps standard output for the files that are opened on it: from here on, whatever else the process writes there
// (a library's messages) goes to standard error. Call it before anything is written to standard output.
void reserve_standard_output();

std::vector<uint8_t> read_file(const std::string& path);

}  // namespace host
