// The encoder's syntax elements and vector prediction, for a host that writes a stream of its own.
#include "h263/encoder/core/syntax.h"
#include "vazurizor/h263.h"

using namespace vzr;
using namespace vzr::h263;

namespace {

i32 write_code(k263e_bs* bs, codeword code) { return k263e_bs_write(bs, code.bits, code.length); }

constexpr bool is_mb_type(u32 type) { return type <= to_int(mb_type::inter4v_q); }

}  // namespace

void k263e_bs_init(k263e_bs* bs, u8* buffer) { *bs = {0, 0, 8, buffer}; }

i32 k263e_bs_write(k263e_bs* bs, u32 value, i32 bits) {
  for (int left = bits; left > 0; --left) {
    bs->accumulator = bs->accumulator << 1 | (left <= 32 && (value >> (left - 1) & 1));
    if (--bs->free_bits != 0) continue;
    bs->buffer[bs->bytes++] = bs->accumulator;
    bs->free_bits = 8;
  }
  return bits;
}

i32 k263e_vlc_cbpcm_intra(k263e_bs* bs, u32 cbpc, u32 type) {
  if (!is_mb_type(type) || !is_intra(static_cast<mb_type>(type))) return 0;
  return write_code(bs, core::mcbpc_code(true, static_cast<mb_type>(type), cbpc & 3));
}

i32 k263e_vlc_cbpcm_inter(k263e_bs* bs, u32 cbpc, u32 type) {
  return is_mb_type(type) ? write_code(bs, core::mcbpc_code(false, static_cast<mb_type>(type), cbpc & 3)) : 0;
}

i32 k263e_vlc_cbpy(k263e_bs* bs, u32 cbp, u32 type) {
  return is_mb_type(type) ? write_code(bs, core::cbpy_code(is_intra(static_cast<mb_type>(type)), cbp & 63)) : 0;
}

void k263e_get_mb_mvp_pos(k263e_mvp_pos positions[4][3], i32 mb, i32 mb_cols, u32 available) {
  const auto neighbour = [=](u32 flag, int address, int block) {
    return available & flag ? k263e_mvp_pos{address, block} : k263e_mvp_pos{-1, -1};
  };
  const auto left = [=](int block) { return neighbour(K263E_HAS_LEFT, mb - 1, block); };
  const auto above = [=](int block) { return neighbour(K263E_HAS_ABOVE, mb - mb_cols, block); };
  const k263e_mvp_pos above_right = neighbour(K263E_HAS_ABOVE_RIGHT, mb - mb_cols + 1, 2);

  const k263e_mvp_pos found[4][3] = {{left(1), above(2), above_right},
                                     {{mb, 0}, above(3), above_right},
                                     {left(3), {mb, 0}, {mb, 1}},
                                     {{mb, 2}, {mb, 0}, {mb, 1}}};
  std::memcpy(positions, found, sizeof found);
}

void k263e_get_mvp_blk(i16 predictor[2], const i16* vectors, const k263e_mvp_pos positions[3]) {
  for (int component = 0; component < 2; ++component) {
    int values[3] = {}, present = 0;
    for (int i = 0; i < 3; ++i) {
      if (positions[i].mb >= 0)
        values[present++] = vectors[2 * (isize{4} * positions[i].mb + positions[i].block) + component];
    }
    predictor[component] = static_cast<i16>(present == 1 ? values[0] : median(values[0], values[1], values[2]));
  }
}
