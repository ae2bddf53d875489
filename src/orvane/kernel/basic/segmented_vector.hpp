#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <orvane/kernel/basic/large_array_allocator.hpp>

namespace orvane::internal {

// The smallest power of two of values that fills 4 MiB: a full block is then large
// enough for LargeArrayAllocator to offer it as huge pages.
template <typename T>
constexpr unsigned default_block_shift() {
    unsigned shift = 0;
    while ((std::size_t{1} << shift) * sizeof(T) < (std::size_t{4} << 20))
        ++shift;
    return shift;
}

// A growable array for values that are not plain bytes (the inlined vectors of the
// macro-information store, strings), in blocks of a fixed number of values, so that
// growing never moves a value. A std::vector copies every value at each doubling: for
// the edges of a large mesh that is hundreds of megabytes, a pause as long as hundreds
// of thousands of mesh operations at the first edit after a build, and three times the
// memory at the peak. The first block grows like a vector, so small arrays stay small.
//
// References to values stay valid while the array grows, as long as the first block
// is full or the growth stays within its capacity; like std::vector, callers should
// not rely on it.
template <typename T, unsigned BlockShift = default_block_shift<T>()>
class SegmentedVector {
public:
    using value_type = T;
    static constexpr std::size_t BLOCK = std::size_t{1} << BlockShift;

    SegmentedVector() = default;
    SegmentedVector(std::size_t n, const T& value) { resize(n, value); }
    SegmentedVector(const SegmentedVector& other) : size_(other.size_) {
        const std::size_t used = (size_ + BLOCK - 1) >> BlockShift;
        blocks_.reserve(used);
        for (std::size_t b = 0; b < used; ++b) {
            blocks_.emplace_back();
            blocks_.back().reserve(b == 0 ? other.blocks_[b].size() : BLOCK);
            blocks_.back() = other.blocks_[b];
        }
    }
    SegmentedVector& operator=(const SegmentedVector& other) {
        if (this != &other) {
            SegmentedVector copy(other);
            swap(copy);
        }
        return *this;
    }
    SegmentedVector(SegmentedVector&& other) noexcept { swap(other); }
    SegmentedVector& operator=(SegmentedVector&& other) noexcept {
        if (this != &other) {
            SegmentedVector gone;
            gone.swap(other);
            swap(gone);
        }
        return *this;
    }
    ~SegmentedVector() = default;

    void swap(SegmentedVector& other) noexcept {
        blocks_.swap(other.blocks_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const {
        std::size_t total = 0;
        for (const auto& block : blocks_)
            total += block.capacity();
        return total;
    }

    T& operator[](std::size_t i) { return blocks_[i >> BlockShift][i & (BLOCK - 1)]; }
    const T& operator[](std::size_t i) const {
        return blocks_[i >> BlockShift][i & (BLOCK - 1)];
    }

    void reserve(std::size_t n) {
        if (n <= BLOCK) {
            block(0).reserve(n);
            return;
        }
        for (std::size_t b = 0; b < (n + BLOCK - 1) >> BlockShift; ++b)
            block(b).reserve(BLOCK);
    }

    void resize(std::size_t n, const T& value) {
        if (n < size_) {
            // Later blocks first, so that every block before the last stays full.
            for (std::size_t b = blocks_.size(); b-- > 0;) {
                const std::size_t start = b << BlockShift;
                if (start >= size_)
                    continue;
                if (start < n) {
                    blocks_[b].resize(n - start);
                    break;
                }
                blocks_[b].clear();
            }
        }
        while (size_ < n) {
            const std::size_t b = size_ >> BlockShift;
            const std::size_t start = b << BlockShift;
            const std::size_t target = std::min(BLOCK, n - start);
            auto& filled = block(b);
            // The first block doubles up to a full block; the others are full at once.
            if (target > filled.capacity()) {
                filled.reserve(
                    b == 0 ? std::min(BLOCK, std::max(target, 2 * filled.capacity()))
                           : BLOCK);
            }
            filled.resize(target, value);
            size_ = start + target;
        }
        size_ = n;
    }

private:
    using Block = std::vector<T, LargeArrayAllocator<T>>;

    Block& block(std::size_t b) {
        if (b >= blocks_.size())
            blocks_.resize(b + 1);
        return blocks_[b];
    }

    std::vector<Block> blocks_;
    std::size_t size_{0};
};

}  // namespace orvane::internal
