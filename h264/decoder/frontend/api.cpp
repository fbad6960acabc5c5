/*
 * Implements the decoder's C interface: thin entry points check the handle and pass on to the
 * functions above them. Each decode call takes one NAL unit, decodes it by type and then hands out
 * at most one picture, or else reports just the unit and the picture size. Decoding is refused
 * until k264d_platform_init has set `installed`. At the end of a stream, k264d_dpb_flush is called
 * with a picture until it fails, which brings out the remaining pictures one by one.
 */
#include "h264/decoder/frontend/marking.h"
#include "h264/decoder/frontend/picture.h"
#include "h264/decoder/frontend/slice.h"
#include "h264/family.h"

using namespace vzr;
using namespace vzr::h264;

namespace {

status set_up(k264d_ctx& ctx, const k264d_create_params* params) {
  constexpr u32 refused_mode = 1;
  if (!params) return status::param;
  if (params->mode == refused_mode) return status::unsupported;
  ctx.annex_b = params->annex_b == 1;
  ctx.conceals = params->error_concealment != 0;
  ctx.deblocks = params->mode != K264D_MODE_NO_LOOP_FILTER;
  ctx.threaded = params->mode == K264D_MODE_THREE_THREADS || params->mode == K264D_MODE_FOUR_THREADS;
  if (!ctx.threaded) return status::ok;

  // In the threaded modes the mode's value is also the thread count, so mode - 1 workers are
  // started, plus the control thread if that worked.
  ctx.configured_threads = params->mode;
  ctx.parser.tolerates_bad_modes = true;
  const bool started = ctx.workers.start_workers(static_cast<int>(params->mode) - 1) && ctx.workers.start_control();
  return started ? status::ok : status::nomem;
}

// ---- Reports ----

void report_unit(const unit_report& unit, kcmn_dec_stat& stat) {
  stat.bytes_consumed = unit.bytes_consumed;
  stat.unit = to_int(unit.header.type);
  stat.pic_type = unit.header.ref_idc;
}

void report_no_picture(const k264d_ctx& ctx, kcmn_dec_stat* stat) {
  if (!stat) return;
  report_unit(ctx.unit, *stat);
  // Before a sequence is active, the last SPS received gives the size. It is the coded size in
  // whole macroblocks, without cropping.
  if (const k264d_sps* const sps = ctx.sequence.active_sps ? ctx.sequence.active_sps : ctx.sets.last_sps()) {
    stat->width = sps->mb_cols * mb_size;
    stat->height = sps->mb_rows * mb_size;
  }
}

void deliver(k264d_ctx& ctx, const k264d_dpb_pic& entry, kcmn_picture& picture, kcmn_dec_stat* stat) {
  const auto& [left, right, top, bottom] = entry.crop;
  entry.frame.deliver(picture, entry.frame.y.width - left - right, entry.frame.y.height - top - bottom);
  // Cropping moves the plane pointers and copies nothing. The offsets are in luma samples and are
  // halved for chroma, so a left crop of 8 moves Cb and Cr by 4.
  for (int c = 0; c < 3; ++c) picture.plane[c] = c ? entry.frame[c].at(left / 2, top / 2) : entry.frame.y.at(left, top);

  // Advances for each picture delivered, even if the caller wants no statistics, and wraps instead
  // of overflowing.
  const i32 counter = std::exchange(ctx.output_counter, wrapping_add(ctx.output_counter, 1));
  if (!stat) return;
  report_unit(ctx.unit, *stat);
  // The low byte holds the unit type; the frame packing from SEI goes above it.
  stat->unit |= ctx.unit.frame_packing << 8;
  stat->picture_out = 1;
  stat->width = picture.width[0];
  stat->height = picture.height[0];
  stat->counter = static_cast<u64>(i64{counter});
  store_unaligned<u8>(&stat->aux0, to_int(entry.type));
  stat->aux1 = entry.poc;
}

// ---- Decoding ----

slice_result decode_unit(k264d_ctx& ctx, const nal_unit& unit) {
  if (!unit.header.is_acceptable()) return {status::invalid};
  // Sorts out the types with nothing to decode, and the unsupported ones, before the payload is
  // taken. The second switch therefore sees only the five that break here.
  switch (unit.header.type) {
    case nal_type::delimiter:
    case nal_type::filler:
    case nal_type::prefix: return {};
    case nal_type::slice:
    case nal_type::idr_slice:
    case nal_type::sei:
    case nal_type::sps:
    case nal_type::pps: break;
    default: return {status::bitstream};
  }
  if (failed(ctx.payload.assign(unit.payload))) return {status::nomem};
  const bit_reader bits = ctx.payload.reader();
  switch (unit.header.type) {
    case nal_type::sei: parse_sei(bits, ctx.unit.frame_packing); return {};
    case nal_type::sps: return {ctx.sets.receive_sps(bits)};
    case nal_type::pps: return {ctx.sets.receive_pps(bits)};
    default: return decode_slice(ctx, bits);
  }
}

status decode(k264d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!ctx.installed) return status::state;
  if (!input) return status::param;
  // With threads, an empty input means to wait for the workers, and needs neither data nor a
  // picture. On one thread it is a parameter error.
  const bool only_waits = ctx.threaded && input->size < 1;
  if (!only_waits && (!input->data || !picture || input->size < 1)) return status::param;
  if (stat) *stat = {};
  if (only_waits) {
    ctx.workers.wait();
    return status::ok;
  }

