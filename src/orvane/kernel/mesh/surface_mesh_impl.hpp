#pragma once

// Storage records of SurfaceMesh and SurfaceEdges, shared by the mesh and its builder.
// Not part of the public interface.

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <vector>

#include <cstdint>
#include <optional>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <orvane/kernel/basic/attribute_manager.hpp>
#include <orvane/kernel/basic/common.hpp>
#include <orvane/kernel/basic/large_array.hpp>
#include <orvane/kernel/mesh/surface_edges.hpp>
#include <orvane/kernel/mesh/surface_mesh.hpp>

namespace orvane {

namespace internal {

using EdgePairs = LargeArray<std::array<index_t, 2>>;

// Map from a sorted vertex pair to its edge index. The slots hold the pair itself, so
// a lookup of an existing edge costs one cache miss (the slot) instead of three (control
// byte, index slot, pair array). Open addressing with linear probing: entries are only
// ever added, a deletion renumbers the edges and rebuilds the whole map, so no
// tombstones are needed. The load stays at or below 3/4, which keeps the probes of
// absent pairs (every new edge) to a line or two.
class EdgeMap {
public:
    struct Slot {
        index_t v0;  // NO_ID: empty (a sorted pair never starts with NO_ID)
        index_t v1;
        index_t edge;
    };

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return slots_.size(); }

    // Empties the map and sizes it for nb entries (shrinking it too).
    void reset(std::size_t nb) {
        const std::size_t capacity = capacity_for(nb);
        if (capacity == slots_.size()) {
            std::fill(slots_.begin(), slots_.end(), empty_slot());
        } else {
            slots_.assign(capacity, empty_slot());
            slots_.shrink_to_fit();
            set_capacity(capacity);
        }
        size_ = 0;
    }
    void reserve(std::size_t nb) {
        if (nb * 4 > slots_.size() * 3)
            rehash(capacity_for(nb));
    }

    const Slot* find(index_t v0, index_t v1) const {
        if (slots_.empty())
            return nullptr;
        for (std::size_t i = bucket(v0, v1);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.v0 == v0 && slot.v1 == v1)
                return &slot;
            if (slot.v0 == NO_ID)
                return nullptr;
        }
    }
    // A probe often runs into the next cache line: fetch the line of the slot four on
    // too (wrapping like the probe). Six on would skip that line when the first slot
    // starts near the end of its own.
    void prefetch(index_t v0, index_t v1) const {
        if (slots_.empty())
            return;
        const std::size_t i = bucket(v0, v1);
        internal::prefetch_line(&slots_[i]);
        internal::prefetch_line(&slots_[(i + 4) & mask_]);
    }
    // The edge of the pair; when absent, stores make() as its edge.
    template <typename Make>
    index_t find_or_insert(index_t v0, index_t v1, const Make& make) {
        reserve(size_ + 1);
        for (std::size_t i = bucket(v0, v1);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.v0 == v0 && slot.v1 == v1)
                return slot.edge;
            if (slot.v0 == NO_ID) {
                slot = Slot{v0, v1, make()};
                ++size_;
                return slot.edge;
            }
        }
    }
    // For a pair known to be absent, with room reserved.
    void insert_new(index_t v0, index_t v1, index_t edge) {
        std::size_t i = bucket(v0, v1);
        while (slots_[i].v0 != NO_ID)
            i = (i + 1) & mask_;
        slots_[i] = Slot{v0, v1, edge};
        ++size_;
    }

private:
    static constexpr Slot empty_slot() { return Slot{NO_ID, NO_ID, NO_ID}; }
    static std::size_t capacity_for(std::size_t nb) {
        std::size_t capacity = 16;
        while (nb * 4 > capacity * 3)
            capacity *= 2;
        return capacity;
    }
    // Multiplicative mix of the whole pair; the top bits pick the bucket.
    std::size_t bucket(index_t v0, index_t v1) const {
        std::uint64_t x = (std::uint64_t{v0} << 32) | v1;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 29;
        x *= 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(x >> shift_);
    }
    void set_capacity(std::size_t capacity) {
        mask_ = capacity - 1;
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
    }
    // Grows in place: the table is extended, so only the added part is fresh memory
    // (a whole new table was most of the pause on a large mesh) and the old table is
    // not held beside a new one. The entries move, in slot order, to the end of the
    // grown table and are reinserted from there in that order; none lands on one still
    // waiting. Growing f-fold, old bucket b becomes one of f b to f b + f - 1 (the
    // bucket is the top bits of the hash), so an entry from old slot s lands at or
    // before f s + f - 1 (a probe run of the new table holds entries from f times fewer
    // old slots), and the entries after it in the old table keep s far enough from the
    // old end for that to stay below its waiting place. Entries that wrapped past the
    // old end (only in the run at slot 0) would break the order: they go last.
    void rehash(std::size_t capacity) {
        const std::size_t old_capacity = slots_.size();
        assert(capacity > old_capacity);
        // Everything that may throw comes before the first entry moves.
        slots_.reserve(capacity);
        const auto wrapped_at = [&](std::size_t i) {
            return bucket(slots_[i].v0, slots_[i].v1) > i;
        };
        std::size_t nb_wrapped = 0;
        for (std::size_t i = 0; i < old_capacity && slots_[i].v0 != NO_ID; ++i)
            nb_wrapped += wrapped_at(i) ? 1 : 0;
        absl::InlinedVector<Slot, 16> wrapped;
        wrapped.reserve(nb_wrapped);
        for (std::size_t i = 0; i < old_capacity && slots_[i].v0 != NO_ID; ++i) {
            if (wrapped_at(i)) {
                wrapped.push_back(slots_[i]);
                slots_[i] = empty_slot();
            }
        }
        slots_.resize(capacity, empty_slot());
        std::size_t staged = capacity;
        for (std::size_t i = old_capacity; i-- > 0;) {
            if (slots_[i].v0 != NO_ID) {
                slots_[--staged] = slots_[i];
                slots_[i] = empty_slot();
            }
        }
        set_capacity(capacity);
        size_ = 0;
        for (std::size_t j = staged; j < capacity; ++j) {
            const Slot slot = slots_[j];
            slots_[j] = empty_slot();
            // The probe then ends at j at the latest, without wrapping.
            assert(bucket(slot.v0, slot.v1) <= j);
            insert_new(slot.v0, slot.v1, slot.edge);
        }
        for (const Slot& slot : wrapped)
            insert_new(slot.v0, slot.v1, slot.edge);
    }

    LargeArray<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

}  // namespace internal

