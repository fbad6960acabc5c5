// The picture, Sorenson, GOB and slice headers. Each reader begins at its start code, and changes nothing but the
// reader's position: the caller commits what it accepts.
#pragma once

#include <optional>

#include "common/bit_reader.h"
#include "h263/syntax.h"

namespace vzr::h263 {

enum class vector_coding : u8 {
  wrapped,     // within 16 samples
  long_range,  // Annex D under the baseline header
  reversible,  // Annex D under PLUSPTYPE
};

// Four vectors and vectors over the edge are accepted in every picture, and need no flag.
struct picture_options {
  vector_coding vectors = vector_coding::wrapped;
  bool advanced_intra = false;  // Annex I
  bool deblocking = false;      // Annex J
  bool slices = false;          // Annex K
  bool modified_quant = false;  // Annex T
};

struct picture_header {
  picture_size size;
  source_format src_format = source_format::none;  // stays so in a Sorenson header
  picture_options options;
  bool sorenson = false;
  bool custom_pcf = false;
  u8 pic_type = 0;  // K263_PICTURE_*
  u8 pquant = 0;
  u8 rtype = 0;

  bool is_h263() const { return src_format != source_format::none; }
};

struct slice_header {
  int mba;
  int squant;
};

// With the header of the first slice, if there are slices. `previous` supplies what UFEP = 0 leaves out, and fixes the
// size if it is an H.263 header. Without one to inherit from, the result has no source format and no size.
[[nodiscard]] std::optional<picture_header> vld_head_pic(bit_reader& reader, const picture_header& previous);

[[nodiscard]] std::optional<picture_header> vld_head_pic_sorrenson(bit_reader& reader);

// GQUANT, if a GOB header stands at the reader or behind its stuffing. One with a wrong group number is passed over.
[[nodiscard]] std::optional<int> vld_head_gob(bit_reader& reader);

[[nodiscard]] std::optional<slice_header> vld_head_slice(bit_reader& reader, const picture_header& picture);

// Whether a start code follows at the next byte boundary, with only zeros before it.
inline bool at_aligned_start_code(const bit_reader& reader) {
  return reader.peek(reader.bits_to_boundary() + start_code_bits) == 1;
}

}  // namespace vzr::h263
