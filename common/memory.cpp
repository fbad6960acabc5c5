#include "common/memory.h"

#include <cstdlib>

// Present only in a process that runs under AddressSanitizer.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((weak)) void __asan_poison_memory_region(const volatile void* address, std::size_t size);

namespace vzr {
namespace {

constexpr usize size_limit = (usize{1} << 31) - heap_alignment;

// Below an aligned block stands the address of the heap block that holds it.
constexpr usize link_size = sizeof(void*);
constexpr usize overhead = link_size + heap_alignment;

}  // namespace

void* allocate_array(usize count, usize element_size) {
  usize size = 0;
  if (__builtin_mul_overflow(count, element_size, &size) || size >= size_limit) return nullptr;
  u8* const heap = static_cast<u8*>(std::malloc(size + overhead));
  if (!heap) return nullptr;

  const usize padding = -(reinterpret_cast<std::uintptr_t>(heap) + link_size) % heap_alignment;
  u8* const block = heap + padding + link_size;
  store_unaligned<void*>(block - link_size, heap);
  if (__asan_poison_memory_region) {
    // The slack must not hide a small overrun.
    __asan_poison_memory_region(heap, padding);
    __asan_poison_memory_region(block + size, heap_alignment - padding);
  }
  return block;
}

}  // namespace vzr

using namespace vzr;

void* kcmn_malloc_align32(u32 size) { return allocate_array(size, 1); }

void kcmn_mfree_align32(void* block) {
  if (block) std::free(load_unaligned<void*>(static_cast<u8*>(block) - link_size));
}

void* kcmn_malloc_fast_align32(u32 size) { return kcmn_malloc_align32(size); }
void kcmn_mfree_fast_align32(void* block) { kcmn_mfree_align32(block); }

void kcmn_blk_mcpy(u8* dst, const u8* src, i32 dst_stride, i32 src_stride, i32 width, i32 rows) {
  if (width < 1) return;
  for (isize y = 0; y < rows; ++y) std::memcpy(dst + y * dst_stride, src + y * src_stride, width);
}
