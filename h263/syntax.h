// The fixed numbers of H.263's headers.
#pragma once

#include "common/base.h"

namespace vzr::h263 {

// The five bits after the 17 of a start code.
namespace group_number {
inline constexpr int picture = 0;
inline constexpr int sorenson_picture = 1;  // its version field
inline constexpr int last_gob = 24;
inline constexpr int first_slice = 16, last_slice = 29;  // SEPB1 and the beginning of MBA
inline constexpr int end_of_sequence = 31;
}  // namespace group_number

inline constexpr int start_code_bits = 17;
inline constexpr int group_number_bits = 5;

enum class source_format : u8 { none, sub_qcif, qcif, cif, cif4, cif16, custom, extended };

struct picture_size {
  int width = 0;
  int height = 0;

  int mb_cols() const { return mb_count(width); }
  int mb_rows() const { return mb_count(height); }
  int mbs() const { return mb_cols() * mb_rows(); }
  bool operator==(const picture_size&) const = default;
  bool same_macroblocks(picture_size other) const {
    return mb_cols() == other.mb_cols() && mb_rows() == other.mb_rows();
  }
};

// By source_format.
inline constexpr picture_size standard_sizes[] = {{}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

// The width of a slice's address (Table K.2).
inline constexpr int max_sliced_mbs = 9216;
constexpr int mba_bits(int mbs) {
  return mbs <= 48 ? 6 : mbs <= 99 ? 7 : mbs <= 396 ? 9 : mbs <= 1584 ? 11 : mbs <= 6336 ? 13 : 14;
}

}  // namespace vzr::h263
