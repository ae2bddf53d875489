#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <orvane/kernel/basic/large_array.hpp>

namespace {

using orvane::internal::LargeArray;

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

}  // namespace
