// The entry points of the WMV7 decoder.
#include "common/handle.h"
#include "mpeg4v3_wmv/decoder/picture.h"
#include "vazurizor/mpeg4v3_wmv.h"

using namespace vzr;
using namespace vzr::wmv;

struct kwmv7d_ctx : handle<fourcc("7VMW")> {
  bool operations_installed = true;
  bool holding = false;  // the newest picture is still to be delivered
  u32 counter = 0;
  u32 bytes_consumed = 0;  // by the last call that had data
  picture_header header;
  picture_decoder pictures;
};

namespace {

constexpr int max_width = 7648;
constexpr int max_height = 7680;

ready_flag family;

status set_up(kwmv7d_ctx& ctx, const kwmv7d_create_params* params) {
  if (!params) return status::param;
  if (params->width < 1 || params->height < 1) return status::invalid;
  if (params->width > max_width || params->height > max_height) return status::nomem;
  return ctx.pictures.set_up(format::wmv7, params->width, params->height, params->thread_count);
}

status read_picture(kwmv7d_ctx& ctx, const kcmn_dec_input* input) {
  if (!has_data(input)) return status::param;
  bit_reader reader(input->data, input->size);
  status result = parse_wmv7_header(reader, ctx.pictures.size(), ctx.header);
  if (!failed(result)) result = ctx.pictures.decode(reader, ctx.header);
  // Set on failure too, so it covers whatever was read before the header or the picture was
  // refused.
  ctx.bytes_consumed = reader.bytes_consumed();
  return result;
}

void deliver(kwmv7d_ctx& ctx, kcmn_picture& picture, kcmn_dec_stat& stat) {
  ctx.pictures.deliver(picture, stat, ctx.bytes_consumed);
  // Counts delivered pictures, not calls, so a call that only takes in data leaves it unchanged.
  stat.counter = ctx.counter++;
  ctx.holding = false;
}

status drain(kwmv7d_ctx& ctx, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!stat) return status::state;
  clear_common_words(stat);
  // With nothing held this succeeds with cleared words, and the picture pointer may be null. On
  // one thread nothing is ever held.
  if (!ctx.holding) return status::ok;
  if (!picture) return status::state;
  deliver(ctx, *picture, *stat);
  return status::ok;
}

status decode(kwmv7d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  const bool threaded = ctx.pictures.threaded();
  // With a wave, an input record of size 0 asks for the held picture. A null record does not: it
  // goes on and is refused as a parameter error.
  if (threaded && input && input->size < 1) return drain(ctx, picture, stat);
  if (!picture || !stat) return status::state;
  clear_common_words(stat);
  // On failure a held picture is not delivered by this call but stays held, so a later call can
  // still return it.
  VZR_TRY(read_picture(ctx, input));

  if (!threaded) {
    ctx.pictures.commit();
    deliver(ctx, *picture, *stat);
    return status::ok;
  }
  // Output runs one call behind. Pictures A and B followed by a drain give none, A with counter 0,
  // then B with counter 1. The byte count, however, belongs to the data of the current call.
  if (ctx.holding) {
    deliver(ctx, *picture, *stat);
  } else {
    stat->bytes_consumed = ctx.bytes_consumed;
    stat->counter = ctx.counter;
    stat->unit = KMP43_PICTURE_NONE;
  }
  // Must follow the delivery: the commit makes the new picture the newest, and the held one could
  // no longer be reached through deliver().
  ctx.pictures.commit();
  ctx.holding = true;
  return status::ok;
}

}  // namespace

VZR_DEFINE_LIFE_CYCLE(kwmv7, family)

kwmv7d_ctx* kwmv7d_create(const kwmv7d_create_params* params, i32* status_out) {
  return create_handle<kwmv7d_ctx>(family, status_out, [&](kwmv7d_ctx& ctx) { return set_up(ctx, params); });
}

i32 kwmv7d_decode(kwmv7d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) && ctx->operations_installed ? decode(*ctx, input, picture, stat) : status::param);
}

i32 kwmv7d_decode_last(kwmv7d_ctx* ctx, const kcmn_dec_input* /*input*/, kcmn_picture* picture, kcmn_dec_stat* stat) {
  // Unlike kwmv7d_decode(), this does not ask for installed operations, and it ignores the input.
  return to_int(is_handle(ctx) ? drain(*ctx, picture, stat) : status::param);
}

i32 kwmv7d_flush(kwmv7d_ctx* ctx) {
  if (!is_handle(ctx)) return KCMN_ERR_PARAM;
  ctx->pictures.wait();
  // Drops only the delivery. The picture remains the newest, so the next one can still predict
  // from it, and the counter does not move.
  ctx->holding = false;
  return KCMN_OK;
}

void kwmv7d_delete(kwmv7d_ctx* ctx) { delete_handle(ctx); }

i32 kwmv7d_platform_init(kwmv7d_ctx* ctx, i32* status_out) {
  ctx->operations_installed = true;
  return report(status_out, status::ok);
}

void kwmv7d_platform_deinit(kwmv7d_ctx* ctx) { ctx->operations_installed = false; }
