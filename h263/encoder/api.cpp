// The H.263 encoder's entry points and the checks of their arguments.
#include "h263/encoder/core/output.h"
#include "h263/encoder/picture.h"
#include "h263/family.h"

namespace vzr::h263::encoder {
namespace {

// The lower bound is needed because 0 and negative multiples of mb_size pass the remainder test.
constexpr bool is_dimension(int samples, int limit) {
  return samples >= 1 && samples <= limit && samples % mb_size == 0;
}

status check(const k263e_param* param) {
  if (!param || (param->mode != K263E_MODE_BASELINE && param->mode != K263E_MODE_DEBLOCKING)) return status::param;
  if (!is_dimension(param->width, max_width) || !is_dimension(param->height, max_height)) return status::param;
  // As unsigned, a negative count becomes huge, so the one comparison turns it away too.
  if (static_cast<u32>(param->input_buffers) > core::max_input_buffers) return status::param;
  if (param->platform_id != 0) return status::unsupported;

  // With rate control the quantiser is tested as the byte that set_up stores, so 257 counts as 1;
  // without it the whole value must be in range.
  const bool valid = param->bit_rate >= 1 ? rate_control::accepts(*param) && core::is_quant(static_cast<u8>(param->qp))
                                          : core::is_quant(param->qp);
  return valid ? status::ok : status::param;
}

stream_format make_format(const k263e_param& param) {
  stream_format format{{param.width, param.height}, param.mode == K263E_MODE_DEBLOCKING};
  // Slices take precedence: gob_interval is set only when no slice size applies.
  if (format.annex_j && param.slice_bytes >= 1) {
    format.slice_bits = u64{8} * param.slice_bytes;
  } else if (param.gob_interval >= 1 && param.gob_interval <= format.size.mb_rows()) {
    const int rows = format.rows_per_gob();
    // Rounds up to whole GOBs: at 2 rows per GOB, an interval of 3 rows becomes 4.
    format.gob_interval = (param.gob_interval + rows - 1) / rows * rows;
  }
  return format;
}

// The check must come first, as the rest dereferences param; decisions must be allocated before
// mb_quants, which takes its size from their count.
status set_up(k263e_ctx& ctx, const k263e_param* param) {
  VZR_TRY(check(param));
  ctx.format = make_format(*param);
  ctx.state.schedule = core::frame_schedule(param->intra_period);
  ctx.state.quant = static_cast<u8>(param->qp);
  ctx.state.temporal_step = temporal_step(param->frame_rate);
  // An empty rate is what marks a fixed quantiser in later calls.
  if (param->bit_rate >= 1) ctx.state.rate.emplace(*param);

  const int mb_cols = ctx.format.size.mb_cols(), mb_rows = ctx.format.size.mb_rows();
  VZR_TRY(ctx.decisions.allocate(mb_cols, mb_rows));
  VZR_TRY(ctx.mb_quants.allocate(ctx.decisions.count()));
  return ctx.frames.allocate(mb_cols, mb_rows, param->input_buffers);
}

// A lent buffer is known by its luma plane alone; the host may keep the chroma planes elsewhere.
status resolve_input(const k263e_ctx& ctx, const kcmn_picture& given, kcmn_picture& input) {
  // Without input buffers this copy stays as it is; with them, resolve_input puts the lent picture
  // in its place, and the host's chroma planes may have to be put back.
  input = given;
  VZR_TRY(ctx.frames.resolve_input(input));
  if (input.plane[1] != given.plane[1] || input.plane[2] != given.plane[2]) {
    input.plane[1] = given.plane[1];
    input.plane[2] = given.plane[2];
    // stride[2] is not copied, since source_picture reads stride[1] for both chroma planes.
    input.stride[1] = given.stride[1];
  }
  return core::source_picture(input).has_planes() ? status::ok : status::param;
}

status encode(k263e_ctx& ctx, const kcmn_picture* picture, const k263e_ctrl& control, const kcmn_enc_output* output,
              kcmn_enc_stat* stat) {
  if (!picture || !core::is_output(output) || !stat) return status::param;
  if (!ctx.state.rate && control.qp != 0 && !core::is_quant(static_cast<u8>(control.qp))) return status::param;
  kcmn_picture input;
  VZR_TRY(resolve_input(ctx, *picture, input));
  return encode_frame(ctx, core::source_picture(input), control, core::make_writer(*output), *stat);
}

// The handle is tested first, so platform_ready is read only when that test has passed.
bool is_ready(const k263e_ctx* ctx) { return is_handle(ctx) && ctx->platform_ready; }

}  // namespace
}  // namespace vzr::h263::encoder

using namespace vzr;
using namespace vzr::h263::encoder;

k263e_ctx* k263e_create(const k263e_param* param, i32* status_out) {
  return create_handle<k263e_ctx>(h263::family, status_out, [&](k263e_ctx& ctx) { return set_up(ctx, param); });
}

i32 k263e_encode(k263e_ctx* ctx, const kcmn_picture* picture, const k263e_ctrl* control, kcmn_enc_output* output,
                 kcmn_enc_stat* stat) {
  return to_int(is_ready(ctx) ? encode(*ctx, picture, control ? *control : k263e_ctrl{}, output, stat) : status::param);
}

i32 k263e_get_inbuf(k263e_ctx* ctx, i32 index, kcmn_picture* picture) {
  return to_int(is_ready(ctx) ? ctx->frames.lend_input(index, picture) : status::param);
}

void k263e_delete(k263e_ctx* ctx) { delete_handle(ctx); }

// platform_ready starts as true, so this matters only after k263e_platform_deinit has made
// encoding and the lending of buffers fail.
i32 k263e_platform_init(k263e_ctx* ctx, i32* status_out) {
  ctx->platform_ready = true;
  return report(status_out, status::ok);
}

void k263e_platform_deinit(k263e_ctx* ctx) { ctx->platform_ready = false; }
