/*
 * Carries a picture from its header to its delivery. A parse fills one slot row by row and is
 * closed when the picture is complete or given up. Without workers each row is reconstructed right
 * after its parse, and closing ends the picture. With workers closing first ends the older pending
 * picture and then swaps the slots; the closed one goes to the wave when the next picture begins
 * or on a drain. Ending a picture updates the references and records what has become due.
 */
#include "vc1/decoder/pipeline.h"

#include "vc1/decoder/macroblock.h"

namespace vzr::vc1 {

status pipeline::allocate(const sequence_header& sequence, reconstruction::options options) {
  const int cols = sequence.mb_cols(), rows = sequence.mb_rows();
  VZR_TRY(store_.allocate(cols, rows));
  VZR_TRY(slots_[0].allocate(cols, rows, workers_ != nullptr));
  if (workers_) VZR_TRY(slots_[1].allocate(cols, rows, true));
  VZR_TRY(job_.allocate(sequence, options));
  return references_.allocate(cols, rows);
}

void pipeline::begin_picture(const picture_header& header) {
  picture& next = parsing();
  next.header = header;
  next.parsed_mbs = 0;
  std::fill_n(next.starts_slice, next.mb_rows, false);
  store_.next_coefficient = 0;
  if (header.is_anchor() && header.type != picture_type::p) store_.colocated.clear();
  in_progress_ = true;

  if (workers_) start_wave();
  if (header.type == picture_type::skipped) {
    close_picture();
  } else if (!workers_) {
    references_.prepare(next, job_);
    job_.begin();
  }
}

// With SKIPMB in a bitplane a whole row may take no bits, but then the picture has no slices either.
bool pipeline::stops_at_rows() {
  const picture_header& header = parsing().header;
  return header.advanced && (header.is_intra() || store_.planes.skip.is_raw());
}

status pipeline::decode_slice(bit_reader& reader, usize stop_bit) {
  picture& target = parsing();
  slice s{reader, target.header, target, store_};
  const bool may_stop = stops_at_rows();
  // From now on `row_above()` gives this row empty records. With 45 columns and 90 macroblocks
  // parsed, row 2 is marked.
  target.starts_slice[target.complete_rows()] = true;

  status result = status::ok;
  while (!target.is_complete()) {
    if (may_stop && target.parsed_mbs % target.mb_cols == 0 && s.reader.position() >= stop_bit) break;
    result = vld_mb_row(s);
    // The damaged row is not reconstructed here, and its coefficients stay. A later call can go on
    // with it, or closing the picture runs what was parsed.
    if (failed(result)) break;
    if (!workers_) run_row(s.row);
  }
  reader.seek(s.reader.position());

  if (target.is_complete()) close_picture();
  if (failed(result)) await_wave();
  return result;
}

void pipeline::run_row(int mb_row) {
  job_.run({0, mb_row, 0, parsing().mb_cols});
  store_.next_coefficient = 0;
}

void pipeline::abandon_picture() {
  if (!in_progress_) return;
  // With workers this drains the pending picture first, which may set `due_`. The forced copy
  // below has its map applied already, hence the empty map beside it.
  close_picture();
  // The picture that was pending before it still gets its delivery, but its buffer is needed before then.
  if (due_.shown.frame) due_.shown = {&references_.present(due_.shown, true), {}};
}

// The parse is over, whether the picture is complete or not.
void pipeline::close_picture() {
  in_progress_ = false;
  picture& closed = parsing();
  if (workers_) {
    // The older picture must end first: its slot is the next to be parsed into, and the closed
    // picture gets its references from the state this leaves.
    drain();
    parse_slot_ ^= 1;
    pending_stage_ = stage::parsed;
    return;
  }
  if (closed.header.type != picture_type::skipped) {
    // A complete picture of 30 rows runs row 30 here, which has no macroblocks and only lets the
    // loop filter finish row 29. An incomplete one gets its partly parsed row.
    run_row(closed.complete_rows());
    job_.finish();
  }
  end_frm(closed);
}

void pipeline::start_wave() {
  if (pending_stage_ != stage::parsed) return;
  pending_stage_ = stage::submitted;
  if (pending().header.type == picture_type::skipped) return;
  references_.prepare(pending(), job_);
  workers_->submit(job_, job_.shape());
}

void pipeline::await_wave() {
  if (workers_) workers_->wait();
}

bool pipeline::drain() {
  if (pending_stage_ == stage::none) return false;
  start_wave();
  await_wave();
  end_frm(pending());
  pending_stage_ = stage::none;
  return true;
}

void pipeline::end_frm(const picture& ended) {
  const shown_frame shown = references_.end_frm(ended.header);
  last_type_ = ended.header.type;
  // An incomplete picture still counts, but leaves an earlier delivery in place.
  if (ended.is_complete()) due_ = {shown, counter_, last_type_};
  ++counter_;
}

delivery pipeline::held_anchor() {
  await_wave();
  due_ = {};  // it would come out of order
  return {references_.held_anchor(), counter_, last_type_};
}

void pipeline::flush() {
  await_wave();
  in_progress_ = false;
  pending_stage_ = stage::none;
  references_.flush();
  counter_ = 0;
  due_ = {};
}

}  // namespace vzr::vc1
