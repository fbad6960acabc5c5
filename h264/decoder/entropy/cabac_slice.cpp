/*
 * Instantiates the shared macroblock parser with the syntax elements of CABAC.
 */
#include "h264/decoder/entropy/cabac_syntax.h"
#include "h264/decoder/entropy/macroblock.h"

namespace vzr::h264 {

parsed_run parse_cabac_macroblocks(slice_parser& parser, int length) {
  return parse_macroblocks<cabac_syntax>(parser, length);
}

}  // namespace vzr::h264
