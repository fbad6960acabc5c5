#include "common/wave/thread.h"

#include "common/simd/simd.h"

namespace vzr {

void progress::broadcast() {
  // Once the mutex has been free, every announced sleeper is waiting on the condition or has seen the value.
  pthread_mutex_lock(&mutex_);
  pthread_mutex_unlock(&mutex_);
  pthread_cond_broadcast(&advanced_);
}

u64 progress::spin_then_sleep(u64 target) {
  // Some tens of microseconds: about what sleeping and waking would cost.
  constexpr int spins = 2000;
  for (int i = 0; i < spins; ++i) {
    simd::spin_pause();
    if (const u64 seen = value(); seen >= target) return seen;
  }

  pthread_mutex_lock(&mutex_);
  sleepers_.fetch_add(1);
  u64 seen = 0;
  while ((seen = value()) < target) pthread_cond_wait(&advanced_, &mutex_);
  sleepers_.fetch_sub(1);
  pthread_mutex_unlock(&mutex_);
  return seen;
}

}  // namespace vzr