template <index_t dimension>
struct SurfaceEdges<dimension>::Impl {
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Sorted vertex pair of each edge.
    internal::EdgePairs vertices;
    // Rebuilt from `vertices` on first use after a renumbering (see mark_map_stale).
    mutable internal::EdgeMap edge_of_vertices;
    mutable std::atomic<bool> map_stale{false};
    mutable std::mutex map_mutex;
    mutable AttributeManager edge_attributes;

    static std::array<index_t, 2> sorted(const std::array<index_t, 2>& v) {
        return v[0] < v[1] ? v : std::array<index_t, 2>{{v[1], v[0]}};
    }
    // A compaction renumbers every edge after the first deleted one, so the map is
    // rebuilt; the deletions of one clean (edges, then vertices) would rebuild it
    // twice, so they only mark it and the first lookup rebuilds it, once. Lookups
    // are const and may run concurrently: the rebuild is serialised.
    void mark_map_stale() { map_stale.store(true, std::memory_order_release); }
    void ensure_map() const {
        if (!map_stale.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(map_mutex);
        if (!map_stale.load(std::memory_order_relaxed))
            return;
        fill_map();
        map_stale.store(false, std::memory_order_release);
    }
    std::optional<index_t> find(const std::array<index_t, 2>& v) const {
        ensure_map();
        const auto key = sorted(v);
        const auto* slot = edge_of_vertices.find(key[0], key[1]);
        if (slot == nullptr)
            return std::nullopt;
        return slot->edge;
    }
    void prefetch(const std::array<index_t, 2>& v) const {
        ensure_map();
        const auto key = sorted(v);
        edge_of_vertices.prefetch(key[0], key[1]);
    }
    // Returns the edge index; appends the edge when new (attributes are resized by the
    // caller, in bulk). One probe of the map.
    index_t find_or_create(const std::array<index_t, 2>& v) {
        ensure_map();
        const auto key = sorted(v);
        return edge_of_vertices.find_or_insert(key[0], key[1], [&] {
            const auto edge = static_cast<index_t>(vertices.size());
            vertices.push_back(key);
            return edge;
        });
    }
    void rebuild_map() {
        fill_map();
        map_stale.store(false, std::memory_order_release);
    }
    void fill_map() const {
        edge_of_vertices.reset(vertices.size());
        // Inserts land at random places of the map: prefetch a few edges ahead.
        constexpr index_t ahead = 16;
        const auto nb = static_cast<index_t>(vertices.size());
        for (index_t e = 0; e < nb; ++e) {
            if (e + ahead < nb)
                edge_of_vertices.prefetch(vertices[e + ahead][0], vertices[e + ahead][1]);
            edge_of_vertices.insert_new(vertices[e][0], vertices[e][1], e);
        }
    }
    void copy_from(const Impl& other) {
        vertices = other.vertices;
        rebuild_map();
        edge_attributes.copy(other.edge_attributes);
    }
};

template <index_t dimension>
struct SurfaceMesh<dimension>::Impl {
    internal::LargeArray<Point<dimension>> points;
    // Per vertex: a polygon vertex at it, or {NO_ID, NO_LID} when isolated.
    internal::LargeArray<PolygonVertex> incident;
    internal::LargeArray<internal::PolygonRecord> polygons;
    // Vertices where separate fans meet: one polygon of each fan, as the modifier that
    // deactivates triangles records them (a walk from `incident` sees one fan).
    absl::flat_hash_map<index_t, absl::InlinedVector<index_t, 2>> pinched;
    mutable AttributeManager polygon_attributes;
    mutable std::unique_ptr<SurfaceEdges<dimension>> edges;

    index_t nb_polygons() const { return static_cast<index_t>(polygons.size()); }
};

}  // namespace orvane
