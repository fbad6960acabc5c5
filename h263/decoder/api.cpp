// The decoder's entry points: one call takes one unit, which is a picture, a GOB packet or a slice.
#include "common/start_code.h"
#include "h263/decoder/picture.h"
#include "h263/family.h"
#include "vazurizor/h263.h"

struct k263d_ctx : vzr::handle<vzr::fourcc("D362")> {
  // Starts true, so decoding works without a call to k263d_platform_init. After
  // k263d_platform_deinit, k263d_decode answers status::param until the platform is initialised
  // again.
  bool platform_ready = true;
  bool conceal = false;
  vzr::u32 pic_counter = 0;  // pictures closed
  vzr::h263::picture_state picture;
};

namespace vzr::h263 {
namespace {

// Moves to the first byte-aligned start code and returns its group number.
std::optional<int> find_unit(bit_reader& reader) {
  const u8* const data = reader.data();
  const usize size = reader.size_in_bytes();
  if (size < 4) return {};
  for (usize at = find_zero_pair(data, size); at < size; at = find_zero_pair(data, size, at + 1)) {
    // A start code is sixteen zeros and a one, so the byte after the zero pair must have its top
    // bit set. The next five bits are the group number: 0x80 gives 0, 0x84 gives 1. The reader is
    // left on the start code, since the header readers skip it themselves.
    if (data[at + 2] < 0x80) continue;
    reader.seek(8 * at);
    return data[at + 2] >> 2 & 31;
  }
  return {};
}

const frmbuf& close_picture(k263d_ctx& ctx) {
  // Pictures closed without being delivered count too: if a new H.263 header cuts the first one
  // short, the next finished one is reported as number 1.
  ++ctx.pic_counter;
  return ctx.picture.close(ctx.conceal);
}

status start_h263_picture(k263d_ctx& ctx, bit_reader& reader) {
  // The unfinished picture is closed before the new header is read, so it can still become the
  // reference. That happens even if the new header then proves bad.
  if (ctx.picture.is_open) close_picture(ctx);
  const std::optional<picture_header> header = vld_head_pic(reader, ctx.picture.header);
  if (!header) return status::bitstream;
  // A header that leaves its format to an earlier one, when there is none, has no source format,
  // and no picture can be opened from it.
  return header->is_h263() ? ctx.picture.open(*header) : status::state;
}

status start_sorenson_picture(picture_state& picture, bit_reader& reader) {
  const std::optional<picture_header> header = vld_head_pic_sorrenson(reader);
  return header ? picture.open(*header) : status::bitstream;
}

// A GOB header is left to the macroblock loop, which also meets them within a unit.
status start_packet(picture_state& picture, bit_reader& reader, int number) {
  if (picture.header.options.slices) {
    if (number < group_number::first_slice || number > group_number::last_slice) return status::bitstream;
    const std::optional<slice_header> slice = vld_head_slice(reader, picture.header);
    if (!slice) return status::bitstream;
    picture.start_packet(slice->mba, slice->squant);
  } else if (number > group_number::last_gob) {
    return status::bitstream;
  }
  // open stores the header before it allocates, so after a failed allocation the two sizes differ
  // and packets are refused here.
  return picture.memory.fits(picture.header.size) ? status::ok : status::state;
}

// The start code of a Sorenson picture is that of GOB 1, so the first H.263 picture header settles which it means.
status start_unit(k263d_ctx& ctx, bit_reader& reader, int number) {
  if (number == group_number::picture) return start_h263_picture(ctx, reader);
  if (number == group_number::sorenson_picture && !ctx.picture.header.is_h263()) {
    return start_sorenson_picture(ctx.picture, reader);
  }
  return start_packet(ctx.picture, reader, number);
}

status decode(k263d_ctx& ctx, const kcmn_dec_input* input, kcmn_picture* output, kcmn_dec_stat* stat) {
  if (!input || !input->data || !output || input->size < 1) return status::param;
  if (!stat) return status::state;
  clear_common_words(stat);

  bit_reader reader(input->data, input->size);
  const std::optional<int> number = find_unit(reader);
  if (!number) return status::bitstream;

  // A reference, so the figures at the end come from the header that start_unit has just accepted,
  // or from the last accepted one at an end of sequence.
  const picture_header& header = ctx.picture.header;
  status result = status::ok;
  if (*number == group_number::end_of_sequence) {
    reader.skip(start_code_bits + group_number_bits);
    stat->unit = K263_UNIT_END_OF_SEQUENCE;
  } else {
    // Kept in result so that status::new_sequence still reaches the caller after the unit has been
    // decoded.
    result = start_unit(ctx, reader, *number);
    VZR_TRY(result);
    VZR_TRY(ctx.picture.decode_unit(reader));
    if (ctx.picture.is_finished()) {
      stat->picture_out = 1;
      // Read before close_picture raises it, so counting starts at 0.
      stat->counter = ctx.pic_counter;
      close_picture(ctx).deliver(*output, header.size.width, header.size.height);
    }
  }
  stat->width = header.size.width;
  stat->height = header.size.height;
  stat->pic_type = header.pic_type;
  stat->bytes_consumed = reader.bytes_consumed();
  return result;
}

}  // namespace
}  // namespace vzr::h263

using namespace vzr;

k263d_ctx* k263d_create(const k263d_create_params* params, i32* status_out) {
  return create_handle<k263d_ctx>(h263::family, status_out, [&](k263d_ctx& ctx) {
    if (!params) return status::param;
    ctx.conceal = params->error_concealment != 0;
    return params->platform_id == 0 ? status::ok : status::unsupported;
  });
}

i32 k263d_decode(k263d_ctx* ctx, const kcmn_dec_input* input, kcmn_picture* picture, kcmn_dec_stat* stat) {
  // The handle test must come first, as platform_ready can only be read from a real handle.
  return to_int(is_handle(ctx) && ctx->platform_ready ? h263::decode(*ctx, input, picture, stat) : status::param);
}

void k263d_delete(k263d_ctx* ctx) { delete_handle(ctx); }

i32 k263d_platform_init(k263d_ctx* ctx, i32* status_out) {
  ctx->platform_ready = true;
  return report(status_out, status::ok);
}

void k263d_platform_deinit(k263d_ctx* ctx) { ctx->platform_ready = false; }
