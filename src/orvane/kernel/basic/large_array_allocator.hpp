#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <orvane/kernel/basic/huge_mapping.hpp>

namespace orvane::internal {

// Allocator for big flat arrays (box trees, mesh records, edge maps, attribute values).
// Arrays of several megabytes get a mapping of their own (see huge_mapping.hpp), which
// goes back to the kernel when freed; smaller arrays use the ordinary heap. Under
// AddressSanitizer, and where mappings are not available, large arrays come from the
// heap too (aligned on 2 MiB and offered as huge pages), so that overflows are caught;
// a program and a library must then agree on the sanitizer to free each other's
// arrays.
template <typename T>
class LargeArrayAllocator {
public:
    using value_type = T;

    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length{};
        }
        const std::size_t bytes = n * sizeof(T);
        if (!is_large(bytes)) {
            if constexpr (over_aligned) {
                return static_cast<T*>(
                    ::operator new (bytes, std::align_val_t{alignof(T)}));
            } else {
                return static_cast<T*>(::operator new(bytes));
            }
        }
#if defined(ORVANE_LARGE_ARRAY_MAPS)
        return static_cast<T*>(huge::map(huge::rounded(bytes)));
#else
        void* p = std::aligned_alloc(huge::PAGE, huge::rounded(bytes));
        if (p == nullptr) {
            throw std::bad_alloc{};
        }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(p, huge::rounded(bytes), MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
#endif
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (is_large(n * sizeof(T))) {
#if defined(ORVANE_LARGE_ARRAY_MAPS)
            huge::unmap(p, huge::rounded(n * sizeof(T)));
#else
            std::free(p);
#endif
        } else if constexpr (over_aligned) {
            ::operator delete (p, std::align_val_t{alignof(T)});
        } else {
            ::operator delete(p);
        }
    }

    template <typename U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeArrayAllocator<U>&) const noexcept {
        return false;
    }

private:
    static constexpr bool over_aligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    static bool is_large(std::size_t bytes) {
        return bytes >= 2 * huge::PAGE;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace orvane::internal
