// The entry points of the WMV8 decoder.
#include <optional>

#include "common/handle.h"
#include "mpeg4v3_wmv/decoder/picture.h"
#include "vazurizor/mpeg4v3_wmv.h"

using namespace vzr;
using namespace vzr::wmv;

// Holds a decoder's state between calls. While sequence is empty, input is read as a sequence
// header; after that, input is parsed as pictures against it.
struct kwmv8d_ctx : handle<fourcc("D8VW")> {
  bool operations_installed = true;
  std::optional<status> held;  // the outcome of the last input, until the host has had it
  u32 pictures_decoded = 0;
  u32 bytes_consumed = 0;
  u32 bytes_consumed_before = 0;
  std::optional<sequence_header> sequence;
  picture_header header;
  picture_decoder pictures;
};

namespace {

constexpr int max_size = 4080;

ready_flag family;

status set_up(kwmv8d_ctx& ctx, const kwmv8d_create_params* params) {
  if (!params) return status::param;
  // One pair of tests covers both dimensions: 4080 by 1 passes, while 4081 by 16 and 0 by 16 do
  // not.
  const auto [smaller, larger] = std::minmax(params->width, params->height);
  if (smaller < 1 || larger > max_size) return status::invalid;
  return ctx.pictures.set_up(format::wmv8, params->width, params->height, params->thread_count);
}

status read_sequence_header(kwmv8d_ctx& ctx, const kcmn_dec_input& input, kcmn_dec_stat& stat) {
  bit_reader reader(input.data, input.size);
  sequence_header sequence;
  // Parsing into a local leaves ctx.sequence empty on failure, so the next input is tried as a
  // sequence header again.
  VZR_TRY(parse_wmv8_sequence_header(reader, sequence));
  ctx.sequence = sequence;
  ctx.header = {};
  stat.bytes_consumed = sequence_header::bytes;
  return status::ok;
}

status read_picture(kwmv8d_ctx& ctx, const kcmn_dec_input* input) {
  // The previous input's count is kept, and the new one stays 0 if the input turns out to be
  // empty.
  ctx.bytes_consumed_before = std::exchange(ctx.bytes_consumed, 0);
  if (!has_data(input)) return status::param;
  bit_reader reader(input->data, input->size);
  status result = parse_wmv8_header(reader, ctx.pictures.size(), *ctx.sequence, ctx.header, ctx.pictures.skip_map());
  if (!failed(result)) result = ctx.pictures.decode(reader, ctx.header);
  ctx.bytes_consumed = reader.bytes_consumed();
  return result;
}

// A failure is held like a success, but it neither commits a picture nor raises the count.
void hold(kwmv8d_ctx& ctx, status outcome) {
  ctx.held = outcome;
  if (failed(outcome)) return;
  ctx.pictures.commit();
  ++ctx.pictures_decoded;
}

// Gives the host what is held: a picture, a failure or nothing.
status release(kwmv8d_ctx& ctx, kcmn_picture* picture, kcmn_dec_stat& stat, u32 bytes_consumed) {
  if (!ctx.held) return status::ok;
  const status outcome = *ctx.held;
  if (!failed(outcome)) {
    // Returning before the reset keeps the picture held, so the host can ask again with somewhere
    // to put it.
    if (!picture) return status::state;
    ctx.pictures.deliver(*picture, stat, bytes_consumed);
    // The count already includes the held picture, so the first one gets counter 0.
    stat.counter = ctx.pictures_decoded - 1;
  }
  ctx.held.reset();
  return outcome;
}

// Without threads, an input's outcome is held and released within one call. With threads, a
// picture input yields the outcome of the one before: the first returns ok without a picture, the
// second delivers the first.
status decode(kwmv8d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  const bool threaded = ctx.pictures.threaded();
  const bool reports_late = threaded && ctx.sequence;
  if (threaded && !stat) return status::state;
  // With late reports an empty input passes this test, because the earlier outcome must still go
  // out; the status::param from read_picture() is then held for the next call.
  if (!ctx.operations_installed || (!reports_late && !has_data(input))) return status::param;
  if (!stat || (ctx.sequence && !picture)) return status::state;
  clear_common_words(stat);
  if (!ctx.sequence) return read_sequence_header(ctx, *input, *stat);

  const status outcome = read_picture(ctx, input);
  if (!reports_late) hold(ctx, outcome);
  const status result = release(ctx, picture, *stat, ctx.bytes_consumed);
  // Holding any earlier would overwrite the outcome that release() is about to give out, and would
  // raise the count before counter is taken from it.
  if (reports_late) hold(ctx, outcome);
  return result;
}

}  // namespace

VZR_DEFINE_LIFE_CYCLE(kwmv8, family)

kwmv8d_ctx* kwmv8d_create(const kwmv8d_create_params* params, i32* status_out) {
  return create_handle<kwmv8d_ctx>(family, status_out, [&](kwmv8d_ctx& ctx) { return set_up(ctx, params); });
}

i32 kwmv8d_decode(kwmv8d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) ? decode(*ctx, input, picture, stat) : status::param);
}

// Fetches the outcome that a threaded decoder still holds after its final input. With nothing held
// it returns ok and no picture.
i32 kwmv8d_decode_last(kwmv8d_ctx* ctx, const kcmn_dec_input* /*input*/, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!is_handle(ctx)) return KCMN_ERR_PARAM;
  if (!stat) return KCMN_ERR_STATE;
  clear_common_words(stat);
  return to_int(release(*ctx, picture, *stat, ctx->bytes_consumed_before));
}

i32 kwmv8d_flush(kwmv8d_ctx* ctx, const void* /*unused0*/, const void* /*unused1*/, i32 forget) {
  if (!is_handle(ctx)) return KCMN_ERR_PARAM;
  ctx->pictures.wait();
  // An undelivered outcome is dropped. Unless forget is set, the sequence header and the count
  // survive, so the next input is again a picture.
  ctx->held.reset();
  if (forget) {
    ctx->sequence.reset();
    ctx->pictures_decoded = 0;
  }
  return KCMN_OK;
}

void kwmv8d_delete(kwmv8d_ctx* ctx) { delete_handle(ctx); }

i32 kwmv8d_platform_init(kwmv8d_ctx* ctx) {
  ctx->operations_installed = true;
  return KCMN_OK;
}

// Until the flag is set again kwmv8d_decode() fails with status::param; kwmv8d_decode_last() does
// not test it.
void kwmv8d_platform_deinit(kwmv8d_ctx* ctx) { ctx->operations_installed = false; }
