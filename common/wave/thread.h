// POSIX threads, and the one way in which the library's threads wait for each other.
#pragma once

#include <pthread.h>

#include <atomic>

#include "common/base.h"

namespace vzr {

// Whoever started it asks it to end before it is destroyed.
class thread {
 public:
  thread() = default;
  thread(const thread&) = delete;
  thread& operator=(const thread&) = delete;
  ~thread() { join(); }

  // Runs `(object.*Main)()`; false when the system refuses.
  template <auto Main, class Object>
  [[nodiscard]] bool start(Object& object) {
    const auto entry = [](void* argument) -> void* {
      (static_cast<Object*>(argument)->*Main)();
      return nullptr;
    };
    started_ = pthread_create(&id_, nullptr, entry, &object) == 0;
    return started_;
  }

  // Does nothing for a thread that never ran.
  void join() {
    if (started_) pthread_join(id_, nullptr);
    started_ = false;
  }

 private:
  pthread_t id_{};
  bool started_ = false;
};

// A number that only grows, which some threads advance and others wait for. What a thread wrote before it advanced the
// number is visible to whoever sees the new value. A waiter spins for a while and then sleeps; while nobody sleeps,
// advancing takes no lock.
class progress {
 public:
  progress() : progress(default_spin_ns) {}
  // While the waits are short, a waiter spins for up to `long_spin_ns` before it sleeps.
  explicit progress(i32 long_spin_ns) : long_spin_ns_(long_spin_ns), spin_ns_(long_spin_ns) {}
  progress(const progress&) = delete;
  progress& operator=(const progress&) = delete;
  ~progress() {
    pthread_cond_destroy(&advanced_);
    pthread_mutex_destroy(&mutex_);
  }

  u64 value() const { return value_.load(); }

  // An exchange, not a store: qemu-user on x86-64 lets a load-acquire pass a store-release before it, and would let the
  // look for sleepers miss one that is just going to sleep.
  void advance_to(u64 value) {
    value_.exchange(value);
    wake_sleepers();
  }
  void advance() {
    value_.fetch_add(1);
    wake_sleepers();
  }

  // Returns the value that it saw, which is at least `target`.
  u64 wait_for(u64 target) {
    const u64 seen = value();
    return seen >= target ? seen : spin_then_sleep(target);
  }

 private:
  // A sleeper announces itself and then reads the value; an advancer writes the value and then looks for sleepers.
  // Both pairs are sequentially consistent, so one of the two sees the other.
  void wake_sleepers() {
    if (sleepers_.load() != 0) broadcast();
  }
  void broadcast();
  u64 spin_then_sleep(u64 target);

  static constexpr i32 default_spin_ns = 500'000, short_spin_ns = 20'000;

  // The mutex and the condition also keep the values of neighbouring objects on separate cache lines.
  std::atomic<u64> value_ = 0;
  std::atomic<int> sleepers_ = 0;
  const i32 long_spin_ns_;
  std::atomic<i32> spin_ns_;  // for the next wait, from how long the last one that slept took
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t advanced_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace vzr
