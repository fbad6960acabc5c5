/*
 * Every wrapped malloc and thread start asks the innermost live plan of its own thread, and goes
 * straight through when there is none. Plans nest through a thread-local pointer, so they must be
 * destroyed in reverse order of construction. A thread that the library starts has its own null
 * pointer and is not limited.
 */
#include "support/faults.h"

#include <pthread.h>

#include <cerrno>
#include <utility>

namespace vzr::test {
namespace {

thread_local faults* active = nullptr;

}  // namespace

faults::faults(fault_plan plan) : plan_(plan), outer_(std::exchange(active, this)) {}
faults::~faults() { active = outer_; }

bool faults::allow_allocation(size_t size) {
  // Counts before comparing, so refused requests are numbered too.
  const bool allowed = ++allocations_ != plan_.failing_allocation && size <= plan_.largest_block;
  struck_ |= !allowed;
  return allowed;
}

bool faults::allow_thread() {
  const bool allowed = ++threads_ != plan_.failing_thread;
  struck_ |= !allowed;
  return allowed;
}

// NOLINTBEGIN(bugprone-reserved-identifier): the names that the linker's --wrap asks for
extern "C" {

void* __real_malloc(size_t size);
int __real_pthread_create(pthread_t* id, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument);

void* __wrap_malloc(size_t size) { return !active || active->allow_allocation(size) ? __real_malloc(size) : nullptr; }

int __wrap_pthread_create(pthread_t* id, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument) {
  return !active || active->allow_thread() ? __real_pthread_create(id, attributes, entry, argument) : EAGAIN;
}
}
// NOLINTEND(bugprone-reserved-identifier)

}  // namespace vzr::test
