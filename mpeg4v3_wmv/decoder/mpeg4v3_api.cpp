// The entry points of the MPEG-4 v3 decoder.
#include "common/handle.h"
#include "mpeg4v3_wmv/decoder/picture.h"
#include "vazurizor/mpeg4v3_wmv.h"

using namespace vzr;
using namespace vzr::wmv;

struct kmp43d_ctx : handle<fourcc("D34M")> {
  bool operations_installed = true;
  // Lives across pictures: the header parser receives it for each picture, and only an intra
  // picture that decodes without error replaces it.
  bool rounding_toggle = false;
  u32 counter = 0;
  picture_header header;
  picture_decoder pictures;
};

namespace {

constexpr int max_size = 7680;

ready_flag family;

status set_up(kmp43d_ctx& ctx, const kmp43d_create_params* params) {
  if (!params) return status::param;
  if (params->mode != 0) return status::unsupported;
  if (params->width < 1 || params->height < 1) return status::invalid;
  // A picture that is too large counts as a lack of memory, not as an invalid size: 7681 gives
  // nomem, 0 gives invalid.
  if (params->width > max_size || params->height > max_size) return status::nomem;
  return ctx.pictures.set_up(format::mpeg4v3, params->width, params->height, 1);
}

status decode(kmp43d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  // The outputs are checked before the input, so a call that lacks both gets status::state.
  if (!picture || !stat) return status::state;
  if (!has_data(input)) return status::param;

  bit_reader reader(input->data, input->size);
  parse_mpeg4v3_header(reader, ctx.pictures.size(), ctx.rounding_toggle, ctx.header);
  // A failure returns here, before the commit, so the counter and the rounding toggle keep their
  // values.
  VZR_TRY(ctx.pictures.decode(reader, ctx.header));
  // The toggle is read from behind the macroblock data, so this must follow decode(), which leaves
  // the reader there.
  if (ctx.header.is_intra()) ctx.rounding_toggle = parse_mpeg4v3_rounding_toggle(reader);

  ctx.pictures.commit();
  // Delivery takes the newest picture, which is this one only after the commit above.
  ctx.pictures.deliver(*picture, *stat, reader.bytes_consumed());
  stat->counter = ctx.counter++;
  return status::ok;
}

}  // namespace

VZR_DEFINE_LIFE_CYCLE(kmp43, family)

kmp43d_ctx* kmp43d_create(const kmp43d_create_params* params, i32* status_out) {
  return create_handle<kmp43d_ctx>(family, status_out, [&](kmp43d_ctx& ctx) { return set_up(ctx, params); });
}

i32 kmp43d_decode(kmp43d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) && ctx->operations_installed ? decode(*ctx, input, picture, stat) : status::param);
}

void kmp43d_delete(kmp43d_ctx* ctx) { delete_handle(ctx); }

i32 kmp43d_platform_init(kmp43d_ctx* ctx, i32* status_out, i32 mode) {
  if (mode != 0) {
    report(status_out, status::unsupported);
    return KCMN_FAIL;
  }
  ctx->operations_installed = true;
  return report(status_out, status::ok);
}

void kmp43d_platform_deinit(kmp43d_ctx* ctx) { ctx->operations_installed = false; }
