#include "common/wave/thread.h"

#include <time.h>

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

u64 progress::spin_then_sleep(u64 target) {
  // About what it costs to wake a thread whose processor has gone idle, so that a short wait costs no more than that,
  // and a long one little more than a sleep. The clock is read now and then.
  constexpr i64 spin_ns = 100'000;
  const i64 spin_end = now_ns() + spin_ns;
  do {
    for (int i = 0; i < 64; ++i) {
      simd::spin_pause();
      if (const u64 seen = value(); seen >= target) return seen;
    }
  } while (now_ns() < spin_end);

  pthread_mutex_lock(&mutex_);
  sleepers_.fetch_add(1);
  u64 seen = 0;
  while ((seen = value()) < target) pthread_cond_wait(&advanced_, &mutex_);
  sleepers_.fetch_sub(1);
  pthread_mutex_unlock(&mutex_);
  return seen;
}

}  // namespace vzr
