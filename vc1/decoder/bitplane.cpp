/*
 * Decodes VC-1 bitplanes, which hold one flag, stored as a byte of 0 or 1, for each macroblock of
 * a picture. The dimensions come from `allocate`, which must run before `parse`. Parsing clears
 * the flags, reads an inversion bit and a coding mode, lets the mode's reader fill in the flags,
 * and finally undoes the prediction or the inversion. The readers work on a local copy of the bit
 * reader and hand its position back at the end.
 */
#include "vc1/decoder/bitplane.h"

#include "vc1/decoder/codes.h"

namespace vzr::vc1 {
namespace {

enum class imode : u8 { raw, norm2, diff2, norm6, diff6, row_skip, col_skip };

constexpr vlc_code<imode> imode_codes[] = {{"10", imode::norm2},     {"11", imode::norm6},  {"010", imode::row_skip},
                                           {"011", imode::col_skip}, {"001", imode::diff2}, {"0001", imode::diff6},
                                           {"0000", imode::raw}};
// The upper bit is the earlier flag of the pair, so "100" gives 1, then 0.
constexpr vlc_code<u8> norm2_codes[] = {{"0", 0b00}, {"11", 0b11}, {"100", 0b10}, {"101", 0b01}};

constexpr auto imode_vlc = make_vlc<imode_codes, 4>();
constexpr auto norm2_vlc = make_vlc<norm2_codes, 3>();
constexpr auto norm6_vlc = make_vlc<norm6_codes, 8>(-1);

// A row or a column, which one bit may declare all zero.
void read_line(bit_reader& reader, u8* flags, isize step, int count) {
  // An empty line must not consume a bit: two columns under 3-wide tiles leave a row of 2 - 2 = 0
  // flags.
  if (count == 0 || !reader.read_flag()) return;
  bit_reader local = reader;
  for (int i = 0; i < count; ++i) flags[i * step] = local.read_flag();
  reader.seek(local.position());
}

}  // namespace

status bitplane::allocate(int mb_cols, int mb_rows) {
  mb_cols_ = mb_cols;
  mb_rows_ = mb_rows;
  return flags_.allocate(static_cast<usize>(mb_cols) * mb_rows);
}

status bitplane::parse(bit_reader& reader) {
  const bool invert = reader.read_flag();
  const imode mode = imode_vlc.read(reader);
  raw_ = mode == imode::raw;
  // Needed because zero lines and zero tiles are skipped, not written.
  flags_.clear();
  switch (mode) {
    case imode::raw: return status::ok;
    case imode::norm2:
    case imode::diff2: read_norm2(reader); break;
    case imode::norm6:
    case imode::diff6:
      // Tiles are 2 wide and 3 high only if the rows divide by 3 and the columns do not: 20x15
      // uses them, 21x15 uses tiles 3 wide and 2 high.
      VZR_TRY(mb_rows_ % 3 == 0 && mb_cols_ % 3 != 0 ? read_norm6<2>(reader) : read_norm6<3>(reader));
      break;
    case imode::row_skip: read_rows(reader, mb_rows_, 0); break;
    case imode::col_skip: read_columns(reader, mb_cols_); break;
  }
  if (mode == imode::diff2 || mode == imode::diff6) {
    // In the difference modes the inversion bit serves as a predictor, so the flags are not
    // flipped afterwards.
    undo_differences(invert);
  } else if (invert) {
    for (u8& each : flags_) each ^= 1;
  }
  return status::ok;
}

void bitplane::read_norm2(bit_reader& reader) {
  bit_reader local = reader;
  u8* flags = flags_.begin();
  // An odd count starts with one plain bit: 15 flags are 1 + 7 pairs. Pairs may run across the end
  // of a row.
  if (flags_.size() % 2) *flags++ = local.read_flag();
  for (const u8* const end = flags_.end(); flags != end; flags += 2) {
    const int pair = norm2_vlc.read(local);
    flags[0] = pair >> 1;
    flags[1] = pair & 1;
  }
  reader.seek(local.position());
}

// The tiles are aligned to the bottom right; the columns and the row that they leave over follow.
template <int TileWidth>
status bitplane::read_norm6(bit_reader& reader) {
  constexpr int tile_height = 6 / TileWidth;
  const int cols = mb_cols_, first_col = cols % TileWidth, first_row = mb_rows_ % tile_height;
  bit_reader local = reader;
  for (int y = first_row; y < mb_rows_; y += tile_height) {
    u8* const row = &flags_[y * cols];
    for (int x = first_col; x < cols; x += TileWidth) {
      const int tile = norm6_vlc.read(local);
      if (tile == 0) continue;
      // The table yields -1 for bits that match no code. The caller's reader has not moved past
      // the tiles yet.
      if (tile < 0) return status::bitstream;
      VZR_UNROLL
      for (int i = 0; i < 6; ++i) row[i / TileWidth * cols + x + i % TileWidth] = tile >> i & 1;
    }
  }
  reader.seek(local.position());
  read_columns(reader, first_col);
  // Starts at `first_col`, since the columns read just before already cover the corner.
  read_rows(reader, first_row, first_col);
  return status::ok;
}

void bitplane::read_rows(bit_reader& reader, int end_row, int first_col) {
  for (int y = 0; y < end_row; ++y) read_line(reader, &flags_[y * mb_cols_] + first_col, 1, mb_cols_ - first_col);
}

void bitplane::read_columns(bit_reader& reader, int end_col) {
  for (int x = 0; x < end_col; ++x) read_line(reader, &flags_[x], mb_cols_, mb_rows_);
}

void bitplane::undo_differences(bool invert) {
  const int cols = mb_cols_;
  u8* row = flags_.data();
  u8 left = invert;
  for (int x = 0; x < cols; ++x) left = row[x] ^= left;
  for (int y = 1; y < mb_rows_; ++y) {
    const u8* const above = row;
    row += cols;
    left = row[0] ^= above[0];
    // Predicts from the left flag if it equals the one above, otherwise from `invert`. With
    // `invert` 0, a left flag of 1 and 0 above, the prediction is 0.
    for (int x = 1; x < cols; ++x) left = row[x] ^= left == above[x] ? left : invert;
  }
}

status bitplanes::allocate(int mb_cols, int mb_rows) {
  for (bitplane* each : {&skip, &four_mv, &direct, &ac_pred, &overlap}) VZR_TRY(each->allocate(mb_cols, mb_rows));
  return status::ok;
}

}  // namespace vzr::vc1
