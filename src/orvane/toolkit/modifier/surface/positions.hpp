#pragma once

// Searches of the short lists that operations on a mesh keep (the neighbours of a vertex,
// the triangles of a fan, their edges): a linear scan for the usual few entries, a hash
// table beyond, so that a vertex of high valence (the hub of a fan of thousands of
// triangles) does not make an operation cost the square of its valence.

#include <cstddef>
#include <limits>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

namespace orvane::detail {

// The longest list searched by a linear scan, unless a caller says otherwise.
constexpr std::size_t LINEAR_SCAN_LIMIT = 32;

// Finds values in a list that does not change while this object lives: by a linear scan
// up to `limit` entries, through a hash table beyond.
template <typename T>
class Positions {
public:
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

    Positions(absl::Span<const T> list, std::size_t limit)
        : list_(list), hashed_(list.size() > limit) {
        if (hashed_) {
            for (std::size_t p = 0; p < list.size(); ++p)
                map_[list[p]].push_back(p);
        }
    }
    // The first position p holding `value` for which accept(p), or NONE.
    template <typename Accept>
    std::size_t first(const T& value, const Accept& accept) const {
        if (!hashed_) {
            for (std::size_t p = 0; p < list_.size(); ++p) {
                if (list_[p] == value && accept(p))
                    return p;
            }
            return NONE;
        }
        const auto found = map_.find(value);
        if (found == map_.end())
            return NONE;
        for (const std::size_t p : found->second) {
            if (accept(p))
                return p;
        }
        return NONE;
    }
    std::size_t first(const T& value) const {
        return first(value, [](std::size_t) { return true; });
    }
    bool contains(const T& value) const { return first(value) != NONE; }

private:
    absl::Span<const T> list_;
    bool hashed_;
    absl::flat_hash_map<T, absl::InlinedVector<std::size_t, 1>> map_;
};

}  // namespace orvane::detail
