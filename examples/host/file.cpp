#include "host/file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {

file::file(std::string path, mode access)
    : path_(std::move(path)), stream_(std::fopen(path_.c_str(), access == mode::read ? "rb" : "wb"), std::fclose) {
  if (!stream_) fail(std::strerror(errno));
}

size_t file::read(std::span<uint8_t> to) {
  const size_t count = std::fread(to.data(), 1, to.size(), stream_.get());
  if (std::ferror(stream_.get())) fail(std::strerror(errno));
  return count;
}

void file::write(bytes data) {
  if (!data.empty() && std::fwrite(data.data(), data.size(), 1, stream_.get()) != 1) fail(std::strerror(errno));
}

void file::write(std::string_view text) { write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }

bool file::rewind() {
  flush();
  return std::fseek(stream_.get(), 0, SEEK_SET) == 0;
}

void file::flush() {
  if (std::fflush(stream_.get()) != 0) fail(std::strerror(errno));
}

void file::fail(std::string_view reason) const { throw file_error(path_ + ": " + std::string(reason)); }

std::vector<uint8_t> read_file(const std::string& path) {
  file input(path, file::mode::read);
  std::error_code no_size;
  const size_t expected = std::filesystem::file_size(path, no_size);

  // One byte more than expected shows the end without growing. A pipe tells no size.
  std::vector<uint8_t> content(no_size ? 4096 : expected + 1);
  size_t size = input.read(content);
  while (size == content.size()) {
    content.resize(2 * size);
    size += input.read(std::span(content).subspan(size));
  }
  content.resize(size);
  return content;
}

}  // namespace host
