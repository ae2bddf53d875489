#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
#define ORVANE_LARGE_ARRAY_CAN_MAP 1
// Whether new large arrays get mappings: not under AddressSanitizer, which catches
// overflows only on its heap.
#if !defined(__SANITIZE_ADDRESS__)
#define ORVANE_LARGE_ARRAY_MAPS 1
#endif
#endif

// Mappings of their own for the big arrays of a mesh (LargeArray, LargeArrayAllocator):
// aligned on 2 MiB and offered to the kernel as transparent huge pages, so that touching
// a fresh array costs one page fault per 2 MiB instead of one per 4 KiB and random
// accesses over hundreds of megabytes miss the TLB far less; and handed back to the
// kernel when freed. (From the heap, 2 MiB-aligned blocks leave holes that the next
// mesh's blocks, with their alignment slack, do not fit: a process building and
// freeing large meshes one after the other grew by most of a mesh each time.)
namespace orvane::internal::huge {

inline constexpr std::size_t PAGE = std::size_t{2} << 20;

inline std::size_t rounded(std::size_t bytes) {
    return (bytes + PAGE - 1) / PAGE * PAGE;
}

#if defined(ORVANE_LARGE_ARRAY_CAN_MAP)
// An address range of `bytes` (a multiple of 2 MiB) starting on a 2 MiB boundary,
// reserved without access; trimmed of the slack used to align it.
inline char* reserve_aligned(std::size_t bytes) {
    const std::size_t span = bytes + PAGE;
    void* raw = mmap(nullptr, span, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc{};
    char* start = static_cast<char*>(raw);
    char* aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(start) + PAGE - 1) & ~(PAGE - 1));
    if (aligned > start)
        munmap(start, static_cast<std::size_t>(aligned - start));
    char* tail = aligned + bytes;
    const std::size_t tail_bytes = static_cast<std::size_t>(start + span - tail);
    if (tail_bytes > 0)
        munmap(tail, tail_bytes);
    return aligned;
}

// A zeroed, writable mapping of `bytes` (a multiple of 2 MiB).
inline void* map(std::size_t bytes) {
    char* aligned = reserve_aligned(bytes);
    if (mmap(aligned, bytes, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        munmap(aligned, bytes);
        throw std::bad_alloc{};
    }
#if defined(MADV_HUGEPAGE)
    // Advisory: if refused, nothing changes but the speed.
    madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
    return aligned;
}

// Moves a mapping to a fresh aligned range of the new size (page tables only; a huge
// page stays a huge page since both ends are 2 MiB-aligned).
inline void* remap(void* old, std::size_t old_bytes, std::size_t new_bytes) {
    if (new_bytes == old_bytes)
        return old;
    if (new_bytes < old_bytes) {
        munmap(static_cast<char*>(old) + new_bytes, old_bytes - new_bytes);
        return old;
    }
    char* target = reserve_aligned(new_bytes);
    void* moved =
        mremap(old, old_bytes, new_bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        munmap(target, new_bytes);
        throw std::bad_alloc{};
    }
    return moved;
}

inline void unmap(void* data, std::size_t bytes) {
    munmap(data, bytes);
}
#endif

}  // namespace orvane::internal::huge
