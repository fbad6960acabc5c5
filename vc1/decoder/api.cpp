/*
 * Implements the exported C functions of the VC-1 decoder on top of `stream_decoder`. Creation may
 * start worker threads, which the decoder then uses to run a picture pipeline. A decode call
 * checks its arguments, decodes one unit and turns the result into the caller's picture and
 * statistics. In threaded mode an input without data drains the pipeline instead. The size of the
 * last decoded unit is remembered in the context, because pictures delivered without new input
 * report it again.
 */
#include <cstdio>

#include "common/start_code.h"
#include "vazurizor/vc1.h"
#include "vc1/decoder/stream.h"
#include "vc1/family.h"

using namespace vzr;

struct kvc1d_ctx : handle<fourcc("D9VW")> {
  bool installed = true;
  bool threaded = false;
  u32 last_bytes_consumed = 0;
  wave workers;  // the decoder waits for it before it frees anything
  // Declared after `workers` and therefore destroyed before it, so the threads still exist while
  // the decoder waits for them.
  vc1::stream_decoder decoder;
};

namespace vzr::vc1 {
namespace {

bool create_threads(wave& workers, int count) {
  const bool has_workers = workers.start_workers(count) == count;
  if (has_workers && workers.start_control()) return true;
  std::printf("%s : %s - pthread_create failed for %s", "KVC1D_MT", "create_2dwave_threads",
              has_workers ? "db_thread" : "mb_dec_thread");
  std::printf("%s : %s - create_threads failed", "KVC1D_MT", "kvc1d_mt_create_threads");
  return false;
}

// `fail` when a thread does not start.
status set_up(kvc1d_ctx& ctx, const kvc1d_create_params* params) {
  constexpr u32 refused_thread_mode = 1;
  if (!params) return status::param;
  // The mode doubles as the number of workers to start. Values other than the two threaded modes
  // and the refused one decode without threads.
  const u32 mode = params->thread_mode;
  if (mode == refused_thread_mode) return status::unsupported;
  ctx.threaded = mode == KVC1D_THREE_WORKERS || mode == KVC1D_FOUR_WORKERS;
  if (ctx.threaded && !create_threads(ctx.workers, static_cast<int>(mode))) return status::fail;
  ctx.decoder.configure(*params, ctx.threaded ? &ctx.workers : nullptr);
  return status::ok;
}

void report_result(kvc1d_ctx& ctx, const unit_result& result, kcmn_picture& picture, kcmn_dec_stat& stat) {
  clear_common_words(&stat);
  stat.unit = result.processed;
  stat.bytes_consumed = result.bytes_consumed;
  // Without a shown frame the picture stays untouched, and the statistics hold just the cleared
  // common words, the unit flag and the byte count.
  if (!result.picture.shown.frame) return;

  const frmbuf& frame = ctx.decoder.source(result).present(result.picture.shown);
  frame.deliver(picture, frame.y.width, frame.y.height);
  stat.picture_out = 1;
  stat.width = ctx.decoder.width(result);
  stat.height = ctx.decoder.height(result);
  stat.counter = result.picture.counter;
  stat.pic_type = to_int(result.picture.type);
}

status decode(kvc1d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!ctx.installed || !input) return status::param;
  // The order of these checks decides the code: with both `stat` and `picture` null, the caller
  // gets the state error.
  const bool drains = ctx.threaded && input->size < 1;
  if (!drains && (!input->data || input->size < 1)) return status::param;
  if (!stat) return status::state;
  if (!picture) return status::param;

  status decoded = status::ok;
  unit_result result;
  if (!drains) {
    decoded = ctx.decoder.decode({input->data, static_cast<usize>(input->size)}, result);
    ctx.last_bytes_consumed = result.bytes_consumed;
  } else if (pipeline* pictures = ctx.decoder.pictures()) {
    // When `drain` returns false the unit flag and the byte count are zero, but a waiting picture
    // is still taken.
    const bool ended = pictures->drain();
    result = {ended, ended ? ctx.last_bytes_consumed : 0, pictures->take_delivery()};
  }
  // Runs after a failed decode too, so the statistics are filled in along with the error.
  report_result(ctx, result, *picture, *stat);
  return decoded;
}

}  // namespace
}  // namespace vzr::vc1

kvc1d_ctx* kvc1d_create(const kvc1d_create_params* params, i32* status_out) {
  i32 result = KCMN_OK;
  auto* const ctx =
      create_handle<kvc1d_ctx>(vc1::family, &result, [&](kvc1d_ctx& made) { return vc1::set_up(made, params); });
  // A thread that fails to start makes `set_up` return `fail`, and the caller's status then keeps
  // its old value.
  if (status_out && result != KCMN_FAIL) *status_out = result;
  return ctx;
}

i32 kvc1d_platform_init(kvc1d_ctx* ctx, i32* /*status_out*/) {
  ctx->installed = true;
  return KCMN_OK;
}

// Only blocks decoding: flushing and fetching the last frame do not look at the flag.
void kvc1d_platform_deinit(kvc1d_ctx* ctx) { ctx->installed = false; }

i32 kvc1d_decode(kvc1d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) ? vc1::decode(*ctx, input, picture, stat) : status::param);
}

i32 kvc1d_get_last_frame(kvc1d_ctx* ctx, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!is_handle(ctx) || !picture || !stat) return KCMN_ERR_PARAM;
  if (vc1::pipeline* pictures = ctx->decoder.pictures()) {
    vc1::report_result(*ctx, {true, ctx->last_bytes_consumed, pictures->held_anchor()}, *picture, *stat);
  }
  // Without a pipeline the call succeeds and writes nothing.
  return KCMN_OK;
}

i32 kvc1d_get_last_frame_mt(kvc1d_ctx* ctx, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return kvc1d_get_last_frame(ctx, picture, stat);
}

i32 kvc1d_dpb_flush(kvc1d_ctx* ctx, u32 mode) {
  if (!is_handle(ctx)) return KCMN_ERR_PARAM;
  // Modes other than 0 are accepted and ignored.
  if (vc1::pipeline* pictures = ctx->decoder.pictures(); pictures && mode == 0) pictures->flush();
  return KCMN_OK;
}

void kvc1d_delete(kvc1d_ctx* ctx) { delete_handle(ctx); }

u32 find_chunk_length(const u8* data, u32 position, u32 size) {
  // Searches from the byte after `position`, so a start code at `position` itself is not found
  // again. Adding in `usize` keeps 0xFFFFFFFF + 1 from wrapping where that type has 64 bits.
  return data ? static_cast<u32>(find_start_code(data, size, position + usize{1})) : size;
}
