// What every entry point does before it trusts its arguments: kind tag, ready flag, status pointer.
//
//   struct k263d_ctx : vzr::handle<vzr::fourcc("D362")> { ... };
//
//   k263d_ctx* k263d_create(const k263d_create_params* params, i32* status_out) {
//     return create_handle<k263d_ctx>(h263::family, status_out, [&](k263d_ctx& ctx) { return set_up(ctx, params); });
//   }
//   i32 k263d_decode(k263d_ctx* ctx, ...) { return to_int(is_handle(ctx) ? decode(*ctx, ...) : status::param); }
//   void k263d_delete(k263d_ctx* ctx) { delete_handle(ctx); }
#pragma once

#include <atomic>

#include "common/memory.h"

namespace vzr {

// The first and only base of a handle, which puts the tag at the handle's address.
template <u32 Kind>
struct handle {
  static constexpr u32 kind = Kind;
  u32 tag = Kind;
};

// False for null and for a handle of another codec.
template <class Handle>
bool is_handle(const Handle* candidate) {
  static_assert(!std::is_polymorphic_v<Handle>);
  return candidate && load_unaligned<u32>(candidate) == Handle::kind;
}

// Set by a family's init function; nothing clears it.
class ready_flag {
 public:
  void set() { ready_.store(true, std::memory_order_relaxed); }
  bool is_set() const { return ready_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> ready_ = false;
};

// Writes a status through a pointer that may be null, and returns it.
inline i32 report(i32* status_out, status result) {
  if (status_out) *status_out = to_int(result);
  return to_int(result);
}

// `set_up` takes the new handle and returns a status. A handle that fails is destroyed.
template <class Handle, class SetUp>
Handle* create_handle(const ready_flag& family, i32* status_out, SetUp set_up) {
  owner<Handle> created;
  status result = status::state;
  if (family.is_set()) {
    created = make_owner<Handle>();
    result = created ? set_up(*created) : status::nomem;
  }
  report(status_out, result);
  return failed(result) ? nullptr : created.release();
}

template <class Handle>
void delete_handle(Handle* candidate) {
  if (is_handle(candidate)) heap_deleter{}(candidate);
}

// Clears the words that every decoder writes. Most leave aux0 and aux1 alone, and a host may have left them out.
inline void clear_common_words(kcmn_dec_stat* stat) { std::memset(stat, 0, offsetof(kcmn_dec_stat, aux0)); }

}  // namespace vzr

// Defines a family's four life-cycle functions, of which only init has anything to do.
#define VZR_DEFINE_LIFE_CYCLE(stem, flag)                                                                    \
  int32_t stem##_init(void) {                                                                                \
    (flag).set();                                                                                            \
    return KCMN_OK;                                                                                          \
  }                                                                                                          \
  void stem##_deinit(void) {}                                                                                \
  int32_t stem##_platform_init(int32_t* status_out) { return ::vzr::report(status_out, ::vzr::status::ok); } \
  void stem##_platform_deinit(void) {}
