// The macroblocks of B-VOPs (6.2.7, 7.6.9).
#include "mpeg4/decoder/macroblock.h"

namespace vzr::mpeg4 {
namespace {

// The first four by the number of zeros in their code.
enum class b_type { direct, interpolate, backward, forward, invalid };

struct vector_pair {
  motion_vector forward, backward;
};

// 7.6.9.5.2: splits the vector of the co-located block by the B-VOP's place in time.
VZR_INLINE vector_pair direct_vectors(motion_vector colocated, motion_vector delta, const vop_clock& clock) {
  if (colocated.is_zero()) return {delta, delta};
  const auto scale = [&](i64 ticks, int component) {
    return clock.trd != 0 ? static_cast<i16>(ticks * component / clock.trd) : 0;
  };
  const motion_vector forward = motion_vector(scale(clock.trb, colocated.x), scale(clock.trb, colocated.y)) + delta;
  return {forward,
          {delta.x != 0 ? forward.x - colocated.x : scale(clock.trb - clock.trd, colocated.x),
           delta.y != 0 ? forward.y - colocated.y : scale(clock.trb - clock.trd, colocated.y)}};
}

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
      if (vop_.memory.not_coded[vop_.mb.address]) {
        copy_skipped_run();
        continue;
      }
      if (vop_.at_packet_end()) break;
      VZR_TRY(decode_macroblock());
      VZR_TRY(vop_.finish_macroblock());
    }
    return status::ok;
  }

 private:
  // A macroblock has no bits when the co-located one of the latest reference was not coded.
  void copy_skipped_run() {
    const frame_memory& memory = vop_.memory;
    const auto [address, x, y] = vop_.mb;
    int run = 1;
    while (x + run < memory.mb_cols && memory.not_coded[address + run]) ++run;
    h263::copy_macroblocks(memory.current, memory.older, x, y, run);
    vop_.mb.advance(memory.mb_cols, run);
  }

  status decode_macroblock() {
    bit_reader& reader = vop_.reader;
    const mb_samples dst = vop_.samples();

    const int modb = reader.read_unary<true>(2);  // 0: nothing follows; 1: the type; 2: the type and cbpb
    if (modb == 0) {
      predict_direct(dst, {});
      return status::ok;
    }
    const auto type = static_cast<b_type>(reader.read_unary<true>(to_int(b_type::invalid)));
    if (type == b_type::invalid) return status::bitstream;
    const u32 cbp = modb == 2 ? reader.read(6) : 0;
    if (cbp != 0 && type != b_type::direct && reader.read_flag()) {
      vop_.quant = clip(vop_.quant + (reader.read_flag() ? 2 : -2), 1, max_quant);
    }
    VZR_TRY(parse_motion_and_predict(dst, type));
    return cbp ? vop_.residual.add_inter(reader, dst, cbp, vop_.quant) : status::ok;
  }

  status parse_motion_and_predict(const mb_samples& dst, b_type type) {
    const vop_header& header = vop_.headers.vop;
    const auto [address, x, y] = vop_.mb;
    if (type == b_type::direct) {
      motion_vector delta;
      VZR_TRY(parse_vector(vop_.reader, 1, delta));
      predict_direct(dst, delta);
      return status::ok;
    }
    if (type != b_type::backward) {
      VZR_TRY(parse_vector(vop_.reader, header.fcode_forward, last_.forward));
      forward_.macroblock(dst, x, y, last_.forward);
    }
    if (type != b_type::forward) {
      VZR_TRY(parse_vector(vop_.reader, header.fcode_backward, last_.backward));
      (type == b_type::backward ? backward_ : backward_averaging_).macroblock(dst, x, y, last_.backward);
    }
    return status::ok;
  }

  void predict_direct(const mb_samples& dst, motion_vector delta) const {
    const auto [address, x, y] = vop_.mb;
    const vop_clock& clock = vop_.headers.clock;
    const auto& colocated = vop_.memory.vectors.at(x, y)->block;

    if (colocated[0] == colocated[1] && colocated[0] == colocated[2] && colocated[0] == colocated[3]) {
      const vector_pair mv = direct_vectors(colocated[0], delta, clock);
      forward_.four_equal_blocks(dst, x, y, mv.forward);
      backward_averaging_.four_equal_blocks(dst, x, y, mv.backward);
      return;
    }
    mb_vectors forward, backward;
    for (int b = 0; b < 4; ++b) {
      const vector_pair mv = direct_vectors(colocated[b], delta, clock);
      forward.block[b] = mv.forward;
      backward.block[b] = mv.backward;
    }
    forward_.macroblock(dst, x, y, forward);
    backward_averaging_.macroblock(dst, x, y, backward);
  }

  vop_context& vop_;
  const predictor forward_, backward_, backward_averaging_;
  vector_pair last_;  // predicts the next vectors; zero at the start of a row or packet
};

}  // namespace

status decode_bidirectional(vop_context& vop) {
  return b_packet_decoder(vop, vop.headers.layer.tools.quarter_sample).decode();
}

}  // namespace vzr::mpeg4
