/*
 * Encodes one frame: plans its type, analyses it, codes its macroblocks through a vop_writer and
 * then makes the reconstruction the next reference. Analysis leaves modes and vectors in
 * ctx.decisions, which code_macroblocks reads back in the same raster order. The stream state is a
 * local copy that is stored in the handle at the very end, so an early return leaves the stream
 * where it was.
 */
#include "mpeg4/encoder/picture.h"

#include "h263/encoder/core/output.h"
#include "mpeg4/encoder/analysis.h"

namespace vzr::mpeg4::encoder {
namespace {

// Decides the macroblocks and, under rate control, the quantiser.
void analyse_picture(kmp4ve_ctx& ctx, stream_state& state, const core::source_picture& source, bool intra) {
  // Rate control counts as many macroblocks as lie wholly inside the picture.
  core::rate_model model(intra, ctx.format.width / mb_size * (ctx.format.height / mb_size));
  if (intra) {
    core::analyse_intra_picture(ctx.decisions, model, source);
  } else {
    analyse_inter_picture(ctx.decisions, model, source, ctx.frames.reference(), state.quant, state.rounding);
  }
  // Inter analysis has already run with the previous quantiser. The choice made here applies to
  // the coding that follows.
  if (state.rate) state.quant = state.rate->choose_qp(model, state.quant);
}

void code_macroblocks(const kmp4ve_ctx& ctx, const core::source_picture& source, const vop_header& vop,
                      vop_writer& writer) {
  const core::mb_decisions& decisions = ctx.decisions;
  const core::coding_rules rules{
      vop.quant, max_level, {luma_dc_scaler(vop.quant), chroma_dc_scaler(vop.quant)}, vop.rounding};
  core::macroblock_coder coder(source, ctx.frames, rules);
  // `address` runs in step with the raster order that vop_writer::put needs to count macroblocks.
  for (int mb_y = 0, address = 0; mb_y < decisions.mb_rows; ++mb_y) {
    for (int mb_x = 0; mb_x < decisions.mb_cols; ++mb_x, ++address) {
      writer.put(mb_x, mb_y, coder.code(mb_x, mb_y, decisions.modes[address], *decisions.vectors.at(mb_x, mb_y)));
    }
  }
}

}  // namespace

status encode_frame(kmp4ve_ctx& ctx, stream_state state, const core::source_picture& source, const kmp4ve_ctrl& control,
                    bit_writer out, kmp4ve_stat& stat) {
  const core::frame_plan frame = state.schedule.plan(control.force_intra != 0, control.skip != 0);
  // At a rate of 30 the counter goes from 0 to 29. The frame that finds it at 30 starts a new
  // second and is numbered 0.
  const bool new_second = state.frames_in_second >= ctx.format.frame_rate;
  if (new_second) state.frames_in_second = 0;
  // Rounding alternates with each P-VOP, left out or not, and an I-VOP keeps the last value.
  if (!frame.intra) state.rounding ^= 1;
  if (frame.coded) analyse_picture(ctx, state, source, frame.intra);

  // Built after the analysis, since rate control may have changed state.quant.
  const vop_header vop{frame.intra, frame.coded, new_second, state.frames_in_second, state.rounding, state.quant};
  vop_writer writer(out, ctx.format, vop, state.packet_bytes, ctx.decisions.vectors, ctx.acdc, ctx.partitions,
                    ctx.packets);
  if (frame.coded) code_macroblocks(ctx, source, vop, writer);
  out = writer.finish();
  // The one test for a full buffer. It has to come before keep_target, or a failed frame would
  // replace the reference.
  if (out.overflowed()) return core::report_no_room(stat.common);

  if (frame.coded) {
    ctx.frames.target().expand();
    ctx.frames.keep_target();
  }

  stat.common.coded = 1;
  stat.common.bytes = out.bytes_written();
  stat.common.frame_count = state.schedule.frame_count();
  stat.common.type = to_int(frame.type());
  stat.common.qp = state.quant;
  ctx.frames.lend_reference(stat.common.recon);
  if (ctx.format.video_packets) {
    stat.packet_count = ctx.packets.count;
    // The table belongs to the handle, and the next frame's vop_writer resets it.
    stat.packet_table = &ctx.packets;
  }

  // Rate control is charged for everything in the output, headers and stuffing included. Without
  // it no frame is left out on its account.
  state.schedule.advance(frame, state.rate && state.rate->update(frame, i64{8} * stat.common.bytes));
  ++state.frames_in_second;
  ctx.state = state;
  return status::ok;
}

}  // namespace vzr::mpeg4::encoder
