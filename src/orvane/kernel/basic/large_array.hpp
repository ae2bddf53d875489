#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include <orvane/kernel/basic/common.hpp>
#include <orvane/kernel/basic/huge_mapping.hpp>

namespace orvane::internal {

// A growable array of trivially copyable values for the big per-element tables of a
// mesh (polygon records, points, incident pointers, edge vertex pairs, attribute
// values). It offers the part of std::vector these tables use.
//
// Why not std::vector: growing a table of hundreds of megabytes allocates a second
// one, copies everything and touches every fresh page; on a large mesh that one
// growth costs as much as hundreds of thousands of mesh operations. Here, arrays of
// several megabytes live in their own 2 MiB-aligned mapping offered as transparent
// huge pages, and grow by moving that mapping (mremap): the kernel moves the page
// tables, nothing is copied and no page already written is touched again. Smaller
// arrays, and platforms without mremap, use the heap.
template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>,
                  "LargeArray holds trivially copyable values only");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    LargeArray() = default;
    explicit LargeArray(std::size_t n, const T& value = T{}) { resize(n, value); }
    LargeArray(const LargeArray& other) { copy_from(other); }
    LargeArray& operator=(const LargeArray& other) {
        if (this != &other) {
            size_ = 0;
            copy_from(other);
        }
        return *this;
    }
    LargeArray(LargeArray&& other) noexcept { swap(other); }
    LargeArray& operator=(LargeArray&& other) noexcept {
        if (this != &other) {
            LargeArray gone;
            gone.swap(other);
            swap(gone);
        }
        return *this;
    }
    ~LargeArray() { release(data_, capacity_, mapped_); }

    void swap(LargeArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(mapped_, other.mapped_);
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }

    void reserve(std::size_t n) {
        if (n > capacity_)
            reallocate(n);
    }
    void push_back(const T& value) {
        if (size_ == capacity_) {
            // The value may live in this array: copy it before the array moves.
            const T copy = value;
            grow(size_ + 1);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = value;
        load_ahead();
    }
    void resize(std::size_t n) { resize(n, T{}); }
    void resize(std::size_t n, const T& value) {
        if (n > capacity_) {
            const T copy = value;
            grow(n);
            std::fill(data_ + size_, data_ + n, copy);
        } else if (n > size_) {
            std::fill(data_ + size_, data_ + n, value);
        }
        size_ = n;
        load_ahead();
    }
    void assign(std::size_t n, const T& value) {
        size_ = 0;
        resize(n, value);
    }
    void clear() { size_ = 0; }
    // Appends [first, last) (from another container: not from this array).
    template <typename Iterator>
    void append(Iterator first, Iterator last) {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        if (size_ + n > capacity_)
            grow(size_ + n);
        std::copy(first, last, data_ + size_);
        size_ += n;
        load_ahead();
    }
    void shrink_to_fit() {
        if (capacity_ > size_)
            reallocate(size_);
    }

private:
    // A mesh appends a few elements per operation between other work, so the next
    // write past the end would wait for its line: start loading the lines ahead. A
    // prefetch past the capacity is harmless.
    void load_ahead() const {
        if (data_ == nullptr)
            return;
        const auto end = reinterpret_cast<std::uintptr_t>(data_ + size_);
        prefetch_line(reinterpret_cast<const void*>(end + 64));
        prefetch_line(reinterpret_cast<const void*>(end + 128));
    }

    // From this size on, an array has its own mapping.
    static constexpr std::size_t MAPPED = 2 * huge::PAGE;

    static std::size_t bytes_for(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) / 2)
            throw std::bad_array_new_length{};
        return n * sizeof(T);
    }
    // Whether a new buffer of `bytes` gets a mapping of its own. Under AddressSanitizer
    // every buffer stays on the heap, where overflows are caught. A buffer remembers
    // how it was obtained, so code built with and without the sanitizer (a program and
    // our installed library) can grow and free each other's arrays.
    static bool maps(std::size_t bytes) {
#if defined(ORVANE_LARGE_ARRAY_MAPS)
        return bytes >= MAPPED;
#else
        (void)bytes;
        return false;
#endif
    }
    static std::size_t rounded(std::size_t bytes) {
        return huge::rounded(bytes);
    }

    void grow(std::size_t needed) {
        reallocate(std::max(needed, capacity_ + capacity_ / 2 + 16));
    }

    void reallocate(std::size_t capacity) {
        const std::size_t new_bytes = bytes_for(capacity);
#if defined(ORVANE_LARGE_ARRAY_CAN_MAP)
        if (mapped_ && maps(new_bytes)) {
            data_ = static_cast<T*>(
                huge::remap(data_, rounded(bytes_for(capacity_)), rounded(new_bytes)));
            capacity_ = capacity;
            size_ = std::min(size_, capacity);
            return;
        }
#endif
        const bool mapped = maps(new_bytes);
        T* moved = allocate(new_bytes, mapped);
        if (size_ > 0)
            std::memcpy(static_cast<void*>(moved), data_,
                        std::min(size_, capacity) * sizeof(T));
        release(data_, capacity_, mapped_);
        data_ = moved;
        mapped_ = mapped && moved != nullptr;
        capacity_ = capacity;
        size_ = std::min(size_, capacity);
    }

    void copy_from(const LargeArray& other) {
        reserve(other.size_);
        if (other.size_ > 0)
            std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
        size_ = other.size_;
    }

    static T* allocate(std::size_t bytes, bool mapped) {
        if (bytes == 0)
            return nullptr;
#if defined(ORVANE_LARGE_ARRAY_CAN_MAP)
        if (mapped)
            return static_cast<T*>(huge::map(rounded(bytes)));
#else
        (void)mapped;
#endif
        return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
    }
    static void release(T* data, std::size_t capacity, bool mapped) {
        if (data == nullptr)
            return;
#if defined(ORVANE_LARGE_ARRAY_CAN_MAP)
        if (mapped) {
            huge::unmap(data, rounded(capacity * sizeof(T)));
            return;
        }
#else
        (void)capacity;
        (void)mapped;
#endif
        ::operator delete (data, std::align_val_t{alignof(T)});
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Whether data_ is a mapping of its own (else heap memory, or null).
    bool mapped_ = false;
};

}  // namespace orvane::internal
