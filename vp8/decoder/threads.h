// The row threads. Of n threads, thread t takes rows t, t + n, t + 2n ...; the caller is thread 0. A row goes through
// a fixed sequence of steps, and before each of them it waits until the row above has come far enough.
#pragma once

#include "common/wave/thread.h"

namespace vzr::vp8 {

// How a row follows the one above it and leads the one below. Without threads it does nothing.
class row_sync {
 public:
  // More steps than a row has; a finished row has done them all.
  static constexpr int all_steps = 511;

  row_sync() = default;

  void wait_for_above(int steps) const {
    if (above_) above_->wait_for(start_ - row_span + steps);
  }
  void publish(int steps) const {
    if (own_) own_->advance_to(start_ + steps);
  }

 private:
  friend class row_threads;
  static constexpr u64 row_span = all_steps + 1;

  progress* above_ = nullptr;
  progress* own_ = nullptr;
  u64 start_ = 0;  // a thread's progress counts on through rows and frames
};

class row_threads {
 public:
  static constexpr int max_count = 8;

  struct job {
    void (*decode_row)(void* frame, int row, const row_sync& sync);
    void* frame;
    int rows;
    int threads;  // at most count()
  };

  row_threads() = default;
  ~row_threads();

  // Starts `wanted` - 1 workers, or as many as the system allows. Called once.
  void start(int wanted);

  // The caller included.
  int count() const { return workers_started_ + 1; }

  // Returns when every thread has left the frame.
  void run(const job& frame_job);

 private:
  struct worker {
    row_threads* team;
    int index;
    progress released;  // counts the frames that it was given
    thread runner;

    void main();
  };

  void decode_rows(int index);
  u64 start_of_row(int row) const { return (rows_before_ + row) * row_sync::row_span; }

  job job_ = {};
  u64 rows_before_ = 0;  // in earlier frames
  bool stopping_ = false;
  int workers_started_ = 0;
  progress row_done_[max_count];
  worker workers_[max_count - 1] = {};
};

}  // namespace vzr::vp8
