// The entry points, the handle, and what a frame does to it.
#include <cstdio>

#include "common/handle.h"
#include "vazurizor/vp8.h"
#include "vp8/decoder/picture.h"
#include "vp8/decoder/processors.h"

using namespace vzr;
using namespace vzr::vp8;

// What one stream keeps between calls. Once started is set it stays set, as does the thread count,
// while the buffers can become empty again when a key frame changes the size.
struct kvp8d_ctx : handle<fourcc("D8PV")> {
  bool platform_ready = true;
  u32 cpu_source = KVP8D_CPUS_ONLINE;

  bool started = false;  // a key frame has been decoded
  u32 shown_count = 0;
  lasting_values lasting;
  sized_buffers buffers;
  row_threads threads;
};

namespace {

constinit ready_flag family;

// The one value serves as input or output depending on id, and *size has to equal its four bytes.
// A new CPU source matters only before the stream starts, since start_stream alone reads it.
status configure(kvp8d_ctx& ctx, i32 id, u32* value, const u32* size) {
  if (id != KVP8D_CONFIG_SET_CPU_SOURCE && id != KVP8D_CONFIG_GET_CPU_SOURCE) return status::invalid;
  if (!value || !size || *size != sizeof *value) return status::param;
  if (id == KVP8D_CONFIG_GET_CPU_SOURCE) {
    *value = ctx.cpu_source;
  } else {
    if (*value != KVP8D_CPUS_ONLINE && *value != KVP8D_CPUS_POSSIBLE) return status::param;
    ctx.cpu_source = *value;
  }
  return status::ok;
}

// The first frame decides the number of threads for good.
status start_stream(kvp8d_ctx& ctx, frame_size size, int partition_count) {
  const int processors = ctx.cpu_source == KVP8D_CPUS_POSSIBLE ? possible_processors() : online_processors();
  const int cores = std::min(processors, row_threads::max_count);
  std::printf("no. of core = %d\n", cores);

  // Row r reads token partition r mod count, so threads beyond the partition count would have to
  // share a reader. With 8 usable cores and 2 partitions, 2 threads start.
  const int threads = std::min(cores, partition_count);
  // Allocating comes before the threads start: if it fails, started stays false and the next key
  // frame tries again.
  VZR_TRY(ctx.buffers.allocate(size, mode_rows_for(threads)));
  ctx.threads.start(threads);
  ctx.started = true;
  return status::ok;
}

// Reads the headers and provides the buffers. A refused frame changes nothing, except that a key frame of another size
// ends the old references: the frames that follow it cannot be meant for them.
status accept_frame(kvp8d_ctx& ctx, bytes frame, frame_header& header, partitions& data, kcmn_dec_stat& stat) {
  frame_tag tag;
  // An inter frame needs references, so it is refused while the buffers are empty. The special
  // unit is reported only until the stream has started.
  if (failed(parse_frame_tag(frame, tag)) || (!tag.key_frame && ctx.buffers.empty())) {
    if (!ctx.started) stat.unit = KVP8D_UNIT_NO_FIRST_FRAME;
    return status::bitstream;
  }
  // parse_frame_header cuts the payload at this offset, so the bound has to hold before it runs.
  if (tag.first_partition_size > tag.payload.size()) return status::bitstream;
  if (tag.key_frame && tag.size != ctx.buffers.size) ctx.buffers.release();
  VZR_TRY(parse_frame_header(tag, ctx.lasting, header, data));

  if (!ctx.started) return start_stream(ctx, tag.size, data.count);
  // After a change of size the running threads stay, so the ring of mode rows is sized for their
  // number and not for the new partition count.
  return ctx.buffers.empty() ? ctx.buffers.allocate(tag.size, mode_rows_for(ctx.threads.count())) : status::ok;
}

void deliver(kvp8d_ctx& ctx, kcmn_picture& picture, kcmn_dec_stat& stat) {
  const auto [width, height] = ctx.buffers.size;
  ctx.buffers.frames.new_frame().deliver(picture, width, height);
  stat.picture_out = 1;
  stat.width = width;
  stat.height = height;
  // The first shown frame gets 0, and frames that are not shown leave the count alone.
  stat.counter = ctx.shown_count++;
}

status decode(kvp8d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  if (!ctx.platform_ready || !input || !input->data || input->size < 1 || !picture || !stat) return status::param;
  clear_common_words(stat);

  frame_header header;
  partitions data;
  // A lack of memory, too, is answered as a refused frame.
  if (failed(accept_frame(ctx, bytes(input->data, input->size), header, data, *stat))) return status::bitstream;
  // Stored only once the frame is accepted; a refused one leaves the inherited values as they
  // were.
  ctx.lasting = header.lasting;

  // The order matters: a free buffer is picked, decoded into, and only then handed to the
  // references. The slot of the new frame keeps its index afterwards, so deliver still finds the
  // picture there.
  ctx.buffers.frames.take_new_frame();
  decode_picture(header, data, ctx.buffers, ctx.threads);
  ctx.buffers.frames.update_references(header.refs);

  stat->bytes_consumed = input->size;
  stat->pic_type = header.tag.key_frame ? KVP8D_KEY_FRAME : KVP8D_INTER_FRAME;
  if (header.tag.show_frame) deliver(ctx, *picture, *stat);
  return status::ok;
}

}  // namespace

VZR_DEFINE_LIFE_CYCLE(kvp8, family)

kvp8d_ctx* kvp8d_create(const kvp8d_create_params* params, i32* status_out) {
  return create_handle<kvp8d_ctx>(family, status_out, [params](kvp8d_ctx&) {
    return !params ? status::param : params->platform_id != 0 ? status::unsupported : status::ok;
  });
}

i32 kvp8d_platform_init(kvp8d_ctx* ctx, i32* status_out) {
  ctx->platform_ready = true;
  return report(status_out, status::ok);
}

// From here on decode answers status::param, until kvp8d_platform_init sets the flag again.
void kvp8d_platform_deinit(kvp8d_ctx* ctx) { ctx->platform_ready = false; }

i32 kvp8d_config(kvp8d_ctx* ctx, i32 id, u32* value, const u32* size) {
  return to_int(is_handle(ctx) ? configure(*ctx, id, value, size) : status::param);
}

i32 kvp8d_decode(kvp8d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  return to_int(is_handle(ctx) ? decode(*ctx, input, picture, stat) : status::param);
}

void kvp8d_delete(kvp8d_ctx* ctx) { delete_handle(ctx); }
