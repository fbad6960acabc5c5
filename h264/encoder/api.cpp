// The encoder's entry points, and the road of one picture.
#include <optional>

#include "h264/encoder/deblock.h"
#include "h264/encoder/rate_control.h"
#include "h264/family.h"
#include "h264/kernels/tables.h"

namespace vzr::h264::encoder {
namespace {

constexpr u32 max_input_buffers = 4;
// Both limits are needed: 8160 samples are 510 macroblocks, and 510 * 510 = 260100 is far beyond
// the second. The limit on the sides also keeps that product well within an int.
constexpr int max_side = 8160, max_macroblocks = 65534;

}  // namespace

// What one picture hands to the next. A call works on a copy and keeps it only when it succeeds.
struct stream_state {
  // Counts the coded pictures since creation; an IDR picture does not restart it.
  u64 pictures = 0;
  // The number for the next picture, unless that is an IDR picture, which takes 0.
  u32 frame_num = 0;
  int qp = 0;
  // Empty when no bit rate was asked for; pictures are then coded at `qp`.
  std::optional<rate_control> rate;
};

}  // namespace vzr::h264::encoder

// `current` receives the picture being coded and `reference` holds the last finished one. The two
// trade places after each success, so they are allocated with the same size. While `installed` is
// false, calls that code or lend anything return status::state.
struct k264e_ctx : vzr::handle<vzr::fourcc("E462")> {
  bool installed = true;
  k264e_param param;
  vzr::h264::encoder::stream_state stream;
  vzr::h264::encoder::coded_picture current;
  vzr::h264::encoder::prediction_source reference;
  vzr::frmbuf inputs[vzr::h264::encoder::max_input_buffers];

  std::span<const vzr::frmbuf> input_buffers() const { return {inputs, static_cast<size_t>(param.input_buffers)}; }
};

