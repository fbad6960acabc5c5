#include "common/wave/wave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/faults.h"

namespace vzr::test {
namespace {

// Counts the pictures that each macroblock has been through. The counts are plain integers, so that the thread
// sanitizer sees any access that the wave does not order.
struct counting_job {
  wave_shape shape;
  std::vector<int> passes = std::vector<int>(usize{1} * shape.mb_cols * shape.mb_rows);
  int begun = 0, finished = 0;

  int& at(int col, int row) { return passes[row * shape.mb_cols + col]; }

  void begin() { ++begun; }
  void run(const wave_run& run) {
    for (int col = run.first_col; col < run.end_col; ++col) {
      const bool left_done = col == 0 || at(col - 1, run.mb_row) == begun;
      const bool above_done = run.mb_row == 0 || shape.order == wave_order::independent_rows ||
                              at(std::min(col + 1, shape.mb_cols - 1), run.mb_row - 1) == begun;
      at(col, run.mb_row) += left_done && above_done;
    }
    // Now and then a row stalls for long enough that those below go to sleep.
    if ((run.mb_row + run.end_col + begun) % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  void finish() { finished += std::ranges::count(passes, begun) == std::ssize(passes); }
};

TEST(wave, runs_each_macroblock_once_and_after_its_neighbours) {
  const wave_shape shapes[] = {
      {120, 68}, {1, 1}, {1, 40}, {40, 1}, {2, 30}, {7, 0}, {9, 30, wave_order::independent_rows}};
  for (int workers = 1; workers <= wave::max_workers; ++workers) {
    wave threads;
    ASSERT_EQ(threads.start_workers(workers), workers);
    ASSERT_TRUE(threads.start_control());
    for (const wave_shape& shape : shapes) {
      counting_job job{shape};
      for (int picture = 1; picture <= 10; ++picture) {
        threads.submit(job, shape);
        threads.wait();
        ASSERT_EQ(job.finished, picture) << workers << " workers, " << shape.mb_cols << 'x' << shape.mb_rows;
      }
    }
  }
}

// The one worker holds its first row until the caller's thread, waiting for the picture, has reconstructed another.
TEST(wave, lets_the_waiting_caller_take_rows) {
  struct job {
    std::atomic<bool> caller_ran = false;
    bool waited_out = false;
    int finished = 0;

    void run(const wave_run& run) {
      if (run.worker == wave::max_workers) {
        caller_ran = true;
        return;
      }
      for (int i = 0; i < 20000 && !caller_ran; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
      waited_out = !caller_ran;
    }
    void finish() { ++finished; }
  };
  wave threads;
  ASSERT_EQ(threads.start_workers(1), 1);
  ASSERT_TRUE(threads.start_control());
  job picture;
  threads.submit(picture, {1, 2, wave_order::independent_rows});
  threads.wait();
  EXPECT_TRUE(picture.caller_ran);
  EXPECT_FALSE(picture.waited_out);
  EXPECT_EQ(picture.finished, 1);
}

// Two threads hand a count back and forth, each after a pause of about the waiter's spin, so that many hand-overs
// meet a waiter on its way to sleep. A lost wakeup hangs the test.
TEST(progress, wakes_a_waiter_that_is_going_to_sleep) {
  constexpr u64 hand_overs = 20000;
  std::atomic<u32> sink = 0;
  const auto pause = [&](u32& seed) {
    seed = seed * 1103515245 + 12345;
    for (u32 i = (seed >> 16) % 6000; i > 0; --i) sink.fetch_add(1, std::memory_order_relaxed);
  };
  progress there(30'000), back(30'000);
  std::thread partner([&] {
    u32 seed = 1;
    for (u64 i = 1; i <= hand_overs; ++i) {
      there.wait_for(i);
      pause(seed);
      back.advance_to(i);
    }
  });
  u32 seed = 7;
  for (u64 i = 1; i <= hand_overs; ++i) {
    pause(seed);
    there.advance_to(i);
    back.wait_for(i);
  }
  partner.join();
  EXPECT_EQ(back.value(), hand_overs);
}

TEST(wave, stops_cleanly_whichever_threads_started) {
  for (int failing = 1; failing <= 5; ++failing) {
    counting_job job{{20, 20}};
    const bool can_run = failing != 1 && failing != 4;  // the first worker, or the control thread
    {
      const faults injected({.failing_thread = failing});
      wave threads;
      EXPECT_EQ(threads.start_workers(3), std::min(failing - 1, 3));
      ASSERT_EQ(threads.start_control(), can_run);
      if (can_run) threads.submit(job, job.shape);
    }
    EXPECT_EQ(job.finished, can_run);
  }
}

}  // namespace
}  // namespace vzr::test
