#include "common/wave/thread.h"

#include <sched.h>
#include <time.h>

#include <algorithm>

#include "common/simd/simd.h"

namespace vzr {
namespace {

i64 now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return i64{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void progress::broadcast() {
  // Once the mutex has been free, every announced sleeper is waiting on the condition or has seen the value.
  pthread_mutex_lock(&mutex_);
  pthread_mutex_unlock(&mutex_);
  pthread_cond_broadcast(&advanced_);
}

// Waking a thread whose processor has gone idle takes tens of microseconds, and more on a virtual machine, which is a
// good part of a small picture. So while the waits on a number are short, as when a stream is decoded as fast as it
// goes, a waiter spins through all of such a wait. Once one has lasted longer, as between the pictures of a stream
// that is played in real time, a waiter spins only briefly, and so takes little processor time that it would not take
// asleep. The clock is read now and then, and the processor is offered to any other thread that is ready to run on
// it: with more threads than free processors, the one that a waiter waits for may well be that thread.
u64 progress::spin_then_sleep(u64 target) {
  const i64 start = now_ns();
  const i64 spin_end = start + spin_ns_.load(std::memory_order_relaxed);
  do {
    for (int i = 0; i < 64; ++i) {
      simd::spin_pause();
      if (const u64 seen = value(); seen >= target) return seen;
    }
    sched_yield();
  } while (now_ns() < spin_end);

  pthread_mutex_lock(&mutex_);
  sleepers_.fetch_add(1);
  u64 seen = 0;
  while ((seen = value()) < target) pthread_cond_wait(&advanced_, &mutex_);
  sleepers_.fetch_sub(1);
  pthread_mutex_unlock(&mutex_);
  const bool was_short = now_ns() - start <= long_spin_ns_;
  spin_ns_.store(was_short ? long_spin_ns_ : std::min(long_spin_ns_, short_spin_ns), std::memory_order_relaxed);
  return seen;
}

}  // namespace vzr
