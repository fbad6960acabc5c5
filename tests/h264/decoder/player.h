// Hand-made units, and a decoder that remembers what it delivered.
#pragma once

#include <string_view>
#include <vector>

#include "common/base.h"
#include "host/decoder.h"
#include "vazurizor/h264.h"

namespace vzr::test {

// Builds H.264 units bit by bit and plays them to a decoder. unit_writer collects the bits after
// the header byte; sps(), pps() and slice() return one filled from plain records, to which a test
// appends macroblocks. player::decode takes the finished bytes, calls k264d_decode and notes the
// first luma sample of a picture that comes out in `shown`; drain() adds the pictures that still
// wait. The parameter sets must go first, which start() does, and the widths that slice() writes
// must match those that sps() declares.
class unit_writer {
 public:
  explicit unit_writer(u8 header) { put(header, 8); }

  // Highest bit first: put(5, 3) writes 1, 0, 1. The count may be 64 at most, and a count of 0
  // writes nothing, which callers use for optional bits.
  unit_writer& put(u64 value, int count) {
    while (count--) bits_.push_back(value >> count & 1);
    return *this;
  }
  unit_writer& put(std::string_view digits) {
    for (const char digit : digits) {
      if (digit != ' ') bits_.push_back(digit == '1');
    }
    return *this;
  }
  // The value plus one in binary, after one zero fewer than it has digits: 3 becomes 00100. Being
  // 64 bits wide, value + 1 does not wrap for 0xFFFFFFFF.
  unit_writer& ue(u64 value) { return put(0, std::bit_width(value + 1) - 1).put(value + 1, std::bit_width(value + 1)); }
  // Positive values go to odd codes and the others to even ones: 1 is 1, -1 is 2, 26 is 51.
  unit_writer& se(i64 value) { return ue(value > 0 ? 2 * value - 1 : -2 * value); }
  // The size is unsigned, so its negation modulo 8 is the number of bits missing: 13 bits need 3
  // more, 16 need none.
  unit_writer& align() { return put(0, static_cast<int>(-bits_.size() % 8)); }

  // An I_PCM macroblock of an I slice, with that value in every sample.
  unit_writer& pcm(u8 value) {
    ue(25).align();
    // 384 samples are 16 * 16 of luma and twice 8 * 8 of chroma.
    for (int i = 0; i < 384; ++i) put(value, 8);
    return *this;
  }

