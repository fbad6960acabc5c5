/*
 * Wraps a stdio stream so that failures surface as file_error, with "-" mapped to a duplicate of a
 * standard descriptor. Construction settles the name, opens the stream and throws if there is
 * none, so the other methods work on a stream that is not null. reserve_standard_output() changes
 * the descriptor that later openings duplicate, so it has to run before them. read_file() combines
 * size() and read() to load a whole file.
 */
#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

// Where "-" writes. It is descriptor 1 until reserve_standard_output().
int standard_output = STDOUT_FILENO;

// "/dev/stdout" counts as standard for a writer but not for a reader, which opens it by its path.
bool is_standard(const std::string& path, file::mode access) {
  return access == file::mode::read ? path == "-" : is_standard_output(path);
}

std::FILE* open(const std::string& path, file::mode access) {
  const bool reading = access == file::mode::read;
  if (!is_standard(path, access)) return std::fopen(path.c_str(), reading ? "rb" : "wb");
  // The stream gets a duplicate, so that closing it leaves the standard descriptor open for later
  // use.
  const int copy = fcntl(reading ? STDIN_FILENO : standard_output, F_DUPFD_CLOEXEC, 0);
  std::FILE* const stream = copy < 0 ? nullptr : fdopen(copy, reading ? "rb" : "wb");
  // fdopen() takes the descriptor over only when it succeeds.
  if (copy >= 0 && !stream) close(copy);
  return stream;
}

}  // namespace

file::file(const std::string& path, mode access)
    : name_(!is_standard(path, access)   ? path
            : access == file::mode::read ? "standard input"
                                         : "standard output"),
      standard_(is_standard(path, access)),
      stream_(open(path, access), std::fclose) {
  if (!stream_) fail(std::strerror(errno));
}

std::optional<size_t> file::size() const {
  struct stat status;
  // A standard stream has no size even when it is redirected to a regular file, so rewind()
  // refuses it too.
  if (standard_ || fstat(fileno(stream_.get()), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return static_cast<size_t>(status.st_size);
}

size_t file::read(std::span<uint8_t> to) {
  const size_t count = std::fread(to.data(), 1, to.size(), stream_.get());
  if (std::ferror(stream_.get())) fail(std::strerror(errno));
  return count;
}

void file::write(bytes data) {
  // The data goes out as one item, so the result is 1 or a failure. fwrite() returns 0 for an
  // empty item, which would look like an error.
  if (!data.empty() && std::fwrite(data.data(), data.size(), 1, stream_.get()) != 1) fail(std::strerror(errno));
}

void file::write(std::string_view text) { write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }

bool file::rewind() {
  flush();
  return regular() && std::fseek(stream_.get(), 0, SEEK_SET) == 0;
}

void file::flush() {
  if (std::fflush(stream_.get()) != 0) fail(std::strerror(errno));
}

void file::fail(std::string_view reason) const { throw file_error(name_ + ": " + std::string(reason)); }

bool is_standard_output(std::string_view path) { return path == "-" || path == "/dev/stdout"; }

void reserve_standard_output() {
  // Unbuffered, as standard error is: a message shows in its place among the others.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The duplicate must exist before dup2() replaces descriptor 1, or the way to the real output is
  // lost.
  standard_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

std::vector<uint8_t> read_file(const std::string& path) {
  file input(path, file::mode::read);

  // One byte more than expected shows the end without growing. A pipe tells no size.
  std::vector<uint8_t> content(input.size().value_or(4095) + 1);
  size_t size = input.read(content);
  // A full buffer may mean that more follows. A file of 10 bytes gets 11, reads 10 and skips the
  // loop; a pipe starts with 4096 and goes on to 8192.
  while (size == content.size()) {
    content.resize(2 * size);
    size += input.read(std::span(content).subspan(size));
  }
  content.resize(size);
  return content;
}

}  // namespace host
