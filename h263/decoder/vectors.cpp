#include "h263/decoder/vectors.h"

namespace vzr::h263 {
namespace {

// H.263 Table D.3.
int read_reversible_mvd(bit_window& bits) {
  constexpr u32 largest = 4095;
  if (bits.read_flag()) return 0;
  u32 code = 1;
  do {
    code = code << 1 | bits.read(1);
    if (code >> 1 > largest) return bad_mvd;
  } while (bits.read_flag());
  const int magnitude = code >> 1;
  return code & 1 ? -magnitude : magnitude;
}

// D.2: a code stands for two differences 64 apart, of which one keeps the vector within 63 half samples.
constexpr int add_long_range(int predicted, int difference) {
  const int sum = predicted + difference;
  if (sum <= -64 && predicted <= -32) return sum + 64;
  return sum >= 64 && predicted >= 33 ? sum - 64 : sum;
}

}  // namespace

std::optional<motion_vector> read_unrestricted_vector(bit_reader& reader, vector_coding coding,
                                                      motion_vector predicted) {
  bit_window bits(reader);
  const bool reversible = coding == vector_coding::reversible;
  const int dx = reversible ? read_reversible_mvd(bits) : bits.read(mvd_vlc);
  const int dy = reversible ? read_reversible_mvd(bits) : bits.read(mvd_vlc);
  if (dx == bad_mvd || dy == bad_mvd) return {};
  if (!reversible) return motion_vector(add_long_range(predicted.x, dx), add_long_range(predicted.y, dy));
  if (dx == 1 && dy == 1 && !bits.read_flag()) return {};  // the bit that prevents a start code
  return predicted + motion_vector(dx, dy);
}

}  // namespace vzr::h263
