/*
 * Turns the bytes that open a frame into a frame_header and a set of positioned partition readers.
 * parse_frame_tag handles the uncompressed part and has to succeed first, since parse_frame_header
 * relies on its payload and first partition size. The remaining fields come from one boolean
 * reader, so each read depends on those before it and the order of the calls is the bitstream's
 * own. That reader is data.modes itself, left standing just behind the header. Values that outlive
 * the frame are changed in header.lasting, a copy, which the caller adopts on success.
 */
#include "vp8/decoder/headers.h"

namespace vzr::vp8 {
namespace {

// The first byte is the lowest: 9D 01 2A loads as 0x2A019D, the start code of a key frame.
u32 load_le24(const u8* from) { return from[0] | from[1] << 8 | from[2] << 16; }

// Header fields are few; one copy of the reader's code serves them all.
VZR_NOINLINE u32 read_field(bool_reader& reader, int bits) { return reader.read_literal(bits); }
bool read_flag(bool_reader& reader) { return read_field(reader, 1); }

// A flag, and after a set one a magnitude and a sign.
int read_optional_signed(bool_reader& reader, int bits, int if_absent = 0) {
  // An absent value costs just its flag. Callers choose what that means: the default of 0 resets
  // the field, and passing the current value keeps it.
  if (!read_flag(reader)) return if_absent;
  const int magnitude = static_cast<int>(read_field(reader, bits));
  return read_flag(reader) ? -magnitude : magnitude;
}

void parse_segmentation(bool_reader& reader, segmentation_header& segmentation, lasting_values& lasting) {
  // The switches and tree probabilities start afresh with each frame, whereas the segment values
  // in lasting survive until the stream sends new ones.
  segmentation = {.enabled = read_flag(reader), .update_map = false, .tree_probs = {}};
  if (!segmentation.enabled) return;
  segmentation.update_map = read_flag(reader);
  if (read_flag(reader)) {
    lasting.segment_values_absolute = read_flag(reader);
    // An update replaces the whole set: a segment whose flag is clear gets 0, not its former
    // value.
    for (i8& q : lasting.segment_q) q = static_cast<i8>(read_optional_signed(reader, 7));
    for (i8& level : lasting.segment_lf) level = static_cast<i8>(read_optional_signed(reader, 6));
  }
  if (segmentation.update_map) {
    // Without a coded probability 255 is used, which makes the 0 branch nearly certain.
    for (u8& prob : segmentation.tree_probs) prob = read_flag(reader) ? read_field(reader, 8) : 255;
  }
}

void parse_filter(bool_reader& reader, filter_header& filter, lasting_values& lasting) {
  filter.simple = read_flag(reader);
  filter.level = static_cast<int>(read_field(reader, 6));
  filter.sharpness = static_cast<int>(read_field(reader, 3));
  filter.deltas_enabled = read_flag(reader);
  if (filter.deltas_enabled && read_flag(reader)) {
    // Unlike the segment values, a delta that is not sent keeps its present value.
    for (i8& delta : lasting.ref_lf_deltas) delta = static_cast<i8>(read_optional_signed(reader, 6, delta));
    for (i8& delta : lasting.mode_lf_deltas) delta = static_cast<i8>(read_optional_signed(reader, 6, delta));
  }
}

// `rest` follows the first partition: the sizes of all token partitions but the last, then the partitions.
status locate_token_partitions(bytes rest, partitions& data) {
  constexpr usize size_bytes = 3;
  const int last = data.count - 1;
  // The last partition has no stored size, so 4 partitions need 3 sizes, or 9 bytes. They must be
  // there before any is read.
  if (rest.size() < size_bytes * last) return status::bitstream;
  const u8* const sizes = rest.data();
  rest = rest.subspan(size_bytes * last);
  for (int i = 0; i < last; ++i) {
    const usize size = load_le24(sizes + size_bytes * i);
    // Each size is checked against what is left, not against the whole, so the partitions cannot
    // overlap or run past the frame.
    if (size > rest.size()) return status::bitstream;
    data.tokens[i] = bool_reader(rest.first(size));
    rest = rest.subspan(size);
  }
  // The last partition takes whatever remains, which may be nothing; its reader then yields zeros.
  data.tokens[last] = bool_reader(rest);
  return status::ok;
}

void parse_quantiser(bool_reader& reader, quantiser_header& q) {
  q.base_q = static_cast<int>(read_field(reader, 7));
  for (int* delta : {&q.y1dc_delta, &q.y2dc_delta, &q.y2ac_delta, &q.uvdc_delta, &q.uvac_delta}) {
    *delta = read_optional_signed(reader, 4);
  }
}

void parse_golden_and_altref(bool_reader& reader, reference_header& refs) {
  refs.refresh_golden = read_flag(reader);
  refs.refresh_alt = read_flag(reader);
  // A reference that is refreshed has no copy field in the stream. Its source stays at none, which
  // parse_frame_header set by clearing refs. The two bits cover exactly the four values of
  // copy_source.
  if (!refs.refresh_golden) refs.copy_to_gf = static_cast<copy_source>(read_field(reader, 2));
  if (!refs.refresh_alt) refs.copy_to_arf = static_cast<copy_source>(read_field(reader, 2));
  refs.sign_bias[to_int(reference::golden)] = read_flag(reader);
  refs.sign_bias[to_int(reference::altref)] = read_flag(reader);
}

void update_coef_probs(bool_reader& header_reader, entropy_ctx& probs) {
  // Works on a local copy that the loop can hold in registers. It has to be written back at the
  // end, or the fields that follow would be read from the old position.
  bool_reader reader = header_reader;
  u8* const values = reinterpret_cast<u8*>(&probs.coef_probs);
  const u8* const flag_probs = reinterpret_cast<const u8*>(&coef_update_probs);
  for (usize i = 0; i < sizeof probs.coef_probs; ++i) {
    // Both tables are walked as flat bytes, so entry i of the update probabilities must belong to
    // entry i of the coefficient probabilities.
    if (VZR_UNLIKELY(reader.read(flag_probs[i]))) values[i] = reader.read_literal(8);
  }
  header_reader = reader;
}

void update_mode_probs(bool_reader& reader, std::span<u8> probs) {
  if (!read_flag(reader)) return;
  for (u8& prob : probs) prob = read_field(reader, 8);
}

void parse_inter_probs(bool_reader& reader, mode_header& modes, entropy_ctx& probs) {
  for (u8* prob : {&modes.prob_intra, &modes.prob_last, &modes.prob_gf}) *prob = read_field(reader, 8);
  update_mode_probs(reader, probs.ymode_probs);
  update_mode_probs(reader, probs.uv_mode_probs);
  for (int component = 0; component < 2; ++component) {
    for (int i = 0; i < mv_prob_count; ++i) {
      if (reader.read(mv_update_probs[component][i])) {
        // Seven bits are stored for an eight-bit probability: 5 becomes 10 and 127 becomes 254,
        // while 0 is raised to 1 so that no probability is zero.
        probs.mv_probs[component][i] = std::max(2 * read_field(reader, 7), 1u);
      }
    }
  }
}

}  // namespace

status parse_frame_tag(bytes frame, frame_tag& tag) {
  constexpr usize tag_size = 3, key_tag_size = 10;
  constexpr u32 start_code = 0x2A019D;
  constexpr int size_mask = 0x3FFF;  // the rest asks the player to scale the picture

  if (frame.size() < tag_size) return status::bitstream;
  const u32 bits = load_le24(frame.data());
  // The bytes 50 01 00 load as 0x150: bit 0 is clear for a key frame, the version is 0, bit 4 says
  // to show it, and 0x150 >> 5 gives a first partition of 10 bytes.
  tag = {.key_frame = (bits & 1) == 0,
         .show_frame = (bits >> 4 & 1) != 0,
         .version = static_cast<int>(bits >> 1 & 7),
         .first_partition_size = bits >> 5,
         .size = {},
         .payload = frame.subspan(tag_size)};
  // An inter frame carries no size. Its tag.size stays zero, and the picture keeps the size of the
  // buffers.
  if (!tag.key_frame) return status::ok;

  if (frame.size() < key_tag_size || load_le24(&frame[3]) != start_code) return status::bitstream;
  tag.size = {load_unaligned<u16>(&frame[6]) & size_mask, load_unaligned<u16>(&frame[8]) & size_mask};
  tag.payload = frame.subspan(key_tag_size);
  const auto supported = [](int samples) { return samples > 0 && mb_count(samples) <= max_mb_count; };
  return supported(tag.size.width) && supported(tag.size.height) ? status::ok : status::bitstream;
}

status parse_frame_header(const frame_tag& tag, const lasting_values& inherited, frame_header& header,
                          partitions& data) {
  header.tag = tag;
  header.lasting = tag.key_frame ? lasting_values{} : inherited;

  // A first partition that lacks its closing bytes reads on into what follows it.
  bool_reader& reader = data.modes = bool_reader(tag.payload);
  if (tag.key_frame) read_field(reader, 2);  // colour space and clamping type: samples are always clamped
  parse_segmentation(reader, header.segmentation, header.lasting);
  parse_filter(reader, header.filter, header.lasting);
  // Two bits give 1, 2, 4 or 8 partitions, which max_partitions has room for.
  data.count = 1 << read_field(reader, 2);
  VZR_TRY(locate_token_partitions(tag.payload.subspan(tag.first_partition_size), data));
  parse_quantiser(reader, header.quantiser);

  header.refs = {};
  header.refs.refresh_golden = header.refs.refresh_alt = tag.key_frame;
  if (!tag.key_frame) parse_golden_and_altref(reader, header.refs);
  const bool refresh_entropy = read_flag(reader);
  // For a key frame the flag is not in the stream, and the short circuit keeps it from being read.
  header.refs.refresh_last = tag.key_frame || read_flag(reader);

  header.probs = header.lasting.probs;
  update_coef_probs(reader, header.probs);
  header.modes.has_skip_flags = read_flag(reader);
  if (header.modes.has_skip_flags) header.modes.prob_skip_false = read_field(reader, 8);
  if (!tag.key_frame) parse_inter_probs(reader, header.modes, header.probs);
  // The updates always apply to this frame, but pass to the next only if refresh_entropy is set.
  // Otherwise lasting.probs still holds the set from before them, and the next inter frame starts
  // from that.
  if (refresh_entropy) header.lasting.probs = header.probs;
  return status::ok;
}

}  // namespace vzr::vp8