  // With start code, escapes and trailing bits.
  std::vector<u8> bytes() const {
    // Works on a copy, so the unit itself stays open and can be extended or sent again.
    const std::vector<bool> bits = unit_writer(*this).put("1").align().bits_;
    std::vector<u8> out = {0, 0, 1};
    for (usize at = 0; at < bits.size(); at += 8) {
      u8 byte = 0;
      for (int i = 0; i < 8; ++i) byte = 2 * byte + bits[at + i];
      // After two zero bytes, a byte from 0 to 3 would look like a start code or an escape, so a 3
      // goes between: 0 0 1 becomes 0 0 3 1. The start code's own 1 keeps its zeros from counting.
      if (byte < 4 && !out.back() && !out[out.size() - 2]) out.push_back(3);
      out.push_back(byte);
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// frame_num has 4 bits and pic_order_cnt_lsb 8.
struct sps_fields {
  u32 profile = 66;
  u32 id = 0;
  u32 references = 2;
  bool gaps_allowed = false;
  // In macroblocks, and 64 bits wide so that tests can send sizes that do not fit a decoder's 32
  // bits.
  u64 cols = 2, rows = 1;
  // In units of two luma samples.
  u32 crop_left = 0, crop_top = 0;
  int buffer_size = -1;  // with a VUI when not negative
  // Sent with the VUI, so without effect while buffer_size is negative; the same holds for
  // hrd_entries.
  u32 reorder_frames = 0;
  u32 hrd_entries = 0;
  u32 chroma_format = 1, luma_depth = 8, chroma_depth = 8;  // sent from profile 100 on
  bool transform_bypass = false;
};

inline unit_writer sps(const sps_fields& f = {}) {
  unit_writer unit(0x67);
  unit.put(f.profile, 8).put(0, 8).put(30, 8).ue(f.id);
  if (f.profile >= 100) {
    // The bit for separate colour planes exists only with chroma format 3; otherwise the count is
    // 0 and nothing is written. The depths must be at least 8, since the subtraction is unsigned.
    unit.ue(f.chroma_format).put(0, f.chroma_format == 3).ue(f.luma_depth - 8).ue(f.chroma_depth - 8);
    unit.put(f.transform_bypass, 1).put("0");
  }
  // These codes declare 4 bits for frame_num and 4 + 4 = 8 for the count. slice() writes exactly
  // those widths, so change both together.
  unit.ue(0).ue(0).ue(4).ue(f.references).put(f.gaps_allowed, 1);
  unit.ue(f.cols - 1).ue(f.rows - 1).put("1 1 1").ue(f.crop_left).ue(0).ue(f.crop_top).ue(0);
  if (f.buffer_size < 0) return unit.put("0");
  unit.put("1 00000").put(f.hrd_entries != 0, 1);
  if (f.hrd_entries) {
    unit.ue(f.hrd_entries - 1).put(0, 8);
    for (u32 i = 0; i < f.hrd_entries; ++i) unit.ue(0xFFFFFFFE).ue(1 << 20).put("0");
    // Four length fields of 5 bits and the flag for the second set of HRD data. The first 0 of the
    // last string then becomes the low-delay flag; without HRD data it is the flag for the second
    // set.
    unit.put(0, 21);
  }
  return unit.put("0 0 1 1").ue(0).ue(0).ue(0).ue(0).ue(f.reorder_frames).ue(f.buffer_size);
}

// CAVLC, one reference in each list, deblocking control.
inline unit_writer pps() { return unit_writer(0x68).put("1 1 0 0 1 1 1 0 00 1 1 1 1 0 0"); }

struct slice_fields {
  char type = 'I';
  bool idr = false;
  u32 frame_num = 0;
  u32 poc = 0;
  u32 first_mb = 0;
  u32 pps_id = 0;
  // Sent in P slices alone.
  u32 references = 1;
  bool discards_earlier = false;
  int filter_offset = 0;  // the filter is off when 0
};

// The header of a slice of a reference picture.
inline unit_writer slice(const slice_fields& f) {
  unit_writer unit(f.idr ? 0x65 : 0x61);
  unit.ue(f.first_mb).ue(std::string_view("PBIS").find(f.type)).ue(f.pps_id).put(f.frame_num, 4);
  if (f.idr) unit.ue(0);
  unit.put(f.poc, 8);
  if (f.type == 'P') unit.put("1").ue(f.references - 1).put("0");
  if (f.type == 'B') unit.put("1 0 0 0");
  // An IDR slice has two marking flags here and other slices one, which would announce marking
  // commands. So discards_earlier may be set only together with idr.
  unit.put(f.discards_earlier, 1).put(0, f.idr).se(0);
  // Filter control 1 switches the filter off and has no offsets after it; control 0 needs both, of
  // which the second stays 0.
  return f.filter_offset ? unit.ue(0).se(f.filter_offset).se(0) : unit.ue(1);
}

// Whole pictures of two macroblocks.
inline unit_writer flat_picture(u8 value, const slice_fields& f) { return slice(f).pcm(value).pcm(value); }
inline unit_writer idr_picture(u8 value) { return flat_picture(value, {.idr = true}); }
inline unit_writer skipped_picture(u32 frame_num) {
  // A skip run of 2 covers both macroblocks, which copies the reference. frame_num must stay below
  // 16 to fit its 4 bits.
  return slice({.type = 'P', .frame_num = frame_num, .poc = 2 * frame_num}).ue(2);
}

class player {
 public:
  kcmn_picture picture{};
  kcmn_dec_stat stat{};
  std::vector<int> shown;  // the first sample of each picture

  explicit player(u32 mode = K264D_MODE_ONE_THREAD, bool conceal = false) {
    k264_init();
    const k264d_create_params params = {1, conceal, mode, {}};
    handle_.reset(k264d_create(&params, nullptr));
  }

  k264d_ctx* handle() const { return handle_.get(); }

  i32 decode(const unit_writer& unit) { return decode(unit.bytes()); }
  i32 decode(const std::vector<u8>& bytes) {
    const kcmn_dec_input input = host::input_of(bytes);
    const i32 result = k264d_decode(handle(), &input, &picture, &stat);
    if (stat.picture_out) shown.push_back(*picture.plane[0]);
    return result;
  }
  // Ignores both statuses; a test that cares about them calls decode itself.
  player& start(const sps_fields& fields = {}) {
    decode(sps(fields));
    decode(pps());
    return *this;
  }
  // Returns everything shown since the player was made or `shown` was cleared, not just what this
  // call fetched.
  const std::vector<int>& drain() {
    while (k264d_dpb_flush(handle(), &picture, &stat) == KCMN_OK) shown.push_back(*picture.plane[0]);
    return shown;
  }

 private:
  host::unique_handle<k264d_ctx, k264d_delete> handle_;
};

using values = std::vector<int>;

}  // namespace vzr::test
