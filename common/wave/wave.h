// The threaded wave: workers reconstruct one picture while the caller's thread parses the next.
//
//   caller:   submit(job) ............. parse the next picture ............. wait(): take rows too
//   control:     job.begin(), release the workers
//   workers:     wake with the control thread; after the release take the next row, and job.run() along it behind
//                the row above
//   the last thread to find no row left, a worker or the caller:              job.finish(), wake the caller
//
// So the rows of a picture start one wake-up after its hand-over, and the caller learns of the end with at most one.
//
// The task queue is the picture's rows, taken in order. Each row in flight counts its finished macroblocks, and the row
// below follows that count in runs, so synchronisation costs one atomic store per run.
#pragma once

#include <iterator>

#include "common/wave/thread.h"

namespace vzr {

enum class wave_order {
  upper_right,       // a macroblock starts when its left and upper-right neighbours are finished
  independent_rows,  // each row is one run, in any order
};

struct wave_shape {
  int mb_cols = 0;
  int mb_rows = 0;  // may be 0: only begin() and finish() run
  wave_order order = wave_order::upper_right;
};

// Macroblocks [first_col, end_col) of one row. A row stays with one worker, and its runs come from left to right.
struct wave_run {
  int worker;  // an index for scratch memory: below wave::max_workers, or that for the caller's thread
  int mb_row;
  int first_col;
  int end_col;
};

// Destroying a wave completes the picture in flight, so declare it after everything that its job uses.
class wave {
 public:
  static constexpr int max_workers = 4;

  wave() = default;
  ~wave();

  // Starts workers until there are `count` or the system refuses, and returns how many there are.
  [[nodiscard]] int start_workers(int count);

  // The last step of the set-up; it needs at least one worker.
  [[nodiscard]] bool start_control();

  // Hands over a picture; none may be in flight. Until wait() returns, `job` and all that it touches belong to the
  // wave. A job has `void run(const wave_run&)`, and may have `void begin()` for the control thread and `void finish()`
  // for whichever thread is the last to leave the picture.
  template <class Job>
  void submit(Job& job, wave_shape shape) {
    submit({&job, shape,
            [](void* self) {
              if constexpr (requires(Job & j) { j.begin(); }) static_cast<Job*>(self)->begin();
            },
            [](void* self, const wave_run& run) { static_cast<Job*>(self)->run(run); },
            [](void* self) {
              if constexpr (requires(Job & j) { j.finish(); }) static_cast<Job*>(self)->finish();
            }});
  }

  // Returns when no picture is in flight. Until then the caller's thread reconstructs rows like a worker.
  void wait();

 private:
  struct task {
    void* job;
    wave_shape shape;
    void (*begin)(void* job);
    void (*run)(void* job, const wave_run& run);
    void (*finish)(void* job);
  };

  struct worker {
    wave* parent = nullptr;
    int index = 0;
    thread runner;

    void main() { parent->work(index); }
  };

  void submit(const task& picture);
  void control();
  void work(int worker_index);
  void take_rows(int worker_index);
  void follow_row_above(int worker_index, int mb_row);
  void leave();

  // Rows finish in order and each thread has one, so a short ring of counters serves a picture of any height.
  progress& row_counter(int mb_row) { return mb_dependencies_[mb_row % std::size(mb_dependencies_)]; }

  task task_{};
  bool stopping_ = false;  // handed on like a picture, through submitted_
  u64 first_mb_ = 0;       // macroblocks of all earlier pictures: the counters never go back
  int worker_count_ = 0;

  progress submitted_;           // pictures: caller to control thread and workers
  progress released_;            // pictures: control thread to workers and caller
  std::atomic<int> inside_ = 0;  // the barrier: workers, and the caller if it joined, that have not found the end
  progress done_;                // pictures: the last to leave to the caller
  std::atomic<int> next_row_ = 0;
  progress mb_dependencies_[2 * max_workers];  // first_mb_ + the address after a row's last finished macroblock

  worker workers_[max_workers];
  thread control_;
};

}  // namespace vzr
