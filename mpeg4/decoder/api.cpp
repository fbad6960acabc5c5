// The decoder's entry points.
#include "mpeg4/decoder/decoder.h"

using namespace vzr;

namespace {

// The order of the checks decides what the caller gets: a failure before the record is cleared
// leaves it untouched, and one after it leaves zeros.
status decode(kmp4vd_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!ctx.installed) return status::state;
  if (!picture) return status::param;
  if (!stat) return status::state;
  *stat = {};
  if (!input) return status::param;
  // Compared before the data pointer is looked at, so a drain request may come with null data.
  if (input->size == KMP4VD_DRAIN) {
    ctx.decoder.drain({*picture, *stat});
    return status::ok;
  }
  if (input->size < 1 || !input->data) return status::param;
  return ctx.decoder.decode(input->data, input->size, {*picture, *stat});
}

// The id is checked first, so an unknown one answers invalid even when the pointers are null.
// Works whether or not the platform is installed.
status configure(mpeg4::decoder& decoder, i32 id, void* value, const i32* size) {
  if (id != KMP4VD_SET_MIXED_SHORT_HEADERS && id != KMP4VD_GET_MIXED_SHORT_HEADERS) return status::invalid;
  if (!value || !size || *size != sizeof(u32)) return status::param;
  if (id == KMP4VD_GET_MIXED_SHORT_HEADERS) {
    store_unaligned<u32>(value, decoder.mixed_short_headers);
    return status::ok;
  }
  // Read into a local and checked before it is stored, so a word above 1 leaves the setting as it
  // was.
  const u32 word = load_unaligned<u32>(value);
  if (word > 1) return status::param;
  decoder.mixed_short_headers = word;
  return status::ok;
}

}  // namespace

kmp4vd_ctx* kmp4vd_create(const kmp4vd_create_params* params, i32* status_out) {
  return create_handle<kmp4vd_ctx>(mpeg4::family, status_out, [&](kmp4vd_ctx& ctx) {
    if (!params) return status::param;
    if (params->platform_id != 0) return status::unsupported;
    ctx.decoder.conceal = params->error_concealment != 0;
    ctx.installed = true;
    return status::ok;
  });
}

void kmp4vd_delete(kmp4vd_ctx* ctx) { delete_handle(ctx); }

i32 kmp4vd_platform_init(kmp4vd_ctx* ctx, i32* status_out) {
  ctx->installed = true;
  return report(status_out, status::ok);
}

// Clears only the flag. The decoder keeps its headers and frames, and decode() answers state until
// the flag is set again.
void kmp4vd_platform_deinit(kmp4vd_ctx* ctx) { ctx->installed = false; }

i32 kmp4vd_config(kmp4vd_ctx* ctx, i32 id, void* value, i32* size) {
  return to_int(is_handle(ctx) ? configure(ctx->decoder, id, value, size) : status::param);
}

i32 kmp4vd_decode(kmp4vd_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) ? decode(*ctx, input, picture, stat) : status::param);
}
