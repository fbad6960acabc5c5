/*
 * Keeps the state of one picture from its header to its delivery, across as many units as it
 * takes. open prepares the memory, decode_unit runs the macroblock loop and counts what is new,
 * and close finishes the samples and swaps the frames.
 */
#include "h263/decoder/picture.h"

#include <span>

#include "h263/conceal.h"
#include "h263/deblock.h"
#include "h263/decoder/macroblock.h"
#include "vazurizor/h263.h"

namespace vzr::h263 {

// The old memory is released first, so old and new need not exist together. The new one is moved
// in only when complete, so a failure leaves this empty.
status frame_memory::allocate(picture_size size) {
  *this = {};

  frame_memory fresh;
  fresh.mb_cols = size.mb_cols();
  fresh.mb_rows = size.mb_rows();
  for (frmbuf* frame : {&fresh.cur, &fresh.ref}) {
    VZR_TRY(frame->allocate(mb_size * fresh.mb_cols, mb_size * fresh.mb_rows, frmbuf::default_border, black));
  }
  VZR_TRY(fresh.vectors.allocate(fresh.mb_cols, fresh.mb_rows));
  VZR_TRY(fresh.mb_quants.allocate(fresh.mbs()));
  VZR_TRY(fresh.mb_decoded.allocate(fresh.mbs()));
  VZR_TRY(fresh.intra.allocate(fresh.mb_cols));
  *this = std::move(fresh);
  return status::ok;
}

status picture_state::open(const picture_header& accepted) {
  header = accepted;
  // Stays false if the allocation fails, so decode_unit refuses what follows.
  is_open = false;
  const bool resized = !memory.fits(header.size);
  if (resized) VZR_TRY(memory.allocate(header.size));

  is_open = true;
  mbs_left = memory.mbs();
  memory.mb_decoded.clear();
  start_packet(0, header.pquant);
  return resized ? status::new_sequence : status::ok;
}

void picture_state::start_packet(int first_address, int first_quant) {
  address = packet_start = first_address;
  quant = first_quant;
  if (header.options.advanced_intra) memory.intra.clear();
}

status picture_state::decode_unit(bit_reader& reader) {
  if (!is_open || address >= memory.mbs()) return status::invalid;
  const int first = address;
  const bool sound = decode_macroblocks(*this, reader);

  // A slice may come twice, and counts once.
  int gained = 0;
  // exchange returns the old flag, so a macroblock seen before adds 0 and a new one adds 1.
  for (u8& decoded : std::span(memory.mb_decoded.data() + first, address - first))
    gained += 1 - std::exchange(decoded, 1);
  mbs_left -= gained;

  if (sound) return status::ok;
  // A failed read leaves coefficients behind, and the next macroblock needs blocks of zeros.
  residual = {};
  return status::invalid;
}

const frmbuf& picture_state::close(bool conceal_gaps) {
  if (mbs_left > 0) {
    if (conceal_gaps) conceal(memory.cur, memory.ref, [&](int mb) { return memory.mb_decoded[mb]; });
  } else if (header.options.deblocking) {
    deblock(memory.cur, memory.mb_quants.data(), header.options.modified_quant);
  }
  is_open = false;
  if (header.pic_type == K263_PICTURE_DISPOSABLE) return memory.cur;

  // The border is filled before the swap, since vectors of the next picture may point over the
  // edge.
  memory.cur.expand();
  memory.cur.swap(memory.ref);
  return memory.ref;
}

}  // namespace vzr::h263
