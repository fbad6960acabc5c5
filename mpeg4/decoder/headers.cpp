/*
 * Turns the bits of MPEG-4 Part 2 and short-video headers into the fields of stream_headers, which
 * the macroblock layer reads. One header feeds the next: the visual object gives the layer its
 * default version, and the layer gives VOPs the width of their tick field and the length of their
 * complexity estimates, so it has to be parsed before them. Parsers that can fail work on local
 * values and store them last. Those for layers, VOPs, packets and short headers test overrun()
 * once before that, not after each read.
 */
#include "mpeg4/decoder/headers.h"

#include "common/start_code.h"
#include "mpeg4/decoder/header_tables.h"

namespace vzr::mpeg4 {
namespace {

constexpr int start_code_bits = 32;
constexpr int max_picture_samples = 1920 * 1088;

status expect_marker(bit_reader& reader) { return reader.read_flag() ? status::ok : status::bitstream; }

// Some encoders leave the stuffing out when a header ends on a byte boundary.
void next_start_code(bit_reader& reader) {
  // If the 23 zeros and the 1 of a start code are next, nothing may be skipped: stuffing_length is
  // never 0 and would take the code's first byte. Otherwise the reader moves to the boundary, from
  // bit 37 by 3.
  if (reader.peek(24) != 1) reader.skip(stuffing_length(reader));
}

// An optional version, with a priority that nothing needs.
int read_verid(bit_reader& reader, int absent) {
  // Four bits of version, then three of priority: 0010001 gives 17 >> 3 = 2.
  return reader.read_flag() ? static_cast<int>(reader.read(7) >> 3) : absent;
}

// ---- Video object layer ----

status parse_vol_control(bit_reader& reader, vol_params& layer) {
  reader.skip(2);  // chroma_format
  layer.low_delay = reader.read_flag();
  if (!reader.read_flag()) return status::ok;
  for (const int vbv_field_bits : {15, 15, 15, 14, 15}) {
    reader.skip(vbv_field_bits);
    VZR_TRY(expect_marker(reader));
  }
  return status::ok;
}

status parse_rate_and_size(bit_reader& reader, bool keep_size, vol_params& layer) {
  VZR_TRY(expect_marker(reader));
  layer.time_resolution = reader.read(16);
  VZR_TRY(expect_marker(reader));
  if (reader.read_flag()) reader.skip(field_bits(layer.time_resolution));  // fixed_vop_time_increment

  for (int* const dimension : {&layer.width, &layer.height}) {
    VZR_TRY(expect_marker(reader));
    const int samples = static_cast<int>(reader.read(13));
    if (!keep_size) *dimension = samples;
  }
  VZR_TRY(expect_marker(reader));
  // Two 13-bit values multiply to at most 67092481, which fits an int. The limit is on the area
  // and not on a side: 8191 x 255 passes, and a 0 on either side fails.
  const int samples = layer.width * layer.height;
  return samples > 0 && samples <= max_picture_samples ? status::ok : status::bitstream;
}

status parse_matrix(bit_reader& reader, const weight_matrix& default_matrix, weight_matrix& matrix) {
  if (!reader.read_flag()) {
    matrix = default_matrix;
    return status::ok;
  }
  // A 0 ends the list, and the last weight fills the rest.
  for (auto weight = matrix.begin(); weight != matrix.end(); ++weight) {
    *weight = static_cast<u8>(reader.read(8));
    // The bytes 8, 16, 0 make the third entry and those behind it 16. A leading 0 has no weight
    // before it to repeat, and 64 weights need no 0 after them.
    if (*weight != 0) continue;
    if (weight == matrix.begin()) return status::bitstream;
    std::fill(weight, matrix.end(), weight[-1]);
    break;
  }
  return status::ok;
}

// The estimates are of no use here: all that counts is how long they make a VOP header.
status parse_complexity_estimation(bit_reader& reader, layer_tools& tools) {
  // The row of complexity_field_bits, counted on from set to set. A disabled set has no flags in
  // the stream but still moves `field` by its size, or later sets would add the lengths of the
  // wrong rows.
  int field = 0;
  const auto read_set = [&](int fields) {
    const bool disabled = reader.read_flag();
    for (const int end = field + fields; field < end; ++field) {
      if (disabled || !reader.read_flag()) continue;
      for (int type = 0; type < 3; ++type) tools.complexity_bits[type] += complexity_field_bits[field][type];
    }
  };

  const u32 method = reader.read(2);
  if (method > 1) return status::ok;
  read_set(6);  // shape
  read_set(4);  // texture, first set
  VZR_TRY(expect_marker(reader));
  read_set(4);  // texture, second set
  read_set(6);  // motion compensation
  VZR_TRY(expect_marker(reader));
  if (method == 1) read_set(2);
  return status::ok;
}

status parse_tools(bit_reader& reader, bool version1, vol_params& layer) {
  if (reader.read_flag()) return status::unsupported;   // interlaced
  if (!reader.read_flag()) return status::unsupported;  // obmc_disable
  const u32 sprite_enable = reader.read(version1 ? 1 : 2);
  if (sprite_enable == 1 || sprite_enable == 2) return status::unsupported;
  if (reader.read_flag()) return status::unsupported;  // not_8_bit

  layer_tools& tools = layer.tools;
  tools.mpeg_quant = reader.read_flag();
  if (tools.mpeg_quant) {
    VZR_TRY(parse_matrix(reader, default_intra_matrix, layer.intra_matrix));
    VZR_TRY(parse_matrix(reader, default_inter_matrix, layer.inter_matrix));
  }
  tools.quarter_sample = !version1 && reader.read_flag();
  // This flag and the next are sent as disabling ones, so a 0 means that the feature is present.
  if (!reader.read_flag()) VZR_TRY(parse_complexity_estimation(reader, tools));
  tools.resync_markers = !reader.read_flag();
  tools.data_partitioned = reader.read_flag();
  tools.reversible_vlc = tools.data_partitioned && reader.read_flag();

  if (!version1 && reader.read(2) != 0) return status::unsupported;  // newpred, reduced resolution
  return reader.read_flag() ? status::unsupported : status::ok;      // scalability
}

status parse_vol_fields(bit_reader& reader, int object_verid, bool keep_size, vol_params& layer) {
  constexpr u32 fine_granularity_scalable = 18;
  constexpr u32 extended_par = 15;

  reader.skip(start_code_bits + 1);  // random_accessible_vol
  if (reader.read(8) == fine_granularity_scalable) return status::unsupported;
  const int verid = read_verid(reader, object_verid);
  if (reader.read(4) == extended_par) reader.skip(16);
  if (reader.read_flag()) VZR_TRY(parse_vol_control(reader, layer));
  if (reader.read(2) != 0) return status::unsupported;  // a shape other than the rectangle
  VZR_TRY(parse_rate_and_size(reader, keep_size, layer));
  return parse_tools(reader, verid == 1, layer);
}

// ---- VOPs and video packets ----

struct vop_time {
  u32 seconds = 0;
  u32 ticks = 0;
};

status parse_time(bit_reader& reader, const vol_params& layer, vop_time& time) {
  while (reader.read_flag()) ++time.seconds;
  VZR_TRY(expect_marker(reader));
  time.ticks = reader.read(field_bits(layer.time_resolution));
  return expect_marker(reader);
}

// A reference moves the clock, while a B-VOP only measures trb against it. With 25 ticks a second
// and references at 24 and 27, reference_time is 27, trd is 3 and previous_seconds is 0. A B-VOP
// that sends 1 second and 0 ticks is at 25, so trb = 25 - (27 - 3) = 1.
status advance_clock(vop_clock& clock, vop_type type, vop_time time, i64 resolution) {
  if (type == vop_type::bidirectional) {
    if (clock.trd < 1) return status::bitstream;
    clock.trb = (clock.previous_seconds + time.seconds) * resolution + time.ticks - (clock.reference_time - clock.trd);
    return status::ok;
  }
  // Saved before the addition, since the B-VOPs after this reference count from the seconds as
  // they were before it.
  clock.previous_seconds = clock.seconds;
  clock.seconds += time.seconds;
  const i64 now = clock.seconds * resolution + time.ticks;
  clock.trd = now - clock.reference_time;
  clock.reference_time = now;
  return status::ok;
}

status parse_nonzero(bit_reader& reader, int bits, int& field) {
  field = static_cast<int>(reader.read(bits));
  return field != 0 ? status::ok : status::bitstream;
}

// An fcode of 0 must not get through, since parse_vector_component shifts by fcode - 1. A field
// that the type lacks is left as it was.
status parse_fcodes(bit_reader& reader, vop_header& vop) {
  if (vop.type != vop_type::intra) VZR_TRY(parse_nonzero(reader, 3, vop.fcode_forward));
  if (vop.type == vop_type::bidirectional) VZR_TRY(parse_nonzero(reader, 3, vop.fcode_backward));
  return status::ok;
}

status parse_coded_vop(bit_reader& reader, const layer_tools& tools, vop_header& vop) {
  vop.rounding = vop.type == vop_type::predicted && reader.read_flag();
  reader.skip(tools.complexity_bits[to_int(vop.type)]);
  vop.dc_vlc_limit = dc_vlc_limits[reader.read(3)];
  VZR_TRY(parse_nonzero(reader, 5, vop.quant));
  return parse_fcodes(reader, vop);
}

status expect_stuffing(bit_reader& reader) {
  const int length = stuffing_length(reader);
  return reader.read(length) == stuffing_pattern(length) ? status::ok : status::bitstream;
}

status parse_header_extension(bit_reader& reader, const vol_params& layer, vop_header& vop) {
  vop_time repeated;
  VZR_TRY(parse_time(reader, layer, repeated));
  vop.type = static_cast<vop_type>(reader.read(2));
  if (vop.type == vop_type::sprite) return status::bitstream;
  vop.dc_vlc_limit = dc_vlc_limits[reader.read(3)];
  return parse_fcodes(reader, vop);
}

}  // namespace

void skip_sequence_header(bit_reader& reader) { reader.skip(start_code_bits + 8); }

status parse_visual_object(bit_reader& reader, stream_headers& headers) {
  constexpr u32 video = 1, still_texture = 2;

  reader.skip(start_code_bits);
  const int verid = read_verid(reader, 1);
  if (const u32 type = reader.read(4); type != video && type != still_texture) return status::unsupported;
  if (reader.read_flag()) {
    reader.skip(4);                           // video_format, video_range
    if (reader.read_flag()) reader.skip(24);  // colour description
  }
  next_start_code(reader);
  headers.object_verid = verid;
  return status::ok;
}

void parse_user_data(bit_reader& reader, stream_headers& headers) {
  constexpr usize first = start_code_bits / 8;
  constexpr usize longest_signature = 256;

  // Offsets count from reader.data(), so the start code of the user data must be its first four
  // bytes.
  const usize end = find_start_code(reader.data(), reader.size_in_bytes(), first);
  const u8* const text = reader.data() + first;
  const usize length = std::min(end - first, longest_signature);
  // The length test keeps the four-byte load within the text. The last byte decides: DivX5p sets
  // the flag, while DivX5b leaves it as it was.
  if (length > 4 && load_unaligned<u32>(text) == fourcc("DivX") && text[length - 1] == 'p') headers.packed = true;
  reader.seek(8 * end);
}

void parse_group_of_vops(bit_reader& reader, stream_headers& headers) {
  reader.skip(start_code_bits);
  const u32 hours = reader.read(5);
  const u32 minutes = reader.read(6);
  reader.skip(1);
  const u32 seconds = reader.read(6);
  reader.skip(2);  // closed_gov, broken_link
  // 1:02:03 gives 3723. The next reference adds to it, while B-VOPs before that reference still
  // count from previous_seconds.
  if (!reader.overrun()) headers.clock.seconds = (hours * 60 + minutes) * 60 + seconds;
  next_start_code(reader);
}

status parse_vol(bit_reader& reader, bool keep_size, stream_headers& headers) {
  // A fresh layer, so that no tool or matrix of the previous one lingers; only the size is carried
  // over.
  vol_params layer;
  layer.width = headers.layer.width;
  layer.height = headers.layer.height;
  const status parsed = parse_vol_fields(reader, headers.object_verid, keep_size, layer);
  // Tested before `parsed`, so that a header cut short reports a broken stream and not an
  // unsupported tool read from beyond the end.
  if (reader.overrun()) return status::bitstream;
  VZR_TRY(parsed);
  next_start_code(reader);
  headers.layer = layer;
  return status::ok;
}

status parse_vop(bit_reader& reader, stream_headers& headers) {
  vop_header vop = headers.vop;
  vop_clock clock = headers.clock;
  vop_time time;

  reader.skip(start_code_bits);
  vop.short_header = false;
  vop.type = static_cast<vop_type>(reader.read(2));
  if (vop.type == vop_type::sprite) return status::unsupported;
  VZR_TRY(parse_time(reader, headers.layer, time));
  // Comes before the coded flag is read, so a VOP that is not coded moves the clock too.
  VZR_TRY(advance_clock(clock, vop.type, time, headers.layer.time_resolution));
  vop.coded = reader.read_flag();
  VZR_TRY(vop.coded ? parse_coded_vop(reader, headers.layer.tools, vop) : expect_stuffing(reader));
  if (reader.overrun()) return status::bitstream;

  headers.vop = vop;
  headers.clock = clock;
  return status::ok;
}

status parse_video_packet(bit_reader& reader, int macroblocks, bool inside_vop, stream_headers& headers, int& address) {
  vop_header vop = headers.vop;

  // The marker is a run of zeros closed by a 1, so counting them fits each length: 16 zeros and
  // the 1 make an I-VOP's 17 bits.
  reader.skip(std::countl_zero(reader.window()) + 1);
  const int first = static_cast<int>(reader.read(field_bits(macroblocks)));
  if (first >= macroblocks) return status::bitstream;
  VZR_TRY(parse_nonzero(reader, 5, vop.quant));
  if (reader.read_flag()) VZR_TRY(parse_header_extension(reader, headers.layer, vop));
  if (reader.overrun() || (inside_vop && vop.type != headers.vop.type)) return status::bitstream;

  headers.vop = vop;
  address = first;
  return status::ok;
}

status parse_short_header(bit_reader& reader, stream_headers& headers) {
  constexpr struct { int width, height; } source_formats[] = {{128, 96}, {176, 144}, {352, 288}};

  vop_header vop;
  vop.short_header = true;

  reader.skip(22 + 8);  // short_video_start_marker, temporal_reference
  if (reader.read(2) != 0b10) return status::bitstream;
  reader.skip(3);  // split screen, document camera, freeze release
  // A format of 0 wraps to the largest u32, so one comparison rejects it along with 4 to 7. Format
  // 2 gives index 1, which is 176 x 144.
  const u32 format = reader.read(3) - 1;
  if (format >= std::size(source_formats)) return status::bitstream;
  vop.type = static_cast<vop_type>(reader.read(1));
  if (reader.read(4) != 0) return status::bitstream;  // the optional modes of H.263
  VZR_TRY(parse_nonzero(reader, 5, vop.quant));
  if (reader.read_flag()) return status::bitstream;
  while (reader.read_flag()) reader.skip(8);  // psupp
  if (reader.overrun()) return status::bitstream;

  headers.layer.width = source_formats[format].width;
  headers.layer.height = source_formats[format].height;
  // Tools left from a layer header would still steer the macroblock layer, as resync_markers does
  // in start_packet and quarter_sample in forward_predictor.
  headers.layer.tools = {};
  headers.vop = vop;
  return status::ok;
}

}  // namespace vzr::mpeg4
