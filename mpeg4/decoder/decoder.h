// The decoder behind the C interface: one unit a call, and the order in which pictures leave.
#pragma once

#include "mpeg4/decoder/frame_memory.h"
#include "mpeg4/family.h"

namespace vzr::mpeg4 {

// Where a call leaves its results.
struct call_output {
  kcmn_picture& picture;
  kcmn_dec_stat& stat;  // cleared
};

class decoder {
 public:
  bool conceal = false;
  bool mixed_short_headers = false;  // short-header pictures may follow MPEG-4 start codes

  status decode(const u8* data, usize size, call_output out);
  void drain(call_output out);

  const vol_params& layer() const { return headers_.layer; }

  // The status record of the last unit, with or without a picture of the layer's size.
  void make_stat(bool delivered, kcmn_dec_stat& stat) const;

 private:
  status decode_unit(bit_reader& reader, call_output out);
  status decode_vol(bit_reader& reader, call_output out);
  status decode_vop(bit_reader& reader, call_output out);
  status decode_video_packet(bit_reader& reader, call_output out);
  status decode_short_header_picture(bit_reader& reader, call_output out);

  status adapt_memory(int old_width, int old_height);
  void open_vop();
  status continue_vop(bit_reader& reader, int address, call_output out);
  void close_vop();
  void deliver(const frmbuf& frame, call_output out) const;
  void deliver_retired(call_output out) const;

  stream_headers headers_;
  frame_memory memory_;
  bool start_code_seen_ = false;
  bool vop_open_ = false;         // the VOP of `headers_` has not reached its last macroblock
  bool holds_reference_ = false;  // the latest reference is a decoded picture

  // The picture that was waiting for its turn when the frame memory was rebuilt. It lives until the next call.
  struct {
    frmbuf frame;
    int width = 0;
    int height = 0;
  } retired_;

  // For the status record.
  u32 unit_ = 0;
  u32 bytes_consumed_ = 0;
  u32 pic_type_ = KMP4VD_PICTURE_I;
  u32 vops_ended_ = 0;
};

}  // namespace vzr::mpeg4

struct kmp4vd_ctx : vzr::handle<vzr::fourcc("DV4M")> {
  bool installed = false;  // between platform init and deinit
  vzr::mpeg4::decoder decoder;
};
