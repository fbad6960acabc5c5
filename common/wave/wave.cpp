#include "common/wave/wave.h"

#include <cassert>

namespace vzr {
namespace {

// Short enough that all workers find room in a row's width, long enough that they seldom share a cache line.
int run_length(int mb_cols) { return clip(mb_cols / 8, 2, 16); }

}  // namespace

wave::~wave() {
  wait();
  stopping_ = true;
  submitted_.advance();
  control_.join();
  for (worker& each : workers_) each.runner.join();
}

int wave::start_workers(int count) {
  for (; worker_count_ < std::min(count, max_workers); ++worker_count_) {
    worker& next = workers_[worker_count_];
    next.parent = this;
    next.index = worker_count_;
    if (!next.runner.start<&worker::main>(next)) break;
  }
  return worker_count_;
}

bool wave::start_control() { return worker_count_ > 0 && control_.start<&wave::control>(*this); }

void wave::submit(const task& picture) {
  assert(done_.value() == submitted_.value());
  task_ = picture;
  submitted_.advance();
}

// The caller joins the picture only while a worker is still in it, so that it never runs the finish for workers that
// have already left.
void wave::wait() {
  const u64 picture = submitted_.value();
  if (done_.value() == picture) return;
  released_.wait_for(picture);
  for (int inside = inside_.load(); inside > 0;) {
    if (inside_.compare_exchange_weak(inside, inside + 1)) {
      take_rows(max_workers);
      leave();
      break;
    }
  }
  done_.wait_for(picture);
}

void wave::control() {
  for (u64 picture = 1;; ++picture) {
    submitted_.wait_for(picture);
    if (stopping_) return;
    task_.begin(task_.job);
    next_row_.store(0, std::memory_order_relaxed);
    inside_.store(worker_count_, std::memory_order_relaxed);
    released_.advance();
  }
}

// Workers wake with the control thread, not after it: the two wake-ups overlap, and the set-up is short.
void wave::work(int worker_index) {
  for (u64 picture = 1;; ++picture) {
    submitted_.wait_for(picture);
    if (stopping_) return;
    released_.wait_for(picture);
    take_rows(worker_index);
    leave();
  }
}

void wave::take_rows(int worker_index) {
  const wave_shape shape = task_.shape;
  for (int mb_row; (mb_row = next_row_.fetch_add(1, std::memory_order_relaxed)) < shape.mb_rows;) {
    if (shape.order == wave_order::independent_rows) {
      task_.run(task_.job, {worker_index, mb_row, 0, shape.mb_cols});
    } else {
      follow_row_above(worker_index, mb_row);
    }
  }
}

void wave::follow_row_above(int worker_index, int mb_row) {
  const int mb_cols = task_.shape.mb_cols;
  const int length = run_length(mb_cols);
  const u64 row_start = first_mb_ + static_cast<u64>(mb_row) * mb_cols;

  // Each row's runs end one column before those of the row above, which is just what they have to wait for.
  int end_col = std::min(length - mb_row % length, mb_cols);
  for (int col = 0; col < mb_cols; col = end_col, end_col = std::min(end_col + length, mb_cols)) {
    if (mb_row > 0) row_counter(mb_row - 1).wait_for(row_start - mb_cols + std::min(end_col + 1, mb_cols));
    task_.run(task_.job, {worker_index, mb_row, col, end_col});
    row_counter(mb_row).advance_to(row_start + end_col);
  }
}

// The departures form one chain of read-modify-writes, so the last one sees all that the others wrote before theirs.
void wave::leave() {
  if (inside_.fetch_sub(1) != 1) return;
  first_mb_ += static_cast<u64>(task_.shape.mb_cols) * task_.shape.mb_rows;
  task_.finish(task_.job);
  done_.advance();
}

}  // namespace vzr
