/*
 * Keeps the picture count and the failure flag of a run and prints them to standard error. On a
 * terminal the count is redrawn in place, and each message first wipes that line. A failure does
 * not stop anything: it sets a flag, which finish turns into the exit code.
 */
#include "vzr/report.h"

#include <unistd.h>

#include <cstdio>

namespace {

const char* explain(int32_t status) {
  switch (status) {
    case KCMN_ERR_NOMEM: return "out of memory";
    case KCMN_ERR_UNSUPPORTED: return "unsupported coding tool";
    case KCMN_ERR_PARAM: return "bad parameter";
    case KCMN_ERR_INVALID: return "invalid or unsupported header or size";
    case KCMN_ERR_BITSTREAM: return "damaged or unsupported data";
    case KCMN_ERR_STATE: return "a header or reference that it needs is missing";
    case KCMN_ERR_INTERNAL: return "the codec cannot go on with this unit";
    default: return "failed";
  }
}

}  // namespace

// When standard error goes to a file or a pipe, there is no running count and no escape sequence.
report::report() : terminal_(isatty(STDERR_FILENO)) {}

void report::count(const kcmn_picture& picture) {
  ++pictures_;
  width_ = picture.width[0];
  height_ = picture.height[0];
  // Redraws at most about five times a second. The text has no newline, so the next line_start()
  // can wipe it.
  if (terminal_ && clock::now() - shown_ > std::chrono::milliseconds(200)) {
    shown_ = clock::now();
    std::fprintf(stderr, "%s%ld pictures", line_start(), pictures_);
  }
}

void report::failure(const std::string& what, int32_t status) {
  failure(what + ": " + explain(status) + " (" + std::to_string(status) + ")");
}

void report::failure(const std::string& message) {
  failed_ = true;
  note(message);
}

void report::note(const std::string& message) const {
  std::fprintf(stderr, "%svzr: %s\n", line_start(), message.c_str());
}

exit_code report::finish(const std::string& details) const {
  // The time runs from the construction of the report, so it covers creating the codec and writing
  // the outputs too.
  const double seconds = std::chrono::duration<double>(clock::now() - start_).count();
  std::fprintf(stderr, "%s%ld pictures, %ux%u, %.3f s, %.1f pictures/s%s\n", line_start(), pictures_, width_, height_,
               seconds, static_cast<double>(pictures_) / seconds, details.c_str());
  return failed_ ? exit_bad_stream : exit_success;
}
