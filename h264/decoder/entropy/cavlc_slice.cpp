/*
 * Instantiates the macroblock parser for CAVLC slices behind one ordinary, non-template function.
 */
#include "h264/decoder/entropy/cavlc_syntax.h"
#include "h264/decoder/entropy/macroblock.h"

namespace vzr::h264 {

parsed_run parse_cavlc_macroblocks(slice_parser& parser, int length) {
  return parse_macroblocks<cavlc_syntax>(parser, length);
}

}  // namespace vzr::h264
