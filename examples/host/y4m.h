// YUV4MPEG2 files of 8-bit 4:2:0 pictures.
#pragma once

#include "host/file.h"
#include "host/picture.h"

namespace host {

struct y4m_format {
  int width = 0;
  int height = 0;
  uint32_t rate_numerator = 30;
  uint32_t rate_denominator = 1;
};

class y4m_reader {
 public:
  explicit y4m_reader(const std::string& path);

  const y4m_format& format() const { return format_; }

  // False at the end of the file. The picture has the format's size.
  bool read(packed_picture& picture);

  [[noreturn]] void fail(std::string_view reason) const { input_.fail(reason); }

 private:
  std::string read_line();

  file input_;
  y4m_format format_;
};

// A file holds pictures of one size: that of the first.
class y4m_writer {
 public:
  y4m_writer(const std::string& path, uint32_t rate_numerator, uint32_t rate_denominator)
      : output_(path, file::mode::write), format_{0, 0, rate_numerator, rate_denominator} {}

  const file& output() const { return output_; }

  // False, and nothing written, for a picture of another size.
  bool write(const kcmn_picture& picture);
  void finish() { output_.flush(); }

 private:
  void write_plane(const kcmn_picture& picture, int component, uint32_t width, uint32_t height);

  file output_;
  y4m_format format_;
};

}  // namespace host
