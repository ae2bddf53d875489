#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace orvane {

// Index of a vertex, edge, polygon or input element.
using index_t = std::uint32_t;
// Index of a vertex or edge within one polygon (0 to 2 for triangles).
using local_index_t = std::uint8_t;

// The all-ones value: "no index".
inline constexpr index_t NO_ID = std::numeric_limits<index_t>::max();
inline constexpr local_index_t NO_LID = std::numeric_limits<local_index_t>::max();

// Absolute tolerance of inexact comparisons, snapping and internal distances.
inline constexpr double GLOBAL_EPSILON = 1e-6;

namespace internal {
// Whether [first, first + n) starts inside [data, data + size): a builder copying
// values out of its own table must take them out before the table grows.
template <typename T>
bool starts_within(const T* first, std::size_t n, const T* data, std::size_t size) {
    const std::less<const T*> less;
    return n > 0 && size > 0 && !less(first, data) && less(first, data + size);
}

// Starts loading the cache line holding `address` (a hint: any address is allowed).
// GCC 12 silently drops __builtin_prefetch when the address takes a long computation,
// such as a hashed slot; it has to keep an asm statement.
inline void prefetch_line(const void* address) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
}  // namespace internal

}  // namespace orvane
