// The macroblocks of B-VOPs (6.2.7, 7.6.9).
#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

// By the number of zeros in their code.
enum class b_type { direct, interpolate, backward, forward };

struct vector_pair {
  motion_vector forward, backward;
};

// 7.6.9.5.2: splits the vector of the co-located block by the B-VOP's place in time.
VZR_INLINE vector_pair direct_vectors(motion_vector colocated, motion_vector delta, const vop_clock& clock) {
  // A zero vector scales to zero both ways, so the general path would also give delta twice; this
  // saves the divisions.
  if (colocated.is_zero()) return {delta, delta};
  const auto scale = [&](i64 ticks, int component) {
    // The product is taken in 64 bits, the quotient is cut towards zero, and a zero trd gives 0
    // instead of a division by zero.
    return clock.trd != 0 ? static_cast<i16>(ticks * component / clock.trd) : 0;
  };
  // With trb 1, trd 3 and a co-located x of 6, a delta of 0 gives forward 2 and backward (1 - 3) *
  // 6 / 3 = -4. A delta of 1 gives forward 3 and backward 3 - 6 = -3. Each component chooses its
  // backward formula by its own delta.
  const motion_vector forward = motion_vector(scale(clock.trb, colocated.x), scale(clock.trb, colocated.y)) + delta;
  return {forward,
          {delta.x != 0 ? forward.x - colocated.x : scale(clock.trb - clock.trd, colocated.x),
           delta.y != 0 ? forward.y - colocated.y : scale(clock.trb - clock.trd, colocated.y)}};
}

// Decodes from the cursor's address to the end of the packet or VOP. The forward predictor writes
// the samples and the averaging one blends into them, so forward must run first wherever both are
// used.
class b_packet_decoder {
 public:
  b_packet_decoder(vop_context& vop, bool quarter_sample)
      : vop_(vop),
        forward_(predictor::putting(vop.memory.older, quarter_sample, 0)),
        backward_(predictor::putting(vop.memory.latest, quarter_sample, 0)),
        backward_averaging_(predictor::averaging(vop.memory.latest, quarter_sample)) {}

  status decode() {
    while (vop_.mb.address < vop_.memory.macroblocks()) {
      if (vop_.mb.x == 0) last_ = {};
      // Tested before the packet end, because these macroblocks take no bits and the reader
      // already stands at what follows them.
      if (vop_.memory.not_coded[vop_.mb.address]) {
        copy_skipped_run();
        continue;
      }
      bit_window bits(vop_.reader);
      if (vop_.at_packet_end(bits.peek())) break;
      VZR_TRY(decode_macroblock(bits));
      VZR_TRY(vop_.finish_macroblock());
    }
    return status::ok;
  }

 private:
  // A macroblock has no bits when the co-located one of the latest reference was not coded.
  void copy_skipped_run() {
    // The run stops at the row's end, so the copy stays within one row and decode() sees x at 0 to
    // reset the vector predictors.
    frame_memory& memory = vop_.memory;
    mb_cursor& mb = vop_.mb;
    int run = 1;
    while (mb.x + run < memory.mb_cols && memory.not_coded[mb.address + run]) ++run;
    h263::copy_macroblocks(memory.current, memory.older, mb.x, mb.y, run);
    mb.advance(memory, run);
  }

  VZR_INLINE status decode_macroblock(bit_window& bits) {
    // modb: 1 for a direct macroblock of which nothing more is sent, 01 for a type, 00 for a type and cbpb.
    if (bits.read_flag()) {
      predict_direct({});
      return status::ok;
    }
    const bool has_pattern = !bits.read_flag();
    // The code 1 is direct, 01 interpolate, 001 backward and 0001 forward. Four or more zeros
    // match no type and are refused before the cast.
    const int zeros = std::countl_zero(bits.peek());
    if (zeros > to_int(b_type::forward)) return status::bitstream;
    bits.skip(zeros + 1);
    const auto type = static_cast<b_type>(zeros);

    const u32 cbp = has_pattern ? bits.read(6) : 0;
    // A first bit of 0 keeps the quantiser; 10 lowers it by 2 and 11 raises it by 2. The result is
    // clamped, so 2 lowered becomes 1, and it stays in the context for the macroblocks after this
    // one.
    if (cbp != 0 && type != b_type::direct && bits.read_flag()) {  // dbquant
      vop_.quant = clip(vop_.quant + (bits.read_flag() ? 2 : -2), 1, max_quant);
    }
    VZR_TRY(parse_motion_and_predict(bits, type));
    // The residual is added onto the samples, so the prediction must already be there.
    return cbp ? vop_.residual.add_inter(vop_.reader, vop_.mb.samples, cbp, vop_.quant) : status::ok;
  }

  VZR_INLINE status parse_motion_and_predict(bit_window& bits, b_type type) {
    const vop_header& header = vop_.headers.vop;
    const mb_cursor& mb = vop_.mb;
    if (type == b_type::direct) {
      // A local delta, so a direct macroblock leaves the predictors in last_ as they were.
      motion_vector delta;
      VZR_TRY(parse_vector(bits, 1, delta));
      predict_direct(delta);
      return status::ok;
    }
    if (type != b_type::backward) {
      VZR_TRY(parse_vector(bits, header.fcode_forward, last_.forward));
      forward_.macroblock(mb.samples, mb.x, mb.y, last_.forward);
    }
    // A backward-only macroblock must overwrite, since nothing has been predicted into its samples
    // yet; an interpolated one averages with the forward prediction just written.
    if (type != b_type::forward) {
      bits.refill();
      VZR_TRY(parse_vector(bits, header.fcode_backward, last_.backward));
      (type == b_type::backward ? backward_ : backward_averaging_).macroblock(mb.samples, mb.x, mb.y, last_.backward);
    }
    return status::ok;
  }

  void predict_direct(motion_vector delta) const {
    const mb_cursor& mb = vop_.mb;
    const vop_clock& clock = vop_.headers.clock;
    const auto& colocated = mb.vectors->block;

    // Equal co-located vectors, with the one delta they share, give equal pairs, so one
    // computation serves all four blocks.
    if (colocated[0] == colocated[1] && colocated[0] == colocated[2] && colocated[0] == colocated[3]) {
      const vector_pair mv = direct_vectors(colocated[0], delta, clock);
      forward_.four_equal_blocks(mb.samples, mb.x, mb.y, mv.forward);
      backward_averaging_.four_equal_blocks(mb.samples, mb.x, mb.y, mv.backward);
      return;
    }
    mb_vectors forward, backward;
    for (int b = 0; b < 4; ++b) {
      const vector_pair mv = direct_vectors(colocated[b], delta, clock);
      forward.block[b] = mv.forward;
      backward.block[b] = mv.backward;
    }
    forward_.macroblock(mb.samples, mb.x, mb.y, forward);
    backward_averaging_.macroblock(mb.samples, mb.x, mb.y, backward);
  }

  vop_context& vop_;
  const predictor forward_, backward_, backward_averaging_;
  vector_pair last_;  // predicts the next vectors; zero at the start of a row or packet
};

}  // namespace

// A new packet decoder for each call, so the vector predictors start from zero in every packet.
status decode_bidirectional(vop_context& vop) {
  return b_packet_decoder(vop, vop.headers.layer.tools.quarter_sample).decode();
}

}  // namespace vzr::mpeg4
