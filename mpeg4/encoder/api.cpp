// The MPEG-4 Part 2 encoder's entry points and the checks of their arguments.
#include "h263/encoder/core/output.h"
#include "mpeg4/encoder/picture.h"
#include "mpeg4/family.h"

namespace vzr::mpeg4::encoder {
namespace {

// Both the default and the upper limit for packets with data partitioning.
constexpr int max_partitioned_packet_bytes = 256;

constexpr bool is_dimension(int samples) { return samples >= 1 && samples <= max_dimension; }

// The host's record is written to as soon as its size and its buffers are found valid.
status check(kmp4ve_param* param) {
  // The null test must come first, as the rest reads through the pointer.
  if (!param || !is_dimension(param->width) || !is_dimension(param->height)) return status::param;
  // As an unsigned number a negative count is huge, so this refuses it too.
  if (static_cast<u32>(param->input_buffers) > core::max_input_buffers) return status::param;
  param->reserved0 = 0;
  if (param->platform_id != 0) return status::unsupported;
  // A bit rate below 1 means a fixed quantiser, and the rate control settings are then not looked
  // at. The quantiser must be valid either way, because set_up stores it as the starting one.
  return core::is_quant(param->qp) && (param->bit_rate < 1 || rate_control::accepts(*param)) ? status::ok
                                                                                             : status::param;
}

// Data partitioning always cuts packets.
u32 packet_bytes(int wanted, bool data_partitioned) {
  // A result of 0 turns video packets off, which is possible only without partitioning. With it, a
  // wish of 0 or 1000 gives 256, and 100 stays 100.
  if (!data_partitioned) return std::max(wanted, 0);
  return wanted >= 1 ? std::min(wanted, max_partitioned_packet_bytes) : max_partitioned_packet_bytes;
}

// The size depends on the number of macroblocks, so the decisions must have been allocated before.
status reserve_partitions(kmp4ve_ctx& ctx, u32 bytes) {
  return ctx.format.data_partitioned ? ctx.partitions.reserve(bytes, ctx.decisions.count()) : status::ok;
}

// Fills a fresh handle. Nothing in the parameters may be used before check has passed, and the
// first failure ends the set-up with its status.
status set_up(kmp4ve_ctx& ctx, kmp4ve_param* param) {
  VZR_TRY(check(param));
  const bool data_partitioned = param->data_partitioning == 1;
  ctx.state.schedule = core::frame_schedule(param->intra_period);
  ctx.state.quant = param->qp;
  ctx.state.packet_bytes = packet_bytes(param->packet_bytes, data_partitioned);
  // Whether rate holds a value is what later tells rate control from a fixed quantiser.
  if (param->bit_rate >= 1) ctx.state.rate.emplace(*param);
  ctx.format = {.width = param->width,
                .height = param->height,
                .frame_rate = static_cast<u32>(param->frame_rate),
                .video_packets = ctx.state.packet_bytes != 0,
                .header_extension = param->header_extension != 0,
                .data_partitioned = data_partitioned};
  // This copy is the one lent to the host; the flag in format is what the header writers go by.
  ctx.packets.header_extension = param->header_extension;

  const int mb_cols = mb_count(param->width), mb_rows = mb_count(param->height);
  VZR_TRY(ctx.decisions.allocate(mb_cols, mb_rows));
  VZR_TRY(ctx.acdc.allocate(mb_cols));
  // Stays behind the allocation of the decisions, whose count it needs.
  VZR_TRY(reserve_partitions(ctx, ctx.state.packet_bytes));
  return ctx.frames.allocate(mb_cols, mb_rows, param->input_buffers);
}

// The changes that outlast the call.
status apply_control(kmp4ve_ctx& ctx, stream_state& state, const kmp4ve_ctrl& control) {
  // Under rate control a quantiser in the control record is ignored. Otherwise 0 keeps the present
  // one, and an invalid one fails the call.
  if (state.rate) {
    state.rate->change_rates(control.bit_rate, control.frame_rate);
  } else if (control.qp != 0) {
    if (!core::is_quant(control.qp)) return status::param;
    state.quant = static_cast<int>(control.qp);
  }
  // The stream headers have already declared whether there are video packets, so a size cannot
  // switch them on later. A size of 0 keeps the present one.
  if (control.packet_bytes == 0 || !ctx.format.video_packets) return status::ok;
  state.packet_bytes = control.packet_bytes;
  // The memory belongs to the handle and not to the copied state, so a reservation stays even when
  // the call fails afterwards.
  return reserve_partitions(ctx, state.packet_bytes);
}

status encode(kmp4ve_ctx& ctx, const kcmn_picture* picture, const kmp4ve_ctrl& control, const kcmn_enc_output* output,
              kmp4ve_stat* stat) {
  if (!picture || !core::is_output(output) || !stat) return status::param;
  // Changes go to a copy, so returning early leaves the stream as it was. For instance, a picture
  // without planes is refused below and the new quantiser is dropped with it.
  stream_state state = ctx.state;
  VZR_TRY(apply_control(ctx, state, control));

  // Resolving works on a local copy, which keeps the host's picture record unchanged.
  kcmn_picture input = *picture;
  if (failed(ctx.frames.resolve_input(input))) {
    ctx.state = state;  // this refusal alone keeps the new settings
    return status::param;
  }
  const core::source_picture source(input);
  if (!source.has_planes()) return status::param;
  return encode_frame(ctx, state, source, control, core::make_writer(*output), *stat);
}

status encode_header(const kmp4ve_ctx& ctx, const kcmn_enc_output* output, kmp4ve_stat* stat) {
  if (!core::is_output(output) || !stat) return status::param;
  bit_writer out = core::make_writer(*output);
  put_stream_headers(out, ctx.format);
  // The writer notes an overflow instead of failing at once, so one test after the last field is
  // enough. It must come before the byte count is reported.
  if (out.overflowed()) return core::report_no_room(stat->common);
  stat->common.coded = 0;
  stat->common.bytes = out.bytes_written();
  return status::ok;
}

// The handle is tested before its flag is read, and the call runs only when both are good. The
// lambdas below can therefore dereference ctx without a test of their own.
template <class Call>
i32 if_ready(const kmp4ve_ctx* ctx, Call call) {
  return to_int(!is_handle(ctx) ? status::param : !ctx->platform_ready ? status::state : call());
}

}  // namespace
}  // namespace vzr::mpeg4::encoder

