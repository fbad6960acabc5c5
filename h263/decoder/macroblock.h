// The macroblock layer (H.263 5.3) and the reconstruction of macroblocks.
#pragma once

#include "h263/decoder/picture.h"

namespace vzr::h263 {

// Decodes from the picture's address, with any GOB headers on the way, until the picture or the unit ends. On a syntax
// error it returns false; the address is then that of the bad macroblock, none of whose samples were written.
[[nodiscard]] bool decode_macroblocks(picture_state& picture, bit_reader& reader);

}  // namespace vzr::h263