namespace vzr::h264::encoder {
namespace {

// ---- Create ----

// Also brings the QP bounds into range.
status check(k264e_param& param) {
  // The cast turns a negative count into a huge one, so one comparison rejects both ends and
  // input_buffers() stays within the array.
  if (param.width < 1 || param.height < 1 || static_cast<u32>(param.input_buffers) > max_input_buffers)
    return status::param;
  if (param.width > max_side || param.height > max_side) return status::param;
  if (mb_count(param.width) * mb_count(param.height) > max_macroblocks) return status::param;

  const bool has_rate = param.bit_rate > 0;
  if (param.reserved0 != 0 || param.ref_frames != 1 || (has_rate && param.idr_period < 2)) return status::unsupported;

  param.min_qp = clip(param.min_qp, 0, max_qp);
  // A max_qp of 0 means that no upper bound was given.
  param.max_qp = param.max_qp == 0 ? max_qp : clip(param.max_qp, 0, max_qp);
  if (param.qp < 0 || param.qp > max_qp) return status::param;
  // The bounds are compared only under rate control; at a fixed QP a crossed pair is accepted.
  return has_rate && (param.frame_rate < 1 || param.min_qp > param.max_qp) ? status::param : status::ok;
}

status set_up(k264e_ctx& ctx, const k264e_param* param) {
  if (!param) return status::param;
  // Copied before the check because the check adjusts the QP bounds, and rate control must be
  // built from the adjusted values.
  ctx.param = *param;
  VZR_TRY(check(ctx.param));
  ctx.stream.qp = ctx.param.qp;
  if (ctx.param.bit_rate > 0) ctx.stream.rate.emplace(ctx.param);

  const int mb_width = mb_count(ctx.param.width), mb_height = mb_count(ctx.param.height);
  for (coded_picture* picture : {&ctx.current, &ctx.reference.picture}) {
    VZR_TRY(picture->samples.allocate(mb_size * mb_width, mb_size * mb_height));
    VZR_TRY(picture->macroblocks.allocate(mb_width * mb_height));
  }
  for (int i = 0; i < ctx.param.input_buffers; ++i) {
    VZR_TRY(ctx.inputs[i].allocate(mb_size * mb_width, mb_size * mb_height, 0, {0, 0}));
  }
  VZR_TRY(ctx.reference.rough_vectors.allocate(mb_width * mb_height));
  // Takes its geometry from the luma plane of `current`, which therefore has to be allocated
  // first.
  return ctx.reference.luma.allocate(ctx.current.samples.y);
}

// ---- Output ----

void label(kcmn_enc_output& output) {
  output.flags = 0;
  output.media_type = KCMN_MT_H264;
}

bool is_usable(const kcmn_enc_output* output, const kcmn_enc_stat* stat) {
  return output && output->data && output->size > 0 && stat;
}

nal_writer writer_on(const k264e_ctx& ctx, const kcmn_enc_output& output) {
  return {output.data, static_cast<usize>(output.size), ctx.param.annex_b != 0};
}

// The writer remembers an overflow, so it is enough to ask once at the end. A truncated unit is
// reported as 0 bytes.
status report_bytes(nal_writer& out, kcmn_enc_stat& stat) {
  stat.coded = 0;
  stat.bytes = out.overflowed() ? 0 : out.bytes();
  return out.overflowed() ? status::internal : status::ok;
}

status encode_parameter_set(k264e_ctx* ctx, kcmn_enc_output* output, kcmn_enc_stat* stat, u32 type) {
  if (!is_handle(ctx)) return status::param;
  if (!ctx->installed) return status::state;
  if (!is_usable(output, stat)) return status::param;
  label(*output);
  nal_writer out = writer_on(*ctx, *output);
  (type == K264E_UNIT_SPS ? write_sps : write_pps)(out, ctx->param);
  stat->type = type;
  return report_bytes(out, *stat);
}

// ---- Pictures ----

void lend_whole(const frmbuf& buffer, kcmn_picture& picture) { buffer.lend(picture, buffer.y.width, buffer.y.height); }

// An encoder with input buffers takes no other picture, and knows their layout itself.
status resolve_input(const k264e_ctx& ctx, const kcmn_picture& given, kcmn_picture& input) {
  if (ctx.input_buffers().empty()) {
    input = given;
    return given.plane[0] && given.plane[1] && given.plane[2] ? status::ok : status::param;
  }
  // A buffer is recognised by its luma pointer alone; the other planes and strides of `given` are
  // not looked at.
  for (const frmbuf& buffer : ctx.input_buffers()) {
    if (buffer.y.origin != given.plane[0]) continue;
    lend_whole(buffer, input);
    return status::ok;
  }
  return status::param;
}

// Without a period only the first picture is due. With a period of 30, pictures 0, 30 and 60 are,
// and a forced IDR picture in between does not move them.
bool idr_is_due(const k264e_param& param, u64 pictures) {
  return param.idr_period < 1 ? pictures == 0 : pictures % static_cast<u32>(param.idr_period) == 0;
}

status encode_picture(k264e_ctx& ctx, const kcmn_picture& input, const k264e_ctrl& ctrl, nal_writer out,
                      kcmn_enc_stat& stat) {
  stream_state stream = ctx.stream;
  // 0 means no change, so a call cannot ask for QP 0. Any other value stays in force for later
  // pictures too.
  if (ctrl.qp) stream.qp = static_cast<int>(ctrl.qp);
  const bool idr = ctrl.force_idr || idr_is_due(ctx.param, stream.pictures);
  // Has to precede begin_p_picture, which plans with the activity found here. An IDR picture does
  // not use the reference, so the search is skipped.
  const u32 activity = idr ? 0 : analyze_motion(input, ctx.reference);

  rate_control::decision plan = {stream.qp, idr};
  if (stream.rate) {
    stream.rate->change_rates(ctrl.bit_rate, ctrl.frame_rate);
    // Rate control may plan a P picture as intra only. It is then coded without the reference, but
    // the header still does not call it IDR.
    plan = idr ? stream.rate->begin_i_picture() : stream.rate->begin_p_picture(activity);
  }
  const picture_header header = {idr, idr ? 0 : stream.frame_num, static_cast<u32>(stream.pictures & 1), plan.qp};
  const picture_statistics measured =
      code_picture(out, ctx.param, header, input, plan.intra_only ? nullptr : &ctx.reference, ctx.current);
  // Leaving here loses nothing that the next call needs: the stream state is not yet written back,
  // and the reference picture has not been swapped out.
  VZR_TRY(report_bytes(out, stat));

  // The filter runs once the whole picture is coded, and the border is made after it, so that it
  // repeats filtered samples. The next picture predicts from the result.
  if (ctx.param.deblocking) deblock_picture(ctx.current, header.qp);
  ctx.current.samples.expand();
  stat.coded = 1;
  stat.frame_count = stream.pictures;
  stat.type = header.nal_unit_type();
  stat.qp = header.qp;
  // Lent before the swap, while `current` still names the picture just coded.
  lend_whole(ctx.current.samples, stat.recon);
  std::swap(ctx.current, ctx.reference.picture);

  // Widened before multiplying, so the size in bits cannot overflow 32 bits.
  if (stream.rate) stream.rate->end_picture(!idr, i64{8} * stat.bytes, measured.header_bits, measured.mad_sum);
  // After an IDR picture, which has 0, the next gets 1. The number wraps at max_frame_num.
  stream.frame_num = (header.frame_num + 1) % max_frame_num;
  ++stream.pictures;
  ctx.stream = stream;
  return status::ok;
}

status encode(k264e_ctx* ctx, const kcmn_picture* picture, const k264e_ctrl* ctrl, kcmn_enc_output* output,
              kcmn_enc_stat* stat) {
  if (!is_handle(ctx)) return status::param;
  if (!ctx->installed) return status::state;
  // Done ahead of the remaining checks, so a refused call also leaves the output labelled.
  if (output) label(*output);
  if (!picture || !is_usable(output, stat) || (ctrl && ctrl->qp > max_qp)) return status::param;
  kcmn_picture input = {};
  VZR_TRY(resolve_input(*ctx, *picture, input));
  return encode_picture(*ctx, input, ctrl ? *ctrl : k264e_ctrl{}, writer_on(*ctx, *output), *stat);
}

// Lends the buffers that resolve_input later recognises. An encoder created without any refuses
// each index.
status get_inbuf(k264e_ctx* ctx, i32 index, kcmn_picture* picture) {
  if (!is_handle(ctx)) return status::param;
  if (!ctx->installed) return status::state;
  if (!picture || index < 0 || index >= ctx->param.input_buffers) return status::param;
  lend_whole(ctx->inputs[index], *picture);
  return status::ok;
}

}  // namespace
}  // namespace vzr::h264::encoder

