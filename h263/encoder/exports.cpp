// The encoder's syntax elements and vector prediction, for a host that writes a stream of its own.
#include <cstdio>

#include "h263/encoder/core/syntax.h"
#include "h263/encoder/macroblock.h"
#include "h263/syntax.h"
#include "vazurizor/h263.h"

using namespace vzr;
using namespace vzr::h263;

namespace {

i32 write_code(k263e_bs* bs, codeword code) { return k263e_bs_write(bs, code.bits, code.length); }

constexpr bool is_mb_type(u32 type) { return type <= to_int(mb_type::inter4v_q); }

}  // namespace

void k263e_bs_init(k263e_bs* bs, u8* buffer) { *bs = {0, 0, 8, buffer}; }

i32 k263e_bs_write(k263e_bs* bs, u32 value, i32 bits) {
  // Goes from the high bit down. Positions above 32 are written as zeros, since the shift would be
  // undefined there. The accumulator is not cleared after a byte, as storing keeps its last eight
  // bits. The caller must supply enough room in the buffer.
  for (int left = bits; left > 0; --left) {
    bs->accumulator = bs->accumulator << 1 | (left <= 32 && (value >> (left - 1) & 1));
    if (--bs->free_bits != 0) continue;
    bs->buffer[bs->bytes++] = bs->accumulator;
    bs->free_bits = 8;
  }
  return bits;
}

i32 k263e_bs_write1(k263e_bs* bs, u32 bit) { return k263e_bs_write(bs, bit & 1, 1); }

u32 k263e_bs_get_bs_size_in_byte(const k263e_bs* bs) { return bs->bytes; }

// Bits waiting in the accumulator count here but not in the byte size: 3 bytes with 5 bits free
// make 24 + 8 - 5 = 27.
u64 k263e_bs_get_bs_size_in_bit(const k263e_bs* bs) { return u64{bs->bytes} * 8 + 8 - bs->free_bits; }

// An aligned stream has 8 free bits, and 8 % 8 adds nothing. The zeros also push a partial byte
// into the buffer, so align before asking for the byte size.
void k263e_vlc_align_data(k263e_bs* bs) { k263e_bs_write(bs, 0, bs->free_bits % 8); }

void k263e_vlc_gobh(k263e_bs* bs, u32 gn, u32 gfid, u32 gquant) {
  k263e_vlc_align_data(bs);
  k263e_bs_write(bs, 1, start_code_bits);
  k263e_bs_write(bs, gn, group_number_bits);
  k263e_bs_write(bs, gfid, 2);
  k263e_bs_write(bs, gquant, 5);
}

i32 k263e_vlc_coeff(k263e_bs* bs, i32 level, u32 run, u32 last, u32 modified_quant) {
  if (run >= core::event::last_flag || last > 1 || level == 0) return -1;
  const u32 magnitude = level < 0 ? 0u - static_cast<u32>(level) : static_cast<u32>(level);
  // Capped rather than cut to 16 bits: a magnitude of 65537 would otherwise look like 1 and get a
  // short code. The escape below receives the original level.
  const core::event event = {static_cast<u16>(std::min<u32>(magnitude, UINT16_MAX)),
                             static_cast<u8>(last * core::event::last_flag + run), level < 0};
  const codeword code = core::inter_event_codes.find(event);
  return code.length ? write_code(bs, code) : vlc_escape_code(bs, level, run, last, modified_quant);
}

// The escape's LEVEL has 8 bits, of which 0000 0000 and 1000 0000 are forbidden.
i32 vlc_escape_code(k263e_bs* bs, i32 level, u32 run, u32 last, u32) {
  if (level > encoder::max_level) {
    std::puts("level overflow ");
    level = encoder::max_level;
  } else if (level < -encoder::max_level) {
    if (level < -encoder::max_level - 1) std::fputs("forbidden -128 ", stdout);
    level = -encoder::max_level;
  }
  // Run and last are reduced into range here, where k263e_vlc_coeff rejects them.
  const core::event event = {static_cast<u16>(level < 0 ? -level : level),
                             static_cast<u8>((last & 1) * core::event::last_flag + run % core::event::last_flag),
                             level < 0};
  return write_code(bs, encoder::escaped(event));
}

i32 k263e_vlc_cbpcm_intra(k263e_bs* bs, u32 cbpc, u32 type) {
  // For intra pictures mcbpc_code looks at nothing in the type but has_dquant, so an inter type
  // would get an intra code.
  if (!is_mb_type(type) || !is_intra(static_cast<mb_type>(type))) return 0;
  return write_code(bs, core::mcbpc_code(true, static_cast<mb_type>(type), cbpc & 3));
}

i32 k263e_vlc_cbpcm_inter(k263e_bs* bs, u32 cbpc, u32 type) {
  // Writes no COD bit, unlike put_mb_type; the host has to put that first.
  return is_mb_type(type) ? write_code(bs, core::mcbpc_code(false, static_cast<mb_type>(type), cbpc & 3)) : 0;
}

i32 k263e_vlc_cbpy(k263e_bs* bs, u32 cbp, u32 type) {
  // The upper four of the six bits are the luma pattern: cbp 52 gives 13, used as it is for intra
  // and as 15 - 13 = 2 for inter.
  return is_mb_type(type) ? write_code(bs, core::cbpy_code(is_intra(static_cast<mb_type>(type)), cbp & 63)) : 0;
}

void k263e_get_mb_mvp_pos(k263e_mvp_pos positions[4][3], i32 mb, i32 mb_cols, u32 available) {
  const auto neighbour = [=](u32 flag, int address, int block) {
    return available & flag ? k263e_mvp_pos{address, block} : k263e_mvp_pos{-1, -1};
  };
  const auto left = [=](int block) { return neighbour(K263E_HAS_LEFT, mb - 1, block); };
  const auto above = [=](int block) { return neighbour(K263E_HAS_ABOVE, mb - mb_cols, block); };
  const k263e_mvp_pos above_right = neighbour(K263E_HAS_ABOVE_RIGHT, mb - mb_cols + 1, 2);

  // One row per luma block, in scan order. Blocks of mb itself count as present whatever the flags
  // say.
  const k263e_mvp_pos found[4][3] = {{left(1), above(2), above_right},
                                     {{mb, 0}, above(3), above_right},
                                     {left(3), {mb, 0}, {mb, 1}},
                                     {{mb, 2}, {mb, 0}, {mb, 1}}};
  std::memcpy(positions, found, sizeof found);
}

void k263e_get_mvp_blk(i16 predictor[2], const i16* vectors, const k263e_mvp_pos positions[3]) {
  for (int component = 0; component < 2; ++component) {
    // The array holds four x, y pairs per macroblock: block 1 of macroblock 3 starts at 2 * 13 =
    // 26.
    int values[3] = {}, present = 0;
    for (int i = 0; i < 3; ++i) {
      if (positions[i].mb >= 0)
        values[present++] = vectors[2 * (isize{4} * positions[i].mb + positions[i].block) + component];
    }
    // A lone candidate is taken as it is. With two, the unfilled slot joins the median as zero, so
    // 6 and 10 give 6. With none the result is zero.
    predictor[component] = static_cast<i16>(present == 1 ? values[0] : median(values[0], values[1], values[2]));
  }
}
