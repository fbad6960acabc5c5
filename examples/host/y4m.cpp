/*
 * Reads and writes YUV4MPEG2 as a plain run of bytes. The reader's constructor parses the header
 * line and refuses sizes and chroma formats that it cannot serve; each read then consumes one
 * FRAME line and one picture, in file order. The writer holds its header back until the first
 * picture, whose size it needs, and later refuses any other size.
 */
#include "host/y4m.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace host {

y4m_reader::y4m_reader(const std::string& path) : input_(path, file::mode::read) {
  constexpr int largest_size = 16384;
  std::istringstream header(read_line());
  std::string word;
  if (!(header >> word) || word != "YUV4MPEG2") input_.fail("not a Y4M file");

  // Each field is a tag letter with its value right behind it, and extraction skips the spaces
  // between fields: "W176 H144" gives 'W', 176, 'H', 144.
  for (char tag; header >> tag;) {
    char colon;
    switch (tag) {
      case 'W': header >> format_.width; break;
      case 'H': header >> format_.height; break;
      case 'F': {
        int64_t numerator = 0, denominator = 0;
        header >> numerator >> colon >> denominator;
        // `!header` has to be tested first, because a failed extraction can leave `colon` without
        // a value. The 64-bit numbers let a value just above INT32_MAX be read and then refused
        // here.
        if (!header || colon != ':' || std::min(numerator, denominator) < 1 ||
            std::max(numerator, denominator) > INT32_MAX) {
          input_.fail("bad frame rate: F takes N:D, both from 1 to 2147483647");
        }
        format_.rate_numerator = static_cast<uint32_t>(numerator);
        format_.rate_denominator = static_cast<uint32_t>(denominator);
        break;
      }
      // Leaves the rest of the field in `word`, which the check of 'C' below relies on. A header
      // without a C field passes as 4:2:0.
      default: std::getline(header, word, ' '); break;
    }
    if (tag == 'C' && word != "420" && word != "420jpeg" && word != "420mpeg2" && word != "420paldv") {
      input_.fail("only 8-bit 4:2:0 pictures can be encoded");
    }
  }
  // Also catches a W or H that is missing or is no number, since the size is then 0.
  if (std::min(format_.width, format_.height) < 1 || std::max(format_.width, format_.height) > largest_size) {
    input_.fail("bad picture size");
  }
}

bool y4m_reader::read(packed_picture& picture) {
  const std::string line = read_line();
  if (line.empty()) return false;
  // Only the start is compared, because parameters may follow FRAME on the same line; they are
  // ignored.
  if (!line.starts_with("FRAME")) input_.fail("no FRAME where a picture should begin");
  if (input_.read(picture.samples()) != picture.samples().size()) input_.fail("the last picture is cut short");
  return true;
}

std::string y4m_reader::read_line() {
  // Bounds what is read from a file that has no newline.
  constexpr size_t longest_line = 1024;
  std::string line;
  for (uint8_t byte; line.size() < longest_line && input_.read({&byte, 1}) == 1 && byte != '\n';) {
    line += static_cast<char>(byte);
  }
  return line;
}

bool y4m_writer::write(const kcmn_picture& picture) {
  const int width = static_cast<int>(picture.width[0]), height = static_cast<int>(picture.height[0]);
  // A width of 0 means that no header has been written yet.
  if (format_.width == 0) {
    format_.width = width;
    format_.height = height;
    std::ostringstream header;
    header << "YUV4MPEG2 W" << width << " H" << height << " F" << format_.rate_numerator << ':'
           << format_.rate_denominator << " Ip C420\n";
    output_.write(header.str());
  } else if (width != format_.width || height != format_.height) {
    return false;
  }
  output_.write("FRAME\n");
  write_plane(picture, 0, width, height);
  for (int c = 1; c < 3; ++c) write_plane(picture, c, (width + 1) / 2, (height + 1) / 2);
  return true;
}

// The library rounds odd chroma sizes down and the file rounds them up: the last column or row is repeated.
void y4m_writer::write_plane(const kcmn_picture& picture, int component, uint32_t width, uint32_t height) {
  // A picture without this component still needs the plane in the file, so it is filled with 128,
  // the neutral chroma value. This also keeps the height - 1 below from wrapping round.
  if (picture.width[component] == 0 || picture.height[component] == 0) {
    output_.write(std::vector<uint8_t>(size_t{width} * height, 128));
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    // For a luma height of 143 the file wants 72 chroma rows; if the picture has 71, row 71
    // repeats row 70.
    const bytes row = row_of(picture, component, std::min(y, picture.height[component] - 1));
    output_.write(row);
    if (row.size() < width) output_.write(row.last(1));
  }
}

}  // namespace host
