// The life of a picture: parsed unit by unit, reconstructed, ended, and in its turn delivered.
//
// One thread reconstructs each row as soon as it is parsed, and ends the picture with its last row. With the wave, a
// parsed picture is pending: it is reconstructed while the next one is parsed into the other slot, and ended when that
// parse is over. Either way the same pictures come out, with the same counters.
#pragma once

#include "vc1/decoder/references.h"
#include "vc1/decoder/slice.h"

namespace vzr::vc1 {

// What the host learns when a picture has ended.
struct delivery {
  shown_frame shown;  // no frame when none is due
  u32 counter = 0;    // of the picture that ended
  picture_type type = picture_type::i;
};

// Everything whose size is the picture's.
class pipeline {
 public:
  explicit pipeline(wave* workers) : workers_(workers) {}
  ~pipeline() { await_wave(); }

  status allocate(const sequence_header& sequence, reconstruction::options options);

  bitplanes& planes() { return store_.planes; }
  bool in_progress() const { return in_progress_; }

  // No picture may be in progress. A skipped picture is complete at once.
  void begin_picture(const picture_header& header);

  // Continues the picture in progress. Where slices are possible, `stop_bit` is the position at which the unit ends.
  status decode_slice(bit_reader& reader, usize stop_bit);

  // Gives up on the picture in progress, if there is one. It becomes a reference, but its end delivers nothing.
  void abandon_picture();

  // Ends the pending picture; false when there is none.
  bool drain();

  // What the last end of a picture has made due; it is handed out once.
  delivery take_delivery() { return std::exchange(due_, {}); }
  delivery held_anchor();
  const frmbuf& present(const shown_frame& shown) const { return references_.present(shown); }

  // Forgets all pictures that have not been delivered.
  void flush();

 private:
  picture& parsing() { return slots_[parse_slot_]; }
  picture& pending() { return slots_[parse_slot_ ^ 1]; }

  bool stops_at_rows();
  void run_row(int mb_row);
  void start_wave();
  void await_wave();
  void close_picture();
  void end_frm(const picture& ended);

  enum class stage { none, parsed, submitted };

  wave* const workers_;  // null on one thread
  parser_store store_;
  picture slots_[2];
  int parse_slot_ = 0;
  bool in_progress_ = false;
  stage pending_stage_ = stage::none;

  reconstruction job_;
  references references_;
  u32 counter_ = 0;
  picture_type last_type_ = picture_type::i;
  delivery due_;
};

}  // namespace vzr::vc1
