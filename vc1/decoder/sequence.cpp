/*
 * Turns the packed headers above the picture into a sequence_header and a set of coding_tools.
 * Simple and main profile get both from one fixed record, which is_record recognises before
 * parse_slm reads it. Advanced profile splits them: vld_slh fills the sequence, then vld_elh reads
 * an entry point with the help of that sequence's size and bucket count. Fields that go unused are
 * still skipped bit by bit, since each position depends on all fields before it.
 */
#include "vc1/decoder/sequence.h"

namespace vzr::vc1 {
namespace {

// The values are the two-bit codes in the headers, so their order is fixed.
enum profile : u32 { simple_profile, main_profile, complex_profile, advanced_profile };

// Both sides become 0 together, so callers test width alone. The comparison is unsigned, before
// the casts, so a huge value from a record cannot turn negative and pass.
void set_size(sequence_header& sequence, u32 width, u32 height) {
  const bool fits = std::min(width, height) > 0 && std::max(width, height) <= max_mb_side * mb_size;
  sequence.width = fits ? static_cast<int>(width) : 0;
  sequence.height = fits ? static_cast<int>(height) : 0;
}

// Gives even sizes from 2 to 8192: a coded 959 means 1920.
int read_coded_size(bit_reader& reader) { return 2 * static_cast<int>(reader.read(12)) + 2; }

void skip_display_extension(bit_reader& reader) {
  constexpr u32 free_aspect_ratio = 15;
  reader.skip(14 + 14);                                                            // DISP_HORIZ_SIZE, DISP_VERT_SIZE
  if (reader.read_flag() && reader.read(4) == free_aspect_ratio) reader.skip(16);  // aspect ratio
  if (reader.read_flag()) reader.skip(reader.read_flag() ? 16 : 12);               // frame rate
  if (reader.read_flag()) reader.skip(24);                                         // colour format
}

}  // namespace

bool is_record(const u8* data, usize size) {
  return size >= record_size && data[3] == 0xC5 && load_unaligned<u32>(data + 4) == 4 &&
         load_unaligned<u32>(data + 20) == 12;
}

// Needs a full record, as is_record ensures. The outputs are written even when the result is a
// failure.
status parse_slm(const u8* record, sequence_header& sequence, coding_tools& tools) {
  // The reads and skips below add up to exactly these 32 bits, so no overrun test is needed.
  bit_reader reader(record + 8, 4);  // STRUCT_C
  const u32 profile = reader.read(2);
  const bool reserved_profile = reader.read(2) != 0 || profile == advanced_profile;
  reader.skip(3 + 5);  // FRMRTQ_POSTPROC, BITRTQ_POSTPROC
  tools.loop_filter = reader.read_flag();
  reader.skip(1);  // RES_X8
  sequence.has_respic = reader.read_flag();
  reader.skip(1);  // RES_FASTTX
  tools.fast_uvmc = reader.read_flag();
  tools.extended_mv = reader.read_flag();
  tools.dquant = reader.read(2);
  tools.variable_transform = reader.read_flag();
  reader.skip(1);  // RES_TRANSTAB
  tools.overlap = reader.read_flag();
  reader.skip(1);  // SYNCMARKER
  sequence.has_rangeredfrm = reader.read_flag();
  sequence.has_b_pictures = reader.read(3) != 0;
  tools.quantizer = static_cast<quantizer_mode>(reader.read(2));
  sequence.has_interpfrm = reader.read_flag();
  const bool res_rtm_flag = reader.read_flag();
  // The record stores height before width.
  set_size(sequence, load_unaligned<u32>(record + 16), load_unaligned<u32>(record + 12));

  if (reserved_profile || !res_rtm_flag) return status::unsupported;
  // A complex-profile record whose size was refused counts as unsupported. In simple and main
  // profile a 0 x 0 size still returns ok here, and set_sequence refuses it.
  if (profile == complex_profile) return sequence.width ? status::invalid : status::unsupported;
  return status::ok;
}

status vld_slh(bit_reader& reader, sequence_header& sequence) {
  if (reader.read(2) != advanced_profile) return status::bitstream;
  sequence.advanced = true;
  reader.skip(3 + 2 + 3 + 5);  // LEVEL, COLORDIFF_FORMAT, FRMRTQ_POSTPROC, BITRTQ_POSTPROC
  sequence.has_postproc = reader.read_flag();
  const int width = read_coded_size(reader);
  const int height = read_coded_size(reader);
  sequence.has_rptfrm = reader.read_flag();
  // Interlace leaves the size untouched, so it is 0 x 0 only because the caller passes a fresh
  // header.
  if (const bool interlace = reader.read_flag(); !interlace) set_size(sequence, width, height);
  sequence.has_tfcntr = reader.read_flag();
  sequence.has_interpfrm = reader.read_flag();
  reader.skip(2);  // reserved, PSF
  if (reader.read_flag()) skip_display_extension(reader);
  if (reader.read_flag()) {
    // Kept because each entry point carries one byte per bucket, which vld_elh must step over.
    sequence.leaky_buckets = static_cast<int>(reader.read(5));
    reader.skip(4 + 4 + sequence.leaky_buckets * (16 + 16));  // two exponents, then each bucket's rate and size
  }
  return reader.overrun() ? status::bitstream : status::ok;
}

status vld_elh(bit_reader& reader, const sequence_header& sequence, coding_tools& tools) {
  const bool broken_link = reader.read_flag();
  const bool closed_entry = reader.read_flag();
  if (broken_link && closed_entry) return status::bitstream;

  // Starting from defaults also drops the previous entry point's range mapping when its flags are
  // now clear.
  coding_tools entry;
  entry.pan_scan = reader.read_flag();
  reader.skip(1);  // REFDIST_FLAG
  entry.loop_filter = reader.read_flag();
  entry.fast_uvmc = reader.read_flag();
  entry.extended_mv = reader.read_flag();
  entry.dquant = reader.read(2);
  entry.variable_transform = reader.read_flag();
  entry.overlap = reader.read_flag();
  entry.quantizer = static_cast<quantizer_mode>(reader.read(2));
  reader.skip(sequence.leaky_buckets * usize{8});  // HRD_FULL
  if (reader.read_flag()) {
    // Pictures are decoded at the sequence's size, so a smaller one must have the same macroblocks.
    for (const int largest : {sequence.width, sequence.height}) {
      const int size = read_coded_size(reader);
      // A height of 1088 fails against 1080 although both need 68 macroblock rows; 1072 fails
      // because it needs only 67.
      if (size > largest || mb_count(size) != mb_count(largest)) return status::bitstream;
    }
  }
  // The bit exists only with extended_mv, so the flag itself is the count, 0 or 1.
  reader.skip(entry.extended_mv);  // EXTENDED_DMV
  for (sample_map* map : {&entry.range_map.luma, &entry.range_map.chroma}) {
    if (reader.read_flag()) *map = range_mapping(static_cast<int>(reader.read(3)));
  }
  if (reader.overrun()) return status::bitstream;
  tools = entry;
  return status::ok;
}

}  // namespace vzr::vc1
