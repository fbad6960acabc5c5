// Owners of heap memory. All of the library's memory comes from kcmn_malloc_align32 through these.
#pragma once

#include <cassert>
#include <memory>
#include <new>
#include <utility>

#include "common/base.h"

namespace vzr {

inline constexpr usize heap_alignment = 32;

// Null when the heap refuses or the product is too large.
[[nodiscard]] void* allocate_array(usize count, usize element_size);

struct heap_deleter {
  template <class T>
  void operator()(T* object) const {
    object->~T();
    kcmn_mfree_align32(object);
  }
};

template <class T>
using owner = std::unique_ptr<T, heap_deleter>;

// Null when the heap refuses. Without arguments, members that have no initialiser are zero.
template <class T, class... Args>
[[nodiscard]] owner<T> make_owner(Args&&... args) {
  static_assert(alignof(T) <= heap_alignment);
  void* block = allocate_array(1, sizeof(T));
  return owner<T>(block ? new (block) T(std::forward<Args>(args)...) : nullptr);
}

// An array of plain records.
template <class T>
class buffer {
 public:
  buffer() = default;
  buffer(buffer&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  buffer& operator=(buffer&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~buffer() { release(); }

  // Replaces the content by `count` elements of zero bytes. A failure leaves the buffer empty.
  status allocate(usize count) {
    VZR_TRY(allocate_uncleared(count));
    clear();
    return status::ok;
  }

  // For large stores of which a picture may touch little: pages that are never written cost no memory.
  status allocate_uncleared(usize count) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= heap_alignment);
    release();
    data_ = static_cast<T*>(allocate_array(count, sizeof(T)));
    if (!data_) return status::nomem;
    size_ = count;
    return status::ok;
  }

  // Scratch memory that only grows, with headroom so that it soon stops. Growing loses the content.
  status reserve(usize count) { return count <= size_ ? status::ok : allocate_uncleared(count + count / 2); }

  void release() {
    kcmn_mfree_align32(std::exchange(data_, nullptr));
    size_ = 0;
  }

  void clear() {
    if (data_) std::memset(static_cast<void*>(data_), 0, size_ * sizeof(T));
  }
  void fill(const T& value) { std::fill_n(data_, size_, value); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  usize size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  T& operator[](usize index) {
    assert(index < size_);
    return data_[index];
  }
  const T& operator[](usize index) const {
    assert(index < size_);
    return data_[index];
  }

 private:
  T* data_ = nullptr;
  usize size_ = 0;
};

}  // namespace vzr
