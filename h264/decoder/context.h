// The decoder's handle.
#pragma once

#include <optional>

#include "common/handle.h"
#include "h264/decoder/entropy/slice_parser.h"
#include "h264/decoder/frontend/dpb.h"
#include "h264/decoder/frontend/picture_order.h"
#include "h264/decoder/frontend/slice_groups.h"
#include "h264/decoder/wavefront/recon.h"
#include "vazurizor/h264.h"

namespace vzr::h264 {

// The last unit, as the status record tells it.
struct unit_report {
  nal_hdr header{};
  u32 bytes_consumed = 0;
  u8 frame_packing = 0;
};

// What lasts while the coded size stays the same.
struct k264d_seq_state {
  int mb_cols = 0;  // 0 while there is none
  int mb_rows = 0;
  const k264d_sps* active_sps = nullptr;
  mb_slot slots[2];  // the second only with threads
  slice_group_map slice_groups;
  buffer<u16> decoded_in_row;
  const k264d_dpb_pic* concealment_source = nullptr;  // RefPicList0[0] of the last slice that had one

  int mbs() const { return mb_cols * mb_rows; }
};

// The picture being parsed.
struct open_picture {
  k264d_dpb_pic* entry = nullptr;  // that of an abandoned picture serves the next
  picture_id id{};
  int mbs_remaining = 0;  // 0 when none is open
  int finished_rows = 0;  // one thread: rows that finish_behind() has seen
  bool lacks_colocated = false;
  bool damaged = false;     // with threads: a slice failed, and the picture will not be shown
  bool has_inter = false;   // a P or B slice
  bool may_differ = false;  // with threads: a slice refers to a picture that may differ from one thread's
};

// What the pictures so far mean for the next.
struct stream_history {
  picture_order order;
  std::optional<u32> prev_ref_frame_num;
  bool after_loss = false;  // and no picture of I slices only since; with threads none completed meanwhile is shown
};

// With threads, the picture that is parsed and does not wait for output yet.
struct held_picture {
  k264d_dpb_pic* entry = nullptr;
  status outcome = status::ok;  // the wave has it unless this is a failure or the picture is damaged
};

}  // namespace vzr::h264

struct k264d_ctx : vzr::handle<vzr::fourcc("D462")> {
  bool annex_b = false;
  bool conceals = false;
  bool deblocks = true;
  bool threaded = false;
  bool installed = true;  // between platform init and deinit
  vzr::u32 configured_threads = 1;

  vzr::h264::unit_report unit;
  vzr::h264::rbsp payload;
  vzr::h264::parameter_sets sets;
  vzr::h264::k264d_seq_state sequence;
  vzr::h264::open_picture picture;
  vzr::h264::stream_history history;
  vzr::h264::slice_parser parser{};
  k264d_dpb dpb;
  bool output_is_due = false;  // this call has put a picture into the buffer
  vzr::i32 output_counter = 0;

  vzr::h264::held_picture held;
  vzr::h264::picture_job job;
  vzr::wave workers;
};
