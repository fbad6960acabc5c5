// Files that throw when they cannot be opened, read or written.
#pragma once

#include <cstdio>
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

  file(std::string path, mode access);

  // Fills as much of `to` as the file still holds, and returns how much that is.
  size_t read(std::span<uint8_t> to);
  void write(bytes data);
  void write(std::string_view text);

  // False for a pipe.
  [[nodiscard]] bool rewind();

  // A writer ends with this: the last error shows only here.
  void flush();

  [[noreturn]] void fail(std::string_view reason) const;

 private:
  std::string path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream_;
};

std::vector<uint8_t> read_file(const std::string& path);

}  // namespace host