  // Waiting calls and those with bad arguments have returned by now, so they leave the last loan
  // alone.
  ctx.dpb.end_loan();
  ctx.output_is_due = false;
  const nal_unit unit = find_nal_unit({input->data, static_cast<usize>(input->size)}, ctx.annex_b);
  ctx.unit.header = unit.header;
  ctx.unit.bytes_consumed = unit.bytes_consumed;
  // A slice can also bring up the result of the picture held from earlier calls. Its failure holds
  // back the output and becomes the return value, but the unit is still reported.
  const auto [of_unit, of_held_picture] = decode_unit(ctx, unit);
  VZR_TRY(of_unit);

  const k264d_dpb_pic* const output =
      ctx.output_is_due && !failed(of_held_picture) ? ctx.dpb.take_output(false) : nullptr;
  if (output && output->is_shown()) {
    deliver(ctx, *output, *picture, stat);
  } else {
    report_no_picture(ctx, stat);
  }
  return failed(of_held_picture) ? of_held_picture : of_unit;
}

status drain(k264d_ctx& ctx, kcmn_picture& picture, kcmn_dec_stat* stat) {
  // The held picture has to be stored first, or it would be missing from the output. Its own
  // status is dropped, so that an error there does not keep back the others.
  static_cast<void>(store_held_picture(ctx));
  // Pictures that are not to be shown are taken out and skipped, so failure means that none is
  // left to show.
  const k264d_dpb_pic* output = ctx.dpb.take_output(true);
  while (output && !output->is_shown()) output = ctx.dpb.take_output(true);
  if (!output) return status::fail;
  deliver(ctx, *output, picture, stat);
  return status::ok;
}

// `value` is read or written depending on the id. Setting accepts 1 to 4 and only records the
// number; the workers are started in set_up.
status configure(k264d_ctx& ctx, u32 id, u32& value, u32 size) {
  if (id != K264D_CONFIG_SET_THREADS && id != K264D_CONFIG_GET_THREADS) return status::invalid;
  if (size != sizeof value) return status::param;
  if (id == K264D_CONFIG_GET_THREADS) {
    value = ctx.configured_threads;
  } else {
    if (value < 1 || value > 4) return status::param;
    ctx.configured_threads = value;
  }
  return status::ok;
}

}  // namespace

k264d_ctx* k264d_create(const k264d_create_params* params, i32* status_out) {
  return create_handle<k264d_ctx>(family, status_out, [&](k264d_ctx& ctx) { return set_up(ctx, params); });
}

i32 k264d_platform_init(k264d_ctx* ctx, i32* status_out) {
  ctx->installed = true;
  return report(status_out, status::ok);
}

void k264d_platform_deinit(k264d_ctx* ctx) { ctx->installed = false; }

i32 k264d_config(k264d_ctx* ctx, u32 id, u32* value, u32* size) {
  return to_int(is_handle(ctx) && value && size ? configure(*ctx, id, *value, *size) : status::param);
}

i32 k264d_decode(k264d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) ? decode(*ctx, input, picture, stat) : status::param);
}

i32 k264d_dpb_flush(k264d_ctx* ctx, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!is_handle(ctx)) return KCMN_ERR_PARAM;
  // With a picture this drains one per call; without one it drops all pictures undelivered.
  if (picture) return to_int(drain(*ctx, *picture, stat));
  forget_pictures(*ctx);
  return KCMN_OK;
}

void k264d_delete(k264d_ctx* ctx) { delete_handle(ctx); }

void k264d_flush_dpb(k264d_dpb* dpb) {
  dpb->forget_references();
  dpb->discard_waiting();
}

void update_max_long_term_frame_idx(k264d_dpb* dpb, i32 max_long_term_frame_idx_plus1) {
  // The maximum plus 1 is itself the first index to forget: 3 keeps indices 0 to 2, and 0 keeps
  // none.
  forget_long_term_from(*dpb, max_long_term_frame_idx_plus1);
}