using namespace vzr;
using namespace vzr::mpeg4::encoder;

// A null param is allowed to come this far, as check refuses it.
kmp4ve_ctx* kmp4ve_create(kmp4ve_param* param, i32* status_out) {
  return create_handle<kmp4ve_ctx>(mpeg4::family, status_out, [&](kmp4ve_ctx& ctx) { return set_up(ctx, param); });
}

i32 kmp4ve_encode_header(kmp4ve_ctx* ctx, kcmn_enc_output* output, kmp4ve_stat* stat) {
  return if_ready(ctx, [&] { return encode_header(*ctx, output, stat); });
}

i32 kmp4ve_encode(kmp4ve_ctx* ctx, const kcmn_picture* picture, const kmp4ve_ctrl* control, kcmn_enc_output* output,
                  kmp4ve_stat* stat) {
  // A missing control record is replaced by a value-initialised one, whose zero quantiser and
  // packet size change nothing.
  return if_ready(ctx, [&] { return encode(*ctx, picture, control ? *control : kmp4ve_ctrl{}, output, stat); });
}

i32 kmp4ve_get_inbuf(kmp4ve_ctx* ctx, i32 index, kcmn_picture* picture) {
  return if_ready(ctx, [&] { return ctx->frames.lend_input(index, picture); });
}

// There are no options to set: a valid handle gets unsupported whatever the id, and anything else
// a parameter error.
i32 kmp4ve_config(kmp4ve_ctx* ctx, i32 /*id*/, void* /*value*/, i32* /*size*/) {
  return to_int(is_handle(ctx) ? status::unsupported : status::param);
}

void kmp4ve_delete(kmp4ve_ctx* ctx) { delete_handle(ctx); }

i32 kmp4ve_platform_init(kmp4ve_ctx* ctx, i32* status_out) {
  ctx->platform_ready = true;
  return report(status_out, status::ok);
}

// From now on the calls that go through if_ready return status::state, until kmp4ve_platform_init
// sets the flag again. The handle keeps its stream state and memory meanwhile.
void kmp4ve_platform_deinit(kmp4ve_ctx* ctx) { ctx->platform_ready = false; }
