#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <absl/container/inlined_vector.h>
#include <gtest/gtest.h>

#include <orvane/kernel/basic/large_array.hpp>
#include <orvane/kernel/basic/large_array_allocator.hpp>
#include <orvane/kernel/basic/segmented_vector.hpp>

namespace {

using orvane::internal::LargeArray;
using orvane::internal::LargeVector;
using orvane::internal::SegmentedVector;

struct alignas(32) Record {
    std::array<std::uint32_t, 3> a;
    std::array<std::uint32_t, 3> b;
};

// Random pushes, resizes, shrinks, copies and moves, across the size from which an
// array has its own mapping (4 MiB) in both directions, checked against std::vector.
TEST(LargeArray, FollowsVectorAcrossTheMappedSize) {
    std::mt19937 rng(7);
    LargeArray<std::uint64_t> array;
    std::vector<std::uint64_t> expected;
    const auto check = [&](const LargeArray<std::uint64_t>& values) {
        ASSERT_EQ(values.size(), expected.size());
        ASSERT_GE(values.capacity(), values.size());
        for (std::size_t i = 0; i < expected.size(); i += 997)
            ASSERT_EQ(values[i], expected[i]) << i;
        if (!expected.empty()) {
            ASSERT_EQ(values.back(), expected.back());
        }
    };
    for (int step = 0; step < 60; ++step) {
        switch (rng() % 6) {
            case 0:
            case 1: {
                const std::size_t n = rng() % 300000;
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint64_t value = rng();
                    array.push_back(value);
                    expected.push_back(value);
                }
                break;
            }
            case 2: {
                const std::size_t n = rng() % 1500000;
                const std::uint64_t value = rng();
                array.resize(n, value);
                expected.resize(n, value);
                break;
            }
            case 3:
                array.shrink_to_fit();
                ASSERT_EQ(array.capacity(), array.size());
                break;
            case 4: {
                LargeArray<std::uint64_t> copy = array;
                check(copy);
                array = std::move(copy);
                break;
            }
            default: {
                const std::vector<std::uint64_t> more(rng() % 200000, rng());
                array.append(more.begin(), more.end());
                expected.insert(expected.end(), more.begin(), more.end());
                break;
            }
        }
        check(array);
    }
}

TEST(LargeArray, KeepsAlignmentAndOwnElementsWhileGrowing) {
    LargeArray<Record> records;
    for (std::uint32_t i = 0; i < 400000; ++i) {
        // Pushing an element of the array itself, just when it grows, must copy it
        // before the storage moves.
        if (records.size() == records.capacity() && !records.empty())
            records.push_back(records[0]);
        else
            records.push_back(Record{{{i, i, i}}, {{i + 1, i + 1, i + 1}}});
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(records.data()) % alignof(Record), 0U);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        ASSERT_EQ(r.a[0], r.a[2]);
        ASSERT_EQ(r.b[0], r.a[0] + 1);
    }
    records.resize(0);
    records.shrink_to_fit();
    EXPECT_EQ(records.capacity(), 0U);
    EXPECT_TRUE(records.empty());
}

// Values with heap parts, in blocks of 16: random growths, shrinks, reserves, writes,
// copies and moves, checked against std::vector. Growing must never move a value past
// the first block (that is what spares the copies).
TEST(SegmentedVector, FollowsVectorAndNeverMovesValuesPastTheFirstBlock) {
    using Value = absl::InlinedVector<int, 2>;
    using Values = SegmentedVector<Value, 4>;
    std::mt19937 rng(11);
    Values values;
    std::vector<Value> expected;
    const auto random_value = [&rng] {
        return Value(rng() % 5, static_cast<int>(rng() % 1000));
    };
    for (int step = 0; step < 400; ++step) {
        const std::size_t n = expected.size();
        switch (rng() % 6) {
            case 0:
            case 1: {
                const std::size_t bigger = n + rng() % 70;
                const Value value = random_value();
                const Value* last = n > Values::BLOCK ? &values[n - 1] : nullptr;
                values.resize(bigger, value);
                expected.resize(bigger, value);
                if (last != nullptr) {
                    ASSERT_EQ(last, &values[n - 1]);
                }
                break;
            }
            case 2: {
                const std::size_t smaller = n == 0 ? 0 : rng() % n;
                values.resize(smaller, random_value());
                expected.resize(smaller);
                break;
            }
            case 3:
                values.reserve(n + rng() % 100);
                ASSERT_GE(values.capacity(), values.size());
                break;
            case 4: {
                for (int k = 0; k < 10 && n > 0; ++k) {
                    const std::size_t i = rng() % n;
                    values[i] = random_value();
                    expected[i] = values[i];
                }
                break;
            }
            default: {
                Values copy = values;
                Values moved = std::move(copy);
                values = Values(3, random_value());
                values = moved;
                break;
            }
        }
        ASSERT_EQ(values.size(), expected.size()) << "step " << step;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(values[i], expected[i]) << "step " << step << " value " << i;
    }
}

// Building and freeing large tables one round after the other, as a program making
// mesh after mesh does, must not leave the freed memory with the heap: 2 MiB-aligned
// blocks taken from it left holes that the next round's blocks did not fit, and the
// heap held several times the peak of a round.
TEST(LargeArrayAllocator, FreedTablesGoBackToTheSystem) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "reads glibc's heap statistics; sanitizers use their own heap";
#else
    const auto heap_bytes = [] { return mallinfo2().arena; };
    const auto round = [] {
        // Tables grown by doubling, block storage, and small objects allocated
        // between them.
        std::vector<LargeVector<int>> tables(4);
        SegmentedVector<std::array<char, 32>> blocks;
        std::vector<std::unique_ptr<std::vector<int>>> small;
        for (int i = 0; i < (1 << 21); ++i) {
            for (auto& table : tables)
                table.push_back(i);
            if (i % 4096 == 0) {
                blocks.resize(blocks.size() + 4096, {});
                small.push_back(std::make_unique<std::vector<int>>(10 + i % 7));
            }
        }
        for (const auto& table : tables)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % (2 << 20), 0u);
    };
    round();
    const std::size_t after_first = heap_bytes();
    for (int r = 0; r < 3; ++r)
        round();
    EXPECT_LE(heap_bytes(), after_first + (std::size_t{8} << 20));
    EXPECT_LE(heap_bytes(), std::size_t{32} << 20);
#endif
}

}  // namespace