using namespace vzr;
using namespace vzr::h264;

k264e_ctx* k264e_create(const k264e_param* param, i32* status_out) {
  return create_handle<k264e_ctx>(family, status_out, [&](k264e_ctx& ctx) { return encoder::set_up(ctx, param); });
}

void k264e_delete(k264e_ctx* ctx) { delete_handle(ctx); }

i32 k264e_platform_init(k264e_ctx* ctx, i32* status_out) {
  ctx->installed = true;
  return report(status_out, status::ok);
}

// Nothing is freed or reset, so after k264e_platform_init coding goes on where it stopped.
void k264e_platform_deinit(k264e_ctx* ctx) { ctx->installed = false; }

i32 k264e_encode_sps(k264e_ctx* ctx, kcmn_enc_output* output, kcmn_enc_stat* stat) {
  return to_int(encoder::encode_parameter_set(ctx, output, stat, K264E_UNIT_SPS));
}

i32 k264e_encode_pps(k264e_ctx* ctx, kcmn_enc_output* output, kcmn_enc_stat* stat) {
  return to_int(encoder::encode_parameter_set(ctx, output, stat, K264E_UNIT_PPS));
}

i32 k264e_encode(k264e_ctx* ctx, const kcmn_picture* picture, const k264e_ctrl* ctrl, kcmn_enc_output* output,
                 kcmn_enc_stat* stat) {
  return to_int(encoder::encode(ctx, picture, ctrl, output, stat));
}

i32 k264e_get_inbuf(k264e_ctx* ctx, i32 index, kcmn_picture* picture) {
  return to_int(encoder::get_inbuf(ctx, index, picture));
}

// Both hooks ignore their arguments and have no effect on coding.
void k264e_mode_after_pinter(k264e_ctx*, void*, u32) {}
void k264e_mode_after_pintra(k264e_ctx*, void*) {}
