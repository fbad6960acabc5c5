/*
 * Decodes a frame's rows on the caller and the workers. run() stores the job before it releases
 * the workers that the job uses, then waits until each thread's progress reaches the end of the
 * frame.
 */
#include "vp8/decoder/threads.h"

#include <span>

namespace vzr::vp8 {

row_threads::~row_threads() {
  stopping_ = true;
  for (worker& each : std::span(workers_, workers_started_)) each.released.advance();
}

void row_threads::start(int wanted) {
  for (worker& each : std::span(workers_, wanted - 1)) {
    each.team = this;
    each.index = workers_started_ + 1;
    if (!each.runner.start<&worker::main>(each)) break;
    ++workers_started_;
  }
}

void row_threads::run(const job& frame_job) {
  job_ = frame_job;
  for (worker& each : std::span(workers_, job_.threads - 1)) each.released.advance();
  decode_rows(0);
  for (progress& done : std::span(row_done_, job_.threads)) done.wait_for(start_of_row(job_.rows));
  // Changes only after all threads are done, since start_of_row() reads it in each of them.
  rows_before_ += job_.rows;
}

void row_threads::worker::main() {
  for (u64 frames = 1;; ++frames) {
    released.wait_for(frames);
    if (team->stopping_) return;
    team->decode_rows(index);
  }
}

void row_threads::decode_rows(int index) {
  const int threads = job_.threads;
  for (int row = index; row < job_.rows; row += threads) {
    row_sync sync;
    if (threads > 1) {
      sync.above_ = row > 0 ? &row_done_[(row - 1) % threads] : nullptr;
      sync.own_ = &row_done_[index];
      sync.start_ = start_of_row(row);
    }
    job_.decode_row(job_.frame, row, sync);
  }
  // Also lets run() finish when a thread had fewer rows than others, or none.
  row_done_[index].advance_to(start_of_row(job_.rows));
}

}  // namespace vzr::vp8
