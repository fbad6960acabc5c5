/*
 * Encodes one frame into a bitstream, a reconstruction and statistics. encode_frame applies the
 * host's control, asks the schedule for a plan, lets the analysis choose modes and quantiser, and
 * writes the picture, which may still be dropped afterwards. It works on a copy of the stream
 * state and stores it back at the end, so a lack of room leaves ctx.state as it was.
 */
#include "h263/encoder/picture.h"

#include "h263/deblock.h"
#include "h263/encoder/analysis.h"
#include "h263/encoder/core/output.h"
#include "h263/encoder/macroblock.h"

namespace vzr::h263::encoder {
namespace {

using core::mb_mode;

constexpr int intradc_scaler = 8;

void apply_control(stream_state& state, const k263e_ctrl& control) {
  // A frame rate of zero keeps the present step. Under rate control the host's qp is ignored.
  if (control.frame_rate != 0) state.temporal_step = temporal_step(control.frame_rate);
  if (state.rate) {
    state.rate->change_rates(control.bit_rate, control.frame_rate);
  } else if (control.qp != 0) {
    state.quant = static_cast<u8>(control.qp);
  }
}

// Decides the macroblocks and, under rate control, the quantiser.
void analyse_picture(k263e_ctx& ctx, stream_state& state, const core::source_picture& source, bool intra) {
  core::rate_model model(intra, ctx.decisions.count());
  if (intra) {
    core::analyse_intra_picture(ctx.decisions, model, source);
  } else {
    analyse_inter_picture(ctx.decisions, model, source, ctx.frames.reference(), state.quant, ctx.format.annex_j);
  }
  // Comes last because the analysis fills the model. The inter analysis above has therefore worked
  // with the quantiser from before this choice.
  if (state.rate) state.quant = state.rate->choose_qp(model);
}

// Writes the picture and reconstructs it, but for the deblocking filter. Returns how many macroblocks are not coded.
int code_picture(k263e_ctx& ctx, const core::source_picture& source, const picture_header& picture, bit_writer& out) {
  const stream_format& format = ctx.format;
  const core::mb_decisions& decisions = ctx.decisions;
  core::macroblock_coder coder(source, ctx.frames, {picture.quant, max_level, {intradc_scaler, intradc_scaler}, 0});

  put_picture_header(out, format, picture);
  int not_coded = 0;
  int first_mb = 0;  // of the GOB or slice
  usize first_bit = out.position();
  for (int mb_y = 0, address = 0; mb_y < decisions.mb_rows; ++mb_y) {
    if (format.gob_interval != 0 && mb_y != 0 && mb_y % format.gob_interval == 0) {
      put_gob_header(out, format, picture, mb_y);
      first_mb = address;
    }
    for (int mb_x = 0; mb_x < decisions.mb_cols; ++mb_x, ++address) {
      // Tested before a macroblock is written, so a slice can run past slice_bits by part of its
      // last macroblock. The slice header itself is not counted.
      if (format.slice_bits != 0 && out.position() - first_bit >= format.slice_bits) {
        put_slice_header(out, format, picture, address);
        first_mb = address;
        first_bit = out.position();
      }
      // Neighbours before first_mb belong to another GOB or slice. With 11 columns and first_mb
      // 15, macroblock 25 has nothing above it, while 26 has macroblock 15.
      const vector_site site{decisions.vectors.at(mb_x, mb_y), decisions.vectors.stride(), address > first_mb,
                             address - first_mb >= decisions.mb_cols};
      const core::coded_macroblock& mb = coder.code(mb_x, mb_y, decisions.modes[address], *site.vectors);
      put_macroblock(out, picture.intra, mb, site);

      not_coded += mb.mode == mb_mode::not_coded;
      ctx.mb_quants[address] = mb.mode == mb_mode::not_coded ? 0 : picture.quant;
    }
  }
  out.align_with_zeros();
  out.flush();
  return not_coded;
}

// Without Annex J no vector reaches the border.
void keep_picture(k263e_ctx& ctx) {
  if (ctx.format.annex_j) {
    // The filter goes before expand, so that the border is made from filtered samples.
    deblock(ctx.frames.target(), ctx.mb_quants.data(), false);
    ctx.frames.target().expand();
  }
  ctx.frames.keep_target();
}

}  // namespace

status encode_frame(k263e_ctx& ctx, const core::source_picture& source, const k263e_ctrl& control, bit_writer out,
                    kcmn_enc_stat& stat) {
  stream_state state = ctx.state;
  apply_control(state, control);
  core::frame_plan frame = state.schedule.plan(static_cast<u8>(control.force_intra) != 0, control.skip != 0);

  if (frame.coded) {
    analyse_picture(ctx, state, source, frame.intra);
    const int not_coded = code_picture(ctx, source, {frame.intra, state.quant, state.temporal_reference}, out);
    // Of 99 macroblocks, 90 must be not coded, since 890 falls short of 891. A picture dropped
    // here does not reach keep_picture, so the old reference stays.
    const bool nearly_still = 10 * not_coded >= 9 * ctx.decisions.count();
    if (nearly_still && state.rate && state.rate->may_skip()) frame.coded = false;
  }
  // Checked after the drop, because a picture that is left out needs no room.
  if (frame.coded && out.overflowed()) return core::report_no_room(stat);
  if (frame.coded) keep_picture(ctx);

  stat.coded = frame.coded;
  stat.bytes = frame.coded ? out.bytes_written() : 0;
  stat.frame_count = state.schedule.frame_count();
  stat.type = to_int(frame.type());
  stat.qp = state.quant;
  // Follows keep_picture, so the host sees this picture, or the last one kept if this was left
  // out.
  ctx.frames.lend_reference(stat.recon);

  // Frames that are left out pass here too, with zero bytes, so the count and the temporal
  // reference keep pace with the host's frames.
  state.schedule.advance(frame, state.rate && state.rate->update(frame, i64{8} * stat.bytes, state.quant));
  state.temporal_reference += state.temporal_step;
  ctx.state = state;
  return status::ok;
}

}  // namespace vzr::h263::encoder
