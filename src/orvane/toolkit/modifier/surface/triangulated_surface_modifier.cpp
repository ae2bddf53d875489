#include <orvane/toolkit/modifier/surface/triangulated_surface_modifier.hpp>

#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <orvane/kernel/basic/velmora_exception.hpp>
#include <orvane/kernel/geometry/distance.hpp>
#include <orvane/kernel/geometry/predicates.hpp>
#include <orvane/toolkit/modifier/common/modifier_common_exception.hpp>
#include <orvane/toolkit/modifier/surface/positions.hpp>

namespace orvane {

namespace internal {
namespace {
std::atomic<bool> direct_rewiring_flag{true};
// The lists an operation searches are as long as the valences involved: a linear scan
// is fastest for the usual few entries, but at the hub of a fan of thousands of
// triangles it would make the operation quadratic. Longer lists are searched through a
// hash table instead.
std::atomic<std::size_t> linear_scan_limit_value{detail::LINEAR_SCAN_LIMIT};
}  // namespace
void set_direct_rewiring(bool enabled) {
    direct_rewiring_flag.store(enabled);
}
bool direct_rewiring() {
    return direct_rewiring_flag.load();
}
void set_linear_scan_limit(std::size_t limit) {
    linear_scan_limit_value.store(limit);
}
std::size_t linear_scan_limit() {
    return linear_scan_limit_value.load();
}
}  // namespace internal

namespace {

inline local_index_t next3(local_index_t i) {
    return i == 2 ? 0 : i + 1;
}
inline local_index_t prev3(local_index_t i) {
    return i == 0 ? 2 : i - 1;
}

template <typename... Args>
[[noreturn]] void fail(const char* operation, std::any payload, const Args&... message) {
    throw OrvaneCommonModifierCommonException(std::move(payload),
                                              "[TriangulatedSurfaceModifier::", operation,
                                              "] ", message...);
}

bool ccw(const Point<2>& a, const Point<2>& b, const Point<2>& c) {
    return orient2d(a, b, c) == SIDE::positive;
}

// Coordinates times 2^-600 (exact), where areas or differences of the originals
// overflow (sizes beyond about 1e154, or ends near -1e308 and 1e308).
Point<2> scaled_down(const Point<2>& p) {
    return p * 0x1p-600;
}

// Twice the unsigned area, for interpolation weights only.
double area2(const Point<2>& a, const Point<2>& b, const Point<2>& c) {
    return std::abs((b.value(0) - a.value(0)) * (c.value(1) - a.value(1)) -
                    (b.value(1) - a.value(1)) * (c.value(0) - a.value(0)));
}

// A triangle to create: its vertices and the triangle whose polygon attributes it
// copies (NO_ID: none).
struct Fresh {
    std::array<index_t, 3> vertices;
    index_t source;
};

// The edge b -> a of polygon q (vertices qv), if it has one.
std::optional<PolygonEdge> reversed_edge(index_t q, const std::array<index_t, 3>& qv,
                                         index_t a, index_t b) {
    for (local_index_t f = 0; f < 3; ++f) {
        if (qv[f] == b && qv[next3(f)] == a)
            return PolygonEdge{q, f};
    }
    return std::nullopt;
}

using OldTriangles = absl::InlinedVector<index_t, 16>;
using FreshTriangles = absl::InlinedVector<Fresh, 16>;

bool contains(absl::Span<const index_t> list, index_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A vertex pair in one word, so that matching edges is one compare.
using PairKey = std::uint64_t;
static_assert(sizeof(index_t) == 4, "two vertex indices make one key");
inline PairKey directed_key(index_t u, index_t v) {
    return (PairKey{u} << 32) | v;
}
inline PairKey undirected_key(index_t u, index_t v) {
    return u < v ? directed_key(u, v) : directed_key(v, u);
}
using PairKeys = absl::InlinedVector<PairKey, 48>;

using detail::Positions;

// The first fresh triangle using a vertex and the vertex's place in it; NO_ID when none
// does. Searched like Positions (`limit` counts corners).
class FirstUse {
public:
    FirstUse(absl::Span<const Fresh> fresh, std::size_t limit)
        : fresh_(fresh), hashed_(3 * fresh.size() > limit) {
        if (hashed_) {
            for (index_t j = 0; j < fresh.size(); ++j) {
                for (local_index_t l = 0; l < 3; ++l)
                    map_.try_emplace(fresh[j].vertices[l], j, l);
            }
        }
    }
    std::pair<index_t, local_index_t> operator()(index_t x) const {
        if (hashed_) {
            const auto found = map_.find(x);
            return found != map_.end() ? found->second
                                       : std::pair<index_t, local_index_t>{NO_ID, NO_LID};
        }
        for (index_t j = 0; j < fresh_.size(); ++j) {
            for (local_index_t l = 0; l < 3; ++l) {
                if (fresh_[j].vertices[l] == x)
                    return {j, l};
            }
        }
        return {NO_ID, NO_LID};
    }

private:
    absl::Span<const Fresh> fresh_;
    bool hashed_;
    absl::flat_hash_map<index_t, std::pair<index_t, local_index_t>> map_;
};

}  // namespace

struct TriangulatedSurfaceModifier<2>::Impl {
    Impl(const TriangulatedSurface<2>& surface_in,
         TriangulatedSurfaceBuilder<2>& builder_in)
        : surface(surface_in),
          builder(builder_in),
          inactive(builder_in.inactive_polygons().flags),
          nb_inactive(builder_in.inactive_polygons().count) {}

    const TriangulatedSurface<2>& surface;
    TriangulatedSurfaceBuilder<2>& builder;
    // inactive[t] != 0 for a deactivated triangle; triangles beyond the end are active
    // (the flags grow only when a triangle is deactivated). The mesh holds them, so a
    // modifier that takes over from another sees its inactive triangles.
    internal::LargeVector<std::uint8_t>& inactive;
    index_t& nb_inactive;
    // Vertex pairs of the edges that an operation left without triangle since the last
    // clean: clean_edges checks these (a later operation may have used one again)
    // instead of looking up every polygon edge of the mesh.
    std::vector<std::array<index_t, 2>> released_edges;
    // The vertex numbering those pairs speak of; once anyone has renumbered the
    // vertices they are dropped (the full scan then finds the unused edges).
    index_t released_numbering{surface.vertex_numbering_stamp()};
    void forget_released_edges() {
        released_edges.clear();
        released_numbering = surface.vertex_numbering_stamp();
    }
    // Edge indices of the polygon edges of the triangles the last replace() created,
    // where it probed the edge set (NO_ID where the edge was known to exist).
    absl::InlinedVector<std::array<index_t, 3>, 16> fresh_edges;
    // The undirected vertex pairs of the polygon edges of those triangles, in the same
    // order (three per triangle).
    PairKeys fresh_keys;
    // For many fresh triangles, fresh_edge_index's lookups: the first probed edge of
    // each pair, built at the first lookup after the triangles were created.
    mutable absl::flat_hash_map<PairKey, index_t> fresh_edge_map;
    mutable bool fresh_edge_map_ready{false};
    void forget_fresh_edge_map() {
        fresh_edge_map_ready = false;
        // A hub's map is large: do not hold it until the next one.
        if (!fresh_edge_map.empty())
            fresh_edge_map = {};
    }
    // Off only in tests, which compare the direct rewirings with replace().
    bool direct_rewiring{internal::direct_rewiring()};
    // Lists longer than this are searched through hash tables (Positions).
    std::size_t scan_limit{internal::linear_scan_limit()};
    // The fan of `vertex` through one of its triangles.
    PolygonsAroundVertex fan_through(index_t polygon, index_t vertex) const {
        return surface.polygons_around_vertex(
            PolygonVertex{polygon, surface.vertex_in_polygon(polygon, vertex).value()});
    }
    // Vertices where separate fans of active triangles meet (deactivating the middle of
    // a border vertex's fan makes one) are recorded in the mesh, one triangle of each
    // fan. A walk from the incident pointer sees a single fan; the records let an
    // emptied fan hand the vertex on to another instead of leaving it isolated while
    // in use, and let the checks see every fan.
    //
    // In a planar triangulation a vertex where several fans meet has them all open, so
    // it has more than two border edges; a scan of the adjacencies finds them.
    void find_pinched() {
        std::vector<std::pair<index_t, index_t>> border;  // (vertex, triangle)
        for (index_t t = 0; t < surface.nb_polygons(); ++t) {
            if (!is_active(t))
                continue;
            const auto& adjacents = surface.polygon_adjacents(t);
            if (adjacents[0] != NO_ID && adjacents[1] != NO_ID && adjacents[2] != NO_ID)
                continue;
            const auto& v = surface.polygon_vertices(t);
            for (local_index_t e = 0; e < 3; ++e) {
                if (adjacents[e] == NO_ID) {
                    border.push_back({v[e], t});
                    border.push_back({v[next3(e)], t});
                }
            }
        }
        std::sort(border.begin(), border.end());
        for (std::size_t i = 0; i < border.size();) {
            std::size_t end = i;
            absl::InlinedVector<index_t, 4> triangles;
            while (end < border.size() && border[end].first == border[i].first)
                triangles.push_back(border[end++].second);
            if (end - i > 2)
                builder.set_pinched_fan_polygons(border[i].first, triangles);
            i = end;
        }
    }

    bool is_active(index_t t) const {
        return t < surface.nb_polygons() && (t >= inactive.size() || inactive[t] == 0);
    }

    void check_triangle(index_t t, const char* operation) const {
        if (t >= surface.nb_polygons()) {
            fail(operation, {}, "Triangle ", t, " out of range (", surface.nb_polygons(),
                 " triangles)");
        }
        if (!is_active(t)) {
            fail(operation, {}, "Triangle ", t, " is inactive");
        }
    }
    void check_polygon_edge(const PolygonEdge& edge, const char* operation) const {
        check_triangle(edge.polygon_id, operation);
        if (edge.edge_id > 2) {
            fail(operation, {}, "Local edge ", static_cast<int>(edge.edge_id),
                 " out of range in polygon edge ", edge.string());
        }
    }
    void check_vertex(index_t v, const char* operation) const {
        if (v >= surface.nb_vertices()) {
            fail(operation, {}, "Vertex ", v, " out of range (", surface.nb_vertices(),
                 " vertices)");
        }
    }

    index_t edge_index(index_t a, index_t b) const {
        return surface.edges().edge_from_vertices({{a, b}}).value();
    }
    // edge_index, reading first the indices the last replace() got for the triangles
    // it created: new edges then need no second probe of the edge set.
    index_t fresh_edge_index(index_t a, index_t b) const {
        const PairKey key = undirected_key(a, b);
        const PairKey* keys = fresh_keys.data();
        const std::size_t nb = std::min(fresh_keys.size(), 3 * fresh_edges.size());
        if (nb > scan_limit) {
            if (!fresh_edge_map_ready) {
                fresh_edge_map.clear();
                for (std::size_t k = 0; k < nb; ++k) {
                    if (fresh_edges[k / 3][k % 3] != NO_ID)
                        fresh_edge_map.try_emplace(keys[k], fresh_edges[k / 3][k % 3]);
                }
                fresh_edge_map_ready = true;
            }
            const auto found = fresh_edge_map.find(key);
            return found != fresh_edge_map.end() ? found->second : edge_index(a, b);
        }
        for (std::size_t k = 0; k < nb; ++k) {
            if (keys[k] == key && fresh_edges[k / 3][k % 3] != NO_ID)
                return fresh_edges[k / 3][k % 3];
        }
        return edge_index(a, b);
    }

    // The kernel's polygon_adjacent_edge for a valid polygon edge, reading the usual
    // case (the reversed edge) from the polygon table: the operations ask it for every
    // edge they rewire.
    std::optional<PolygonEdge> across(const PolygonEdge& pe) const {
        const auto records = surface.polygon_records();
        const auto& record = records[pe.polygon_id];
        const index_t q = record.adjacents[pe.edge_id];
        if (q == NO_ID)
            return std::nullopt;
        if (q < records.size()) {
            if (const auto edge =
                    reversed_edge(q, records[q].vertices, record.vertices[pe.edge_id],
                                  record.vertices[next3(pe.edge_id)]))
                return edge;
        }
        return surface.polygon_adjacent_edge(pe);
    }

    // Starts loading the triangles across the edges of a (checked) triangle.
    static void prefetch_adjacents(absl::Span<const internal::PolygonRecord> records,
                                   index_t triangle) {
        for (const index_t adjacent : records[triangle].adjacents) {
            if (adjacent != NO_ID)
                internal::prefetch_line(&records[adjacent]);
        }
    }
    void prefetch_adjacents(index_t triangle) const {
        prefetch_adjacents(surface.polygon_records(), triangle);
    }

    // The first triangle of x's fan, in the order of polygons_around_vertex, that is not
    // in `old` (none when every one is); `incident` is x's incident triangle. When the
    // incident triangle starts the fan (the edge from x is on the border), that is a
    // walk over the old triangles only, as carving and deleting along a fan make it;
    // otherwise the whole fan is walked.
    PolygonVertex first_remaining(index_t x, const PolygonVertex& incident,
                                  const Positions<index_t>& old) const {
        if (!surface.polygon_adjacent(
                PolygonEdge{incident.polygon_id, incident.vertex_id})) {
            PolygonVertex current = incident;
            for (index_t steps = 0; steps <= surface.nb_polygons(); ++steps) {
                if (!old.contains(current.polygon_id))
                    return current;
                const auto next = surface.polygon_adjacent(
                    PolygonEdge{current.polygon_id, prev3(current.vertex_id)});
                if (!next)
                    return PolygonVertex{};
                const auto local = surface.vertex_in_polygon(*next, x);
                // Adjacencies that leave the fan are the kernel walk's to judge.
                if (!local || *next == incident.polygon_id)
                    break;
                current = PolygonVertex{*next, *local};
            }
        }
        for (const auto& pv : surface.polygons_around_vertex(x)) {
            if (!old.contains(pv.polygon_id))
                return pv;
        }
        return PolygonVertex{};
    }

    // Whether an active triangle has an edge between a and b. A pair without an edge has
    // no triangle: only the edges in the set cost a walk around a.
    bool has_active_edge(index_t a, index_t b) const {
        if (!surface.edges().edge_from_vertices({{a, b}}))
            return false;
        for (const auto& pv : surface.polygons_around_vertex_in_every_fan(a)) {
            const auto& v = surface.polygon_vertices(pv.polygon_id);
            if (v[next3(pv.vertex_id)] == b || v[prev3(pv.vertex_id)] == b)
                return true;
        }
        return false;
    }

    // An edge that no active triangle used keeps its values until clean(); when an
    // operation makes a new edge between the same vertices, it gets that edge's index
    // back, and must not get its values too: it starts from the defaults, as an edge
    // new to the edge set does. `edges` are the operation's new edges.
    void reset_reused_edges(absl::Span<const index_t> edges, index_t nb_edges_before) {
        absl::InlinedVector<index_t, 8> reused;
        for (const index_t edge : edges) {
            if (edge < nb_edges_before)
                reused.push_back(edge);
        }
        if (!reused.empty())
            surface.edges().edge_attribute_manager().reset_attribute_values(reused);
    }
    void copy_edge_values(index_t from, index_t to) {
        if (from != to)
            surface.edges().edge_attribute_manager().assign_attribute_value(from, to);
    }
    void copy_edge_values(absl::Span<const std::array<index_t, 2>> from_to) {
        if (!from_to.empty())
            surface.edges().edge_attribute_manager().assign_attribute_values(from_to);
    }

    // Replaces the triangles `old` by `fresh` (appended in that order; returns the
    // index of the first). Adjacencies: a fresh edge u -> v is glued to a fresh edge
    // v -> u, else to the outer neighbour of an old triangle's edge u -> v (old
    // vertices read through the rename from -> to), else it is a border. Outer
    // neighbours that no fresh triangle takes see a border. Old triangles are flagged
    // inactive and detached. Incident pointers naming an old triangle move to a fresh
    // triangle using the vertex, else to another triangle of the vertex's fan, else
    // the vertex becomes isolated (always for `from`). Fresh triangles copy the
    // assignable polygon attributes of their source.
    //
    // The caller has checked everything: the kernel calls below cannot fail.
    index_t replace(absl::Span<const index_t> old, absl::Span<const Fresh> fresh,
                    index_t from = NO_ID, index_t to = NO_ID) {
        const auto rename = [from, to](index_t x) { return x == from ? to : x; };

        struct Outer {
            PairKey key;            // directed, after the rename
            PolygonEdge neighbour;  // polygon NO_ID on the border
            bool taken;
        };
        // Fresh edges: directed (for gluing opposite sides) and undirected (for
        // matching old edges), three per fresh triangle in its edge order.
        PairKeys fresh_directed;
        fresh_keys.clear();
        fresh_edges.clear();
        forget_fresh_edge_map();
        for (const auto& f : fresh) {
            for (local_index_t i = 0; i < 3; ++i) {
                const index_t u = f.vertices[i];
                const index_t v = f.vertices[next3(i)];
                fresh_directed.push_back(directed_key(u, v));
                fresh_keys.push_back(undirected_key(u, v));
            }
        }
        const Positions<PairKey> fresh_key_positions(fresh_keys, scan_limit);
        const Positions<index_t> old_positions(old, scan_limit);
        const FirstUse first_use(fresh, scan_limit);
        PairKeys old_undirected;
        // The neighbours and the incident pointers of the old triangles' vertices lie
        // at random places of a large mesh: start loading them all before the walk
        // below needs them one after the other.
        absl::InlinedVector<index_t, 24> adjacents;
        absl::InlinedVector<index_t, 24> corners;
        const bool many_corners = 3 * old.size() > scan_limit;
        absl::flat_hash_set<index_t> seen_corners;
        for (const index_t o : old) {
            for (const index_t adjacent : surface.polygon_adjacents(o)) {
                adjacents.push_back(adjacent);
                if (adjacent != NO_ID)
                    internal::prefetch_line(&surface.polygon_vertices(adjacent));
            }
            for (const index_t x : surface.polygon_vertices(o)) {
                if (many_corners ? seen_corners.insert(x).second : !contains(corners, x))
                    corners.push_back(x);
            }
        }
        absl::InlinedVector<std::optional<PolygonVertex>, 24> incidents;
        for (const index_t x : corners)
            incidents.push_back(surface.polygon_around_vertex(x));

        absl::InlinedVector<Outer, 24> outers;
        for (index_t n = 0; n < old.size(); ++n) {
            const index_t o = old[n];
            const auto& pvs = surface.polygon_vertices(o);
            for (local_index_t i = 0; i < 3; ++i) {
                const PairKey key = undirected_key(pvs[i], pvs[next3(i)]);
                old_undirected.push_back(key);
                const PolygonEdge pe{o, i};
                const auto adjacent = adjacents[3 * n + i] == NO_ID
                                          ? std::nullopt
                                          : std::optional<index_t>{adjacents[3 * n + i]};
                const bool inner = adjacent && old_positions.contains(*adjacent);
                // An edge between two old triangles or on the border loses its
                // triangles unless a fresh triangle has it again: remember it for
                // clean_edges (once per inner edge).
                if ((!adjacent || (inner && o < *adjacent)) &&
                    !fresh_key_positions.contains(key)) {
                    released_edges.push_back({{pvs[i], pvs[next3(i)]}});
                }
                if (inner)
                    continue;
                Outer outer{directed_key(rename(pvs[i]), rename(pvs[next3(i)])),
                            PolygonEdge{}, false};
                if (adjacent) {
                    if (const auto back = across(pe))
                        outer.neighbour = *back;
                }
                outers.push_back(outer);
            }
        }

        // The fans of pinched corners that lose a triangle: an old triangle standing
        // for its fan hands over to a fresh triangle using the vertex (the old triangles
        // using it lie in one fan), else to a triangle of its fan that stays; a fan
        // with neither is gone.
        struct FanSeed {
            index_t polygon;  // an existing triangle, or NO_ID
            index_t fresh;    // else an index in `fresh`
        };
        struct Seeds {
            index_t vertex;
            absl::InlinedVector<FanSeed, 2> seeds;
        };
        absl::InlinedVector<Seeds, 2> pinched_corners;
        if (surface.has_pinched_vertices()) {
            for (const index_t x : corners) {
                const auto recorded = surface.pinched_fan_polygons(x);
                if (recorded.empty())
                    continue;
                Seeds entry{x, {}};
                for (const index_t seed : recorded) {
                    if (!old_positions.contains(seed)) {
                        entry.seeds.push_back({seed, NO_ID});
                        continue;
                    }
                    if (x == from)
                        continue;
                    const index_t j = first_use(x).first;
                    if (j != NO_ID) {
                        entry.seeds.push_back({NO_ID, j});
                        continue;
                    }
                    for (const auto& pv : fan_through(seed, x)) {
                        if (!old_positions.contains(pv.polygon_id)) {
                            entry.seeds.push_back({pv.polygon_id, NO_ID});
                            break;
                        }
                    }
                }
                pinched_corners.push_back(std::move(entry));
            }
        }

        // Incident pointers to repair, decided before anything changes (the fan walks
        // need the old adjacencies).
        struct Repair {
            index_t vertex;
            index_t fresh;        // index in `fresh`, or NO_ID
            local_index_t local;  // in the fresh triangle
            PolygonVertex other;  // another triangle of the fan, or none
        };
        absl::InlinedVector<Repair, 16> repairs;
        for (index_t n = 0; n < corners.size(); ++n) {
            const index_t x = corners[n];
            const auto& incident = incidents[n];
            if (!incident || !old_positions.contains(incident->polygon_id))
                continue;
            Repair repair{x, NO_ID, NO_LID, PolygonVertex{}};
            if (x != from) {
                std::tie(repair.fresh, repair.local) = first_use(x);
                if (repair.fresh == NO_ID)
                    repair.other = first_remaining(x, *incident, old_positions);
                // The incident fan is gone: another fan keeps the vertex.
                for (const auto& entry : pinched_corners) {
                    if (entry.vertex != x || repair.fresh != NO_ID ||
                        repair.other.polygon_id != NO_ID)
                        continue;
                    for (const auto& seed : entry.seeds) {
                        if (seed.polygon != NO_ID) {
                            repair.other = PolygonVertex{
                                seed.polygon,
                                surface.vertex_in_polygon(seed.polygon, x).value()};
                            break;
                        }
                    }
                }
            }
            repairs.push_back(repair);
        }

        const Positions<PairKey> old_key_positions(old_undirected, scan_limit);
        index_t first = surface.nb_polygons();
        if (!fresh.empty()) {
            // A fresh edge that an old triangle has with the same vertices (none of
            // them renamed) is in the edge set already, and so is one that an earlier
            // fresh triangle has: only the others are probed.
            absl::InlinedVector<std::array<index_t, 3>, 16> triangles;
            absl::InlinedVector<std::uint8_t, 16> existing;
            for (index_t j = 0; j < fresh.size(); ++j) {
                const auto& f = fresh[j];
                triangles.push_back(f.vertices);
                std::uint8_t bits = 0;
                for (local_index_t i = 0; i < 3; ++i) {
                    const index_t u = f.vertices[i];
                    const index_t v = f.vertices[next3(i)];
                    const PairKey key = fresh_keys[3 * j + i];
                    const bool repeated = fresh_key_positions.first(key) < 3 * j + i;
                    const bool renamed = u == from || v == from || u == to || v == to;
                    if (repeated || (!renamed && old_key_positions.contains(key)))
                        bits |= static_cast<std::uint8_t>(1U << i);
                }
                existing.push_back(bits);
            }
            fresh_edges.resize(fresh.size());
            first = builder.create_polygons_with_edges(triangles, existing,
                                                       absl::MakeSpan(fresh_edges));
        }

        const Positions<PairKey> directed_positions(fresh_directed, scan_limit);
        absl::InlinedVector<PairKey, 24> outer_keys;
        for (const auto& outer : outers)
            outer_keys.push_back(outer.key);
        const Positions<PairKey> outer_positions(outer_keys, scan_limit);
        for (index_t j = 0; j < fresh.size(); ++j) {
            const auto& vj = fresh[j].vertices;
            for (local_index_t i = 0; i < 3; ++i) {
                const index_t u = vj[i];
                const index_t v = vj[next3(i)];
                index_t adjacent = NO_ID;
                const std::size_t across_fresh = directed_positions.first(
                    directed_key(v, u), [j](std::size_t k) { return k / 3 != j; });
                if (across_fresh != Positions<PairKey>::NONE) {
                    adjacent = first + static_cast<index_t>(across_fresh / 3);
                } else {
                    const std::size_t taken = outer_positions.first(
                        fresh_directed[3 * j + i],
                        [&outers](std::size_t o) { return !outers[o].taken; });
                    if (taken != Positions<PairKey>::NONE) {
                        auto& outer = outers[taken];
                        outer.taken = true;
                        if (outer.neighbour.polygon_id != NO_ID) {
                            adjacent = outer.neighbour.polygon_id;
                            builder.set_polygon_adjacent(outer.neighbour, first + j);
                        }
                    }
                }
                if (adjacent != NO_ID)
                    builder.set_polygon_adjacent(PolygonEdge{first + j, i}, adjacent);
            }
        }
        for (const auto& outer : outers) {
            if (!outer.taken && outer.neighbour.polygon_id != NO_ID)
                builder.unset_polygon_adjacent(outer.neighbour);
        }

        for (const index_t o : old)
            deactivate(o);

        for (const auto& repair : repairs) {
            if (repair.fresh != NO_ID) {
                builder.associate_polygon_vertex_to_vertex(
                    PolygonVertex{first + repair.fresh, repair.local}, repair.vertex);
            } else if (repair.other.polygon_id != NO_ID) {
                builder.associate_polygon_vertex_to_vertex(repair.other, repair.vertex);
            } else {
                builder.disassociate_polygon_vertex_from_vertex(repair.vertex);
            }
        }
        for (const auto& entry : pinched_corners) {
            absl::InlinedVector<index_t, 2> seeds;
            for (const auto& seed : entry.seeds) {
                const index_t t =
                    seed.polygon != NO_ID ? seed.polygon : first + seed.fresh;
                if (!contains(seeds, t))
                    seeds.push_back(t);
            }
            builder.set_pinched_fan_polygons(entry.vertex, seeds);
        }

        copy_sources(fresh, first);
        return first;
    }

    // The fresh triangles, from `first` on, copy the assignable polygon attributes of
    // their sources.
    void copy_sources(absl::Span<const Fresh> fresh, index_t first) {
        absl::InlinedVector<std::array<index_t, 2>, 16> copies;
        for (index_t j = 0; j < fresh.size(); ++j) {
            if (fresh[j].source != NO_ID)
                copies.push_back({{fresh[j].source, first + j}});
        }
        if (!copies.empty())
            surface.polygon_attribute_manager().assign_attribute_values(copies);
    }
    // Flags a replaced triangle inactive and detaches it.
    void deactivate(index_t triangle) {
        if (inactive.size() <= triangle)
            inactive.resize(surface.nb_polygons(), 0);
        if (inactive[triangle] == 0) {
            inactive[triangle] = 1;
            ++nb_inactive;
        }
        builder.unset_polygon_adjacents(triangle);
    }

    // Triangles of `fan` (around a vertex) other than those listed, with the vertex
    // placed at `point`: all strictly counter-clockwise?
    bool fan_stays_valid(const PolygonsAroundVertex& fan, const Point<2>& point,
                         absl::Span<const index_t> skipped) const {
        for (const auto& pv : fan) {
            if (contains(skipped, pv.polygon_id))
                continue;
            const auto& v = surface.polygon_vertices(pv.polygon_id);
            const auto& b = surface.point(v[next3(pv.vertex_id)]);
            const auto& c = surface.point(v[prev3(pv.vertex_id)]);
            if (!ccw(point, b, c))
                return false;
        }
        return true;
    }
    // Every fan of the vertex.
    bool fan_stays_valid(index_t vertex, const Point<2>& point,
                         absl::Span<const index_t> skipped) const {
        return fan_stays_valid(surface.polygons_around_vertex_in_every_fan(vertex), point,
                               skipped);
    }
    // A triangle of a vertex's fan: vertex -> a -> b counter-clockwise, with its
    // adjacencies; the next triangle of the fan is across b -> vertex. A collapse reads
    // each triangle of the two fans once, into these.
    struct Spoke {
        index_t polygon;
        local_index_t local;
        index_t a;
        index_t b;
        std::array<index_t, 3> adjacents;
        index_t fresh;  // for a collapse: the index in `fresh`, NO_ID for a removed one
    };
    using Spokes = absl::InlinedVector<Spoke, 12>;
    // The fan of `vertex` through its incident triangle, in the order of
    // polygons_around_vertex, read straight from the polygon table.
    Spokes fan_spokes(index_t vertex) const {
        Spokes spokes;
        const auto start = surface.polygon_around_vertex(vertex);
        if (!start)
            return spokes;
        const auto records = surface.polygon_records();
        const auto spoke = [&](index_t p, local_index_t l) {
            const auto& record = records[p];
            return Spoke{p,
                         l,
                         record.vertices[next3(l)],
                         record.vertices[prev3(l)],
                         record.adjacents,
                         NO_ID};
        };
        const auto local_of = [&](index_t p) {
            const auto& v = records[p].vertices;
            if (v[0] == vertex)
                return local_index_t{0};
            if (v[1] == vertex)
                return local_index_t{1};
            if (v[2] != vertex)
                broken_fan(vertex);
            return local_index_t{2};
        };
        // Counter-clockwise (across the edge ending at the vertex) until the start comes
        // back or the border; then clockwise from the start, in front.
        spokes.push_back(spoke(start->polygon_id, start->vertex_id));
        for (;;) {
            const index_t q = spokes.back().adjacents[prev3(spokes.back().local)];
            if (q == start->polygon_id)
                return spokes;
            if (q == NO_ID)
                break;
            if (spokes.size() > records.size())
                broken_fan(vertex);
            spokes.push_back(spoke(q, local_of(q)));
        }
        Spokes before;
        for (index_t q = spokes.front().adjacents[spokes.front().local]; q != NO_ID;
             q = before.back().adjacents[before.back().local]) {
            if (before.size() + spokes.size() > records.size())
                broken_fan(vertex);
            before.push_back(spoke(q, local_of(q)));
        }
        if (!before.empty())
            spokes.insert(spokes.begin(), before.rbegin(), before.rend());
        return spokes;
    }
    [[noreturn, gnu::cold]] static void broken_fan(index_t vertex) {
        throw VelmoraBasicException(
            "[TriangulatedSurfaceModifier] The triangles around "
            "vertex ",
            vertex, " do not form a fan (broken adjacencies)");
    }
    // The neighbours of a fan's vertex, in the order of vertices_around_vertex: each
    // spoke's b is the next one's a, and closes a closed fan on the first a.
    static VerticesAroundVertex neighbours(const Spokes& spokes) {
        VerticesAroundVertex result;
        if (spokes.empty())
            return result;
        result.push_back(spokes.front().a);
        for (const auto& spoke : spokes) {
            if (spoke.b != result.front())
                result.push_back(spoke.b);
        }
        return result;
    }
    // Whether a border edge of the fan touches its vertex.
    static bool fan_on_border(const Spokes& spokes) {
        for (const auto& spoke : spokes) {
            if (spoke.adjacents[spoke.local] == NO_ID ||
                spoke.adjacents[prev3(spoke.local)] == NO_ID)
                return true;
        }
        return false;
    }
    // fan_stays_valid over spokes.
    bool fan_stays_valid(const Spokes& spokes, const Point<2>& point,
                         absl::Span<const index_t> skipped) const {
        const auto points = surface.point_table();
        for (const auto& spoke : spokes) {
            if (!contains(skipped, spoke.polygon) &&
                !ccw(point, points[spoke.a], points[spoke.b]))
                return false;
        }
        return true;
    }

    // Appends the triangles `fresh` (their edges flagged in `existing` are known to
    // exist and not probed) and records their edges' keys and probed indices, for
    // fresh_edge_index. Returns the index of the first.
    index_t create_fresh(absl::Span<const Fresh> fresh,
                         absl::Span<const std::uint8_t> existing) {
        fresh_keys.clear();
        fresh_edges.clear();
        forget_fresh_edge_map();
        absl::InlinedVector<std::array<index_t, 3>, 12> triangles;
        for (const auto& f : fresh) {
            triangles.push_back(f.vertices);
            for (local_index_t i = 0; i < 3; ++i)
                fresh_keys.push_back(undirected_key(f.vertices[i], f.vertices[next3(i)]));
        }
        fresh_edges.resize(fresh.size());
        return builder.create_polygons_with_edges(triangles, existing,
                                                  absl::MakeSpan(fresh_edges));
    }

    // replace() for a collapse of r into k: `spokes` is r's fan, the triangles listed
    // in `removed` go, and `fresh` holds the others in fan order with r renamed k (each
    // spoke names its fresh triangle). The fan's order tells every adjacency and every
    // incident pointer, so replace()'s searches are not needed. When the fan is not
    // that simple case (pinched, an outer neighbour inside the fan, no triangle left),
    // nothing changes and NO_ID is returned: replace() does the work then.
    index_t replace_fan(const Spokes& spokes, absl::Span<const index_t> removed,
                        absl::Span<const Fresh> fresh, index_t r, index_t k) {
        const auto m = static_cast<index_t>(spokes.size());
        if (fresh.empty() || !direct_rewiring)
            return NO_ID;
        const Spoke& front = spokes.front();
        const Spoke& back = spokes.back();
        const index_t before_front = front.adjacents[front.local];
        const index_t after_back = back.adjacents[prev3(back.local)];
        bool closed = false;
        if (before_front == back.polygon && after_back == front.polygon) {
            closed = true;
        } else if (before_front != NO_ID || after_back != NO_ID) {
            return NO_ID;
        }
        const auto records = surface.polygon_records();
        // A collapse refuses a pinched r, so the active triangles using r are its fan.
        const auto in_fan = [&records, r](index_t polygon) {
            const auto& v = records[polygon].vertices;
            return v[0] == r || v[1] == r || v[2] == r;
        };

        // What each fresh triangle's edges are glued to: another fresh triangle, or
        // the outer polygon edge an old triangle's edge was glued to (none: border).
        struct Side {
            index_t fresh{NO_ID};
            PolygonEdge outer{};
        };
        const auto outer_of = [&](const Spoke& spoke, Side& side) {
            const local_index_t e = next3(spoke.local);
            const index_t outer = spoke.adjacents[e];
            if (outer == NO_ID)
                return true;
            if (in_fan(outer))
                return false;
            // Its edge b -> a; across() handles any other case.
            auto back_edge =
                reversed_edge(outer, records[outer].vertices, spoke.a, spoke.b);
            if (!back_edge)
                back_edge = across(PolygonEdge{spoke.polygon, e});
            if (!back_edge)
                return false;
            side.outer = *back_edge;
            return true;
        };
        absl::InlinedVector<std::array<Side, 3>, 12> sides(fresh.size());
        absl::InlinedVector<std::uint8_t, 12> existing(fresh.size(), 0);
        index_t nb_taken = 0;
        for (index_t i = 0; i < m; ++i) {
            const Spoke& spoke = spokes[i];
            const index_t j = spoke.fresh;
            if (j == NO_ID)
                continue;
            const local_index_t l = spoke.local;
            auto& side = sides[j];
            // The edge a -> b keeps its outer neighbour, and its edge.
            if (!outer_of(spoke, side[next3(l)]))
                return NO_ID;
            existing[j] |= static_cast<std::uint8_t>(1U << next3(l));
            // k -> a (was r -> a): the previous triangle of the fan; a removed one
            // hands over its outer neighbour across k -> a.
            if (closed || i > 0) {
                const Spoke& previous = spokes[i == 0 ? m - 1 : i - 1];
                if (previous.fresh != NO_ID) {
                    side[l].fresh = previous.fresh;
                    if (previous.fresh < j)
                        existing[j] |= static_cast<std::uint8_t>(1U << l);
                } else {
                    if (previous.a != k || !outer_of(previous, side[l]))
                        return NO_ID;
                    ++nb_taken;
                }
            }
            // b -> k (was b -> r): the next triangle, likewise across b -> k.
            if (closed || i + 1 < m) {
                const Spoke& next = spokes[i + 1 == m ? 0 : i + 1];
                if (next.fresh != NO_ID) {
                    side[prev3(l)].fresh = next.fresh;
                    if (next.fresh < j)
                        existing[j] |= static_cast<std::uint8_t>(1U << prev3(l));
                } else {
                    if (next.b != k || !outer_of(next, side[prev3(l)]))
                        return NO_ID;
                    ++nb_taken;
                }
            }
        }
        // Every removed triangle's outer neighbour goes to exactly one fresh triangle.
        if (nb_taken != removed.size())
            return NO_ID;

        // Incident pointers naming a fan triangle: r is left isolated, every other
        // corner takes the first fresh triangle using it.
        struct Repair {
            index_t vertex;
            index_t fresh;  // NO_ID: isolated
            local_index_t local;
        };
        absl::InlinedVector<Repair, 12> repairs;
        const bool any_pinched = surface.has_pinched_vertices();
        const FirstUse first_use(fresh, scan_limit);
        const auto repair = [&](index_t x) {
            // The fans of a pinched corner are replace()'s business.
            if (any_pinched && surface.is_vertex_pinched(x))
                return false;
            const auto incident = surface.polygon_around_vertex(x);
            if (!incident || !in_fan(incident->polygon_id))
                return true;
            if (x == r) {
                repairs.push_back({x, NO_ID, NO_LID});
                return true;
            }
            const auto [j, l] = first_use(x);
            if (j == NO_ID)
                return false;
            repairs.push_back({x, j, l});
            return true;
        };
        if (!repair(r))
            return NO_ID;
        for (const auto& spoke : spokes) {
            if (!repair(spoke.a))
                return NO_ID;
        }
        if (!closed && !repair(back.b))
            return NO_ID;

        // Nothing has changed so far.
        const index_t first = create_fresh(fresh, existing);
        for (index_t j = 0; j < fresh.size(); ++j) {
            for (local_index_t e = 0; e < 3; ++e) {
                const Side& side = sides[j][e];
                if (side.fresh != NO_ID) {
                    builder.set_polygon_adjacent(PolygonEdge{first + j, e},
                                                 first + side.fresh);
                } else if (side.outer.polygon_id != NO_ID) {
                    builder.set_polygon_adjacent(PolygonEdge{first + j, e},
                                                 side.outer.polygon_id);
                    builder.set_polygon_adjacent(side.outer, first + j);
                }
            }
        }
        for (const auto& spoke : spokes) {
            deactivate(spoke.polygon);
            // Every spoke loses its triangles with r.
            released_edges.push_back({{r, spoke.a}});
        }
        if (!closed)
            released_edges.push_back({{r, back.b}});
        for (const auto& fix : repairs) {
            if (fix.fresh == NO_ID) {
                builder.disassociate_polygon_vertex_from_vertex(fix.vertex);
            } else {
                builder.associate_polygon_vertex_to_vertex(
                    PolygonVertex{first + fix.fresh, fix.local}, fix.vertex);
            }
        }
        copy_sources(fresh, first);
        return first;
    }

    // The direct rewirings below plan what replace() would search for; rewire() carries
    // out such a plan. A plan names, for the triangles `fresh` that replace `old`, the
    // edges known to exist already (bits of `existing`, not probed), the fresh sides
    // glued to each other and to outer polygon edges, and the corners that take a
    // fresh triangle as incident one if theirs is old.
    struct Glue {
        index_t fresh;
        local_index_t local;
        index_t other;
        local_index_t other_local;
    };
    struct OuterSide {
        index_t fresh;
        local_index_t local;
        PolygonEdge side;  // polygon NO_ID: a border
    };
    struct Corner {
        index_t vertex;
        index_t fresh;
        local_index_t local;
    };
    // The outer polygon edge across side l of old triangle p (polygon NO_ID on the
    // border); `inner` is set when it is one of `old` (the plan does not hold then).
    PolygonEdge outer_side(index_t p, local_index_t l, absl::Span<const index_t> old,
                           bool& inner) const {
        const auto back = across(PolygonEdge{p, l});
        if (!back)
            return PolygonEdge{};
        inner = inner || contains(old, back->polygon_id);
        return *back;
    }
    // A pinched corner's fans are replace()'s business.
    bool any_pinched(absl::Span<const index_t> corners) const {
        if (!surface.has_pinched_vertices())
            return false;
        for (const index_t x : corners) {
            if (surface.is_vertex_pinched(x))
                return true;
        }
        return false;
    }
    index_t rewire(absl::Span<const index_t> old, absl::Span<const Fresh> fresh,
                   absl::Span<const std::uint8_t> existing, absl::Span<const Glue> glues,
                   absl::Span<const OuterSide> outer_sides,
                   absl::Span<const Corner> corners) {
        absl::InlinedVector<Corner, 4> repairs;
        for (const auto& corner : corners) {
            const auto incident = surface.polygon_around_vertex(corner.vertex);
            if (incident && contains(old, incident->polygon_id))
                repairs.push_back(corner);
        }
        const index_t first = create_fresh(fresh, existing);
        for (const auto& glue : glues) {
            builder.set_polygon_adjacent(PolygonEdge{first + glue.fresh, glue.local},
                                         first + glue.other);
            builder.set_polygon_adjacent(
                PolygonEdge{first + glue.other, glue.other_local}, first + glue.fresh);
        }
        for (const auto& outer : outer_sides) {
            if (outer.side.polygon_id == NO_ID)
                continue;
            builder.set_polygon_adjacent(PolygonEdge{first + outer.fresh, outer.local},
                                         outer.side.polygon_id);
            builder.set_polygon_adjacent(outer.side, first + outer.fresh);
        }
        for (const index_t o : old)
            deactivate(o);
        for (const auto& fix : repairs) {
            builder.associate_polygon_vertex_to_vertex(
                PolygonVertex{first + fix.fresh, fix.local}, fix.vertex);
        }
        copy_sources(fresh, first);
        return first;
    }

    // replace() for a split of polygon edge `edge` (a -> b, apex c of t) at the new
    // vertex m, with q (apex d) across when there is one: `old` is t (and q), `fresh`
    // holds (a, m, c), (m, b, c), then (b, m, d), (m, a, d). NO_ID, nothing changed,
    // when replace() must do it.
    index_t replace_split(const PolygonEdge& edge,
                          const std::optional<PolygonEdge>& other,
                          absl::Span<const index_t> old, absl::Span<const Fresh> fresh) {
        if (!direct_rewiring)
            return NO_ID;
        const index_t t = edge.polygon_id;
        const local_index_t e = edge.edge_id;
        const index_t a = fresh[0].vertices[0];
        const index_t b = fresh[1].vertices[1];
        const index_t c = fresh[0].vertices[2];
        // Without q, the first two triangles, corners, sides and glues only.
        const bool both = other.has_value();
        const index_t q = both ? other->polygon_id : NO_ID;
        const index_t d = both ? fresh[2].vertices[2] : NO_ID;
        const std::array<index_t, 4> corners{{a, b, c, d}};
        if (any_pinched(absl::MakeConstSpan(corners.data(), both ? 4 : 3)))
            return NO_ID;
        // Read before anything changes: t's sides b -> c and c -> a, q's a -> d and
        // d -> b.
        bool inner = false;
        const std::array<OuterSide, 4> outer_sides{
            {{1, 1, outer_side(t, next3(e), old, inner)},
             {0, 2, outer_side(t, prev3(e), old, inner)},
             {3, 1,
              both ? outer_side(q, next3(other->edge_id), old, inner) : PolygonEdge{}},
             {2, 2,
              both ? outer_side(q, prev3(other->edge_id), old, inner) : PolygonEdge{}}}};
        if (inner)
            return NO_ID;
        static constexpr std::array<Glue, 4> glues{{
            {0, 1, 1, 2},  // m -> c, c -> m
            {0, 0, 3, 0},  // a -> m, m -> a
            {1, 0, 2, 0},  // m -> b, b -> m
            {2, 1, 3, 2}   // m -> d, d -> m
        }};
        // The new vertex's edges are the only new ones.
        static constexpr std::array<std::uint8_t, 4> existing{
            {0b100, 0b110, 0b101, 0b111}};
        // Each corner's first fresh triangle, as replace() picks it.
        const std::array<Corner, 4> uses{{{a, 0, 0}, {b, 1, 1}, {c, 0, 2}, {d, 2, 2}}};
        const std::size_t nb = both ? 4 : 2;
        const index_t first = rewire(old, fresh, absl::MakeConstSpan(existing.data(), nb),
                                     absl::MakeConstSpan(glues.data(), both ? 4 : 1),
                                     absl::MakeConstSpan(outer_sides.data(), nb),
                                     absl::MakeConstSpan(uses.data(), both ? 4 : 3));
        // The split edge lost its triangles.
        released_edges.push_back({{a, b}});
        return first;
    }

    // replace() for a split of triangle t (`old`, alone) at the new vertex m: `fresh`
    // holds (v0, v1, m), (v1, v2, m), (v2, v0, m). NO_ID, nothing changed, when
    // replace() must do it.
    index_t replace_split_triangle(absl::Span<const index_t> old,
                                   absl::Span<const Fresh> fresh) {
        if (!direct_rewiring)
            return NO_ID;
        const index_t t = old.front();
        const std::array<index_t, 3> v{
            {fresh[0].vertices[0], fresh[1].vertices[0], fresh[2].vertices[0]}};
        if (any_pinched(v))
            return NO_ID;
        bool inner = false;
        std::array<OuterSide, 3> outer_sides;
        std::array<Glue, 3> glues;
        for (local_index_t i = 0; i < 3; ++i) {
            outer_sides[i] = {i, 0, outer_side(t, i, old, inner)};
            // v[i + 1] -> m, m -> v[i + 1]
            glues[i] = {i, 1, next3(i), 2};
        }
        if (inner)
            return NO_ID;
        // Each corner's first fresh triangle, as replace() picks it.
        const std::array<Corner, 3> uses{{{v[0], 0, 0}, {v[1], 0, 1}, {v[2], 1, 1}}};
        // The sides of t exist; the new vertex's edges are new, each made once.
        static constexpr std::array<std::uint8_t, 3> existing{{0b001, 0b101, 0b111}};
        return rewire(old, fresh, existing, glues, outer_sides, uses);
    }

    // False when the collapse is refused: the refusal's message is then in `refusal`,
    // for the caller to throw once the collapse's locals are gone (unwinding through
    // them costs more than a collapse). `info` is filled in place: handing a record
    // out of an optional moved every mapping once more.
    bool collapse(const PolygonEdge& edge, bool keep_first, const Point<2>& point,
                  const char* operation, CollapseEdgeInfo& info);
    std::string refusal;
    template <typename... Args>
    bool refuse(const char* operation, const Args&... message) {
        refusal = str_cat("[TriangulatedSurfaceModifier::", operation, "] ", message...);
        return false;
    }
    [[noreturn]] void throw_refusal(const Point<2>& point) {
        throw OrvaneCommonModifierCommonException(point, std::exchange(refusal, {}));
    }
};

// ---- Construction -----------------------------------------------------------------

TriangulatedSurfaceModifier<2>::TriangulatedSurfaceModifier(
    const TriangulatedSurface<2>& surface, TriangulatedSurfaceBuilder<2>& builder)
    : VerticesModifier(surface), impl_(std::make_unique<Impl>(surface, builder)) {
    // A builder of another surface would change that one while every check reads this.
    if (!builder.builds(surface)) {
        throw OrvaneCommonModifierCommonException(
            nullptr,
            "[TriangulatedSurfaceModifier] The builder writes another surface than the "
            "one modified");
    }
    surface.enable_edges();
    impl_->find_pinched();
}

TriangulatedSurfaceModifier<2>::TriangulatedSurfaceModifier(
    TriangulatedSurfaceModifier&& other) noexcept = default;

TriangulatedSurfaceModifier<2>::~TriangulatedSurfaceModifier() = default;

const TriangulatedSurface<2>& TriangulatedSurfaceModifier<2>::surface() const {
    return impl_->surface;
}
TriangulatedSurfaceBuilder<2>& TriangulatedSurfaceModifier<2>::builder() {
    return impl_->builder;
}

// ---- Splits -----------------------------------------------------------------------

TriangulatedSurfaceModifier<2>::SplitTriangleInfo
TriangulatedSurfaceModifier<2>::split_triangle(index_t triangle,
                                               const Point<2>& point_in) {
    constexpr const char* op = "split_triangle";
    // A copy: the caller's point may live in the point array that the new vertex grows.
    const Point<2> point = point_in;
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    impl.check_triangle(triangle, op);
    const auto v = surface.polygon_vertices(triangle);
    {
        // The three new edges: their map probes overlap with the checks below.
        const index_t next = surface.nb_vertices();
        const std::array<std::array<index_t, 2>, 3> pairs{
            {{{v[0], next}}, {{v[1], next}}, {{v[2], next}}}};
        surface.edges().prefetch_edges_from_vertices(pairs);
        // The rewiring reads the corners' incident pointers and the triangles around.
        for (const index_t corner : v)
            surface.prefetch_vertex(corner);
        impl.prefetch_adjacents(triangle);
        const std::array<index_t, 1> source{{triangle}};
        surface.polygon_attribute_manager().prefetch_attribute_values(source);
    }
    // Copies: creating the new vertex may move the point array.
    const Point<2> p0 = surface.point(v[0]);
    const Point<2> p1 = surface.point(v[1]);
    const Point<2> p2 = surface.point(v[2]);
    if (point_triangle_position(point, Triangle<2>{p0, p1, p2}) != POSITION::inside) {
        fail(op, point, "Point ", point.string(), " is not strictly inside triangle ",
             triangle);
    }
    for (local_index_t i = 0; i < 3; ++i) {
        if (point_point_distance(point, surface.point(v[i])) <= GLOBAL_EPSILON) {
            fail(op, point, "Point ", point.string(), " is within ", GLOBAL_EPSILON,
                 " of vertex ", v[i], " of triangle ", triangle);
        }
    }

    const index_t m = impl.builder.create_point(point);
    {
        // Barycentric weights from the sub-triangle areas; areas of triangles larger
        // than about 1e154 overflow, and are measured in coordinates scaled by a power
        // of two (exact) instead.
        double w0 = area2(point, p1, p2);
        double w1 = area2(p0, point, p2);
        double w2 = area2(p0, p1, point);
        if (!std::isfinite(w0 + w1 + w2)) {
            const Point<2> s = scaled_down(point);
            const Point<2> s0 = scaled_down(p0);
            const Point<2> s1 = scaled_down(p1);
            const Point<2> s2 = scaled_down(p2);
            w0 = area2(s, s1, s2);
            w1 = area2(s0, s, s2);
            w2 = area2(s0, s1, s);
        }
        const double sum = w0 + w1 + w2;
        if (sum > 0) {
            const std::array<double, 3> weights{{w0 / sum, w1 / sum, w2 / sum}};
            surface.vertex_attribute_manager().interpolate_attribute_value(
                absl::MakeConstSpan(v), weights, m);
        }
    }
    const std::array<Fresh, 3> fresh{{{{{v[0], v[1], m}}, triangle},
                                      {{{v[1], v[2], m}}, triangle},
                                      {{{v[2], v[0], m}}, triangle}}};
    const std::array<index_t, 1> old{{triangle}};
    index_t first = impl.replace_split_triangle(old, fresh);
    if (first == NO_ID)
        first = impl.replace(old, fresh);

    SplitTriangleInfo info;
    info.new_vertex = m;
    for (local_index_t i = 0; i < 3; ++i) {
        info.outer_edges.push_back({PolygonEdge{first + i, 0}, PolygonEdge{triangle, i}});
        info.new_edges.push_back({PolygonEdge{first + i, 1}, PolygonEdge{}});
        info.new_triangles.push_back({first + i, triangle});
    }
    return info;
}

TriangulatedSurfaceModifier<2>::SplitPolygonEdgeInfo
TriangulatedSurfaceModifier<2>::split_edge(const PolygonEdge& edge,
                                           const Point<2>& point_in) {
    constexpr const char* op = "split_edge";
    // A copy: the caller's point may live in the point array that the new vertex grows.
    const Point<2> point = point_in;
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    impl.check_polygon_edge(edge, op);
    const index_t t = edge.polygon_id;
    const auto& tv = surface.polygon_vertices(t);
    const index_t a = tv[edge.edge_id];
    const index_t b = tv[next3(edge.edge_id)];
    const index_t c = tv[prev3(edge.edge_id)];
    {
        // The split edge and the new edges at the new vertex: their map probes overlap
        // with the checks below.
        const index_t next = surface.nb_vertices();
        const std::array<std::array<index_t, 2>, 4> pairs{
            {{{a, b}}, {{a, next}}, {{b, next}}, {{c, next}}}};
        surface.edges().prefetch_edges_from_vertices(pairs);
        // The rewiring reads the corners' incident pointers and the triangles around:
        // start those loads too.
        surface.prefetch_vertex(a);
        surface.prefetch_vertex(b);
        surface.prefetch_vertex(c);
        impl.prefetch_adjacents(t);
        const std::array<index_t, 1> source{{t}};
        surface.polygon_attribute_manager().prefetch_attribute_values(source);
    }
    // Copies: creating the new vertex may move the point array.
    const Point<2> pa = surface.point(a);
    const Point<2> pb = surface.point(b);
    const auto across = surface.polygon_adjacent_edge(edge);

    const Segment<2> segment{pa, pb};
    const auto [distance, nearest] = point_segment_distance(point, segment);
    if (!(distance <= GLOBAL_EPSILON)) {
        fail(op, point, "Point ", point.string(), " is ", distance, " away from edge ",
             edge.string(), " (more than ", GLOBAL_EPSILON, ")");
    }
    if (!(point_point_distance(point, pa) > GLOBAL_EPSILON) ||
        !(point_point_distance(point, pb) > GLOBAL_EPSILON)) {
        fail(op, point, "Point ", point.string(), " is within ", GLOBAL_EPSILON,
             " of an end of edge ", edge.string(),
             " (the split would make a zero-length edge)");
    }
    const auto& pc = surface.point(c);
    if (!ccw(pa, point, pc) || !ccw(point, pb, pc)) {
        fail(op, point, "Splitting edge ", edge.string(), " at ", point.string(),
             " would make a flat or inverted triangle");
    }
    index_t q = NO_ID;
    index_t d = NO_ID;
    if (across) {
        q = across->polygon_id;
        d = surface.polygon_vertex(PolygonVertex{q, prev3(across->edge_id)});
        const std::array<std::array<index_t, 2>, 1> pair{{{{d, surface.nb_vertices()}}}};
        surface.edges().prefetch_edges_from_vertices(pair);
        surface.prefetch_vertex(d);
        impl.prefetch_adjacents(q);
        const std::array<index_t, 1> source{{q}};
        surface.polygon_attribute_manager().prefetch_attribute_values(source);
        const auto& pd = surface.point(d);
        if (!ccw(pb, point, pd) || !ccw(point, pa, pd)) {
            fail(op, point, "Splitting edge ", edge.string(), " at ", point.string(),
                 " would make a flat or inverted triangle across it");
        }
    }

    const index_t old_edge = impl.edge_index(a, b);
    const index_t m = impl.builder.create_point(point);
    {
        // Where the ends' coordinates differ by more than the largest double (ends near
        // -1e308 and 1e308), lengths overflow: measure them in coordinates scaled by a
        // power of two (exact) instead.
        double length = segment.length();
        double along = point_point_distance(pa, nearest);
        if (!std::isfinite(length)) {
            length = point_point_distance(scaled_down(pa), scaled_down(pb));
            along = point_point_distance(scaled_down(pa), scaled_down(nearest));
        }
        const double s = length > 0 ? std::clamp(along / length, 0., 1.) : 0.5;
        const std::array<index_t, 2> from{{a, b}};
        const std::array<double, 2> weights{{1 - s, s}};
        surface.vertex_attribute_manager().interpolate_attribute_value(from, weights, m);
    }
    FreshTriangles fresh{{{{a, m, c}}, t}, {{{m, b, c}}, t}};
    OldTriangles old{t};
    if (across) {
        fresh.push_back({{{b, m, d}}, q});
        fresh.push_back({{{m, a, d}}, q});
        old.push_back(q);
    }
    index_t first = impl.replace_split(edge, across, old, fresh);
    if (first == NO_ID)
        first = impl.replace(old, fresh);
    const std::array<std::array<index_t, 2>, 2> halves{
        {{{old_edge, impl.fresh_edge_index(a, m)}},
         {{old_edge, impl.fresh_edge_index(m, b)}}}};
    impl.copy_edge_values(halves);

    SplitPolygonEdgeInfo info;
    info.new_vertex = m;
    info.first_side_halves.push_back({PolygonEdge{first, 0}, edge});
    info.first_side_halves.push_back({PolygonEdge{first + 1, 0}, edge});
    info.first_side_outer_edges.push_back(
        {PolygonEdge{first + 1, 1}, PolygonEdge{t, next3(edge.edge_id)}});
    info.first_side_outer_edges.push_back(
        {PolygonEdge{first, 2}, PolygonEdge{t, prev3(edge.edge_id)}});
    info.first_side_triangles.push_back({first, t});
    info.first_side_triangles.push_back({first + 1, t});
    if (across) {
        const local_index_t qe = across->edge_id;
        info.second_side_halves.push_back({PolygonEdge{first + 2, 0}, *across});
        info.second_side_halves.push_back({PolygonEdge{first + 3, 0}, *across});
        info.second_side_outer_edges.push_back(
            {PolygonEdge{first + 3, 1}, PolygonEdge{q, next3(qe)}});
        info.second_side_outer_edges.push_back(
            {PolygonEdge{first + 2, 2}, PolygonEdge{q, prev3(qe)}});
        info.second_side_triangles.push_back({first + 2, q});
        info.second_side_triangles.push_back({first + 3, q});
    }
    return info;
}

// ---- Collapses --------------------------------------------------------------------

bool TriangulatedSurfaceModifier<2>::Impl::collapse(const PolygonEdge& edge,
                                                    bool keep_first,
                                                    const Point<2>& point,
                                                    const char* operation,
                                                    CollapseEdgeInfo& info) {
    const auto& tv = surface.polygon_vertices(edge.polygon_id);
    const index_t first_vertex = tv[edge.edge_id];
    const index_t second_vertex = tv[next3(edge.edge_id)];
    const index_t k = keep_first ? first_vertex : second_vertex;
    const index_t r = keep_first ? second_vertex : first_vertex;
    const index_t t = edge.polygon_id;
    const index_t c = tv[prev3(edge.edge_id)];
    if (surface.has_pinched_vertices()) {
        for (const index_t x : {k, r}) {
            if (surface.is_vertex_pinched(x)) {
                return refuse(
                    operation, "Collapsing edge ", edge.string(), " (", k, " ", r,
                    ") is refused at vertex ", x,
                    ", where separate fans of triangles meet (the result might not be "
                    "a manifold)");
            }
        }
    }
    const auto across = surface.polygon_adjacent_edge(edge);
    absl::InlinedVector<index_t, 2> removed{t};
    index_t d = NO_ID;
    if (across) {
        removed.push_back(across->polygon_id);
        d = surface.polygon_vertex(
            PolygonVertex{across->polygon_id, prev3(across->edge_id)});
    }

    {
        // Most triangles of the two fans, and of the outer neighbours the rewiring glues
        // to, lie within three steps of t: load those ring by ring rather than one after
        // the other along the walks.
        const auto records = surface.polygon_records();
        surface.prefetch_vertex(k);
        surface.prefetch_vertex(r);
        surface.prefetch_vertex(c);
        prefetch_adjacents(records, t);
        absl::InlinedVector<index_t, 9> ring2;  // without t
        for (const index_t a : records[t].adjacents) {
            if (a == NO_ID)
                continue;
            for (const index_t x : records[a].vertices)
                surface.prefetch_vertex(x);
            for (const index_t b : records[a].adjacents) {
                if (b != NO_ID && b != t) {
                    internal::prefetch_line(&records[b]);
                    ring2.push_back(b);
                }
            }
        }
        for (const index_t b : ring2)
            prefetch_adjacents(records, b);
    }
    const auto fan_k = fan_spokes(k);
    auto fan_r = fan_spokes(r);
    const auto around_k = neighbours(fan_k);
    const auto around_r = neighbours(fan_r);
    // The orientation checks below read every neighbour's point, the edges of r and
    // the new edges of k are looked up, and the triangles of r's fan pass their
    // attribute values on and get flagged inactive: start all those loads together.
    const auto points = surface.point_table();
    for (const auto& around : {&around_k, &around_r}) {
        for (const index_t x : *around)
            internal::prefetch_line(&points[x]);
    }
    {
        absl::InlinedVector<index_t, 12> sources;
        for (const auto& spoke : fan_r) {
            sources.push_back(spoke.polygon);
            if (spoke.polygon < inactive.size())
                internal::prefetch_line(&inactive[spoke.polygon]);
        }
        surface.polygon_attribute_manager().prefetch_attribute_values(sources);
    }
    {
        absl::InlinedVector<std::array<index_t, 2>, 24> pairs;
        for (const index_t x : around_r) {
            pairs.push_back({{r, x}});
            if (x != k)
                pairs.push_back({{k, x}});
        }
        surface.edges().prefetch_edges_from_vertices(pairs);
    }
    const Positions<index_t> k_neighbours(around_k, scan_limit);
    for (const index_t x : around_r) {
        if (x == k || x == c || x == d)
            continue;
        if (k_neighbours.contains(x)) {
            return refuse(operation, "Collapsing edge ", edge.string(), " (", k, " ", r,
                          ") would join vertex ", x,
                          " twice (link condition: the result would not be a manifold)");
        }
    }
    if (across && fan_on_border(fan_k) && fan_on_border(fan_r)) {
        return refuse(operation, "Collapsing interior edge ", edge.string(), " (", k, " ",
                      r, ") between two border vertices would pinch the surface");
    }
    FreshTriangles fresh;
    OldTriangles old;
    for (auto& spoke : fan_r) {
        old.push_back(spoke.polygon);
        if (contains(removed, spoke.polygon))
            continue;
        if (!ccw(point, points[spoke.a], points[spoke.b])) {
            return refuse(operation, "Collapsing edge ", edge.string(), " at ",
                          point.string(), " would make triangle ", spoke.polygon,
                          " flat or inverted");
        }
        std::array<index_t, 3> vertices;
        vertices[spoke.local] = k;
        vertices[next3(spoke.local)] = spoke.a;
        vertices[prev3(spoke.local)] = spoke.b;
        spoke.fresh = static_cast<index_t>(fresh.size());
        fresh.push_back({vertices, spoke.polygon});
    }
    if (!(point == surface.point(k)) && !fan_stays_valid(fan_k, point, removed)) {
        return refuse(operation, "Collapsing edge ", edge.string(), " at ",
                      point.string(), " would make a triangle around vertex ", k,
                      " flat or inverted");
    }

    // (k, r) first, then (r, x) for every other neighbour x, in one batch.
    absl::InlinedVector<std::array<index_t, 2>, 11> old_pairs{{{k, r}}};
    absl::InlinedVector<bool, 10> existed;
    for (const index_t x : around_r) {
        if (x == k)
            continue;
        old_pairs.push_back({{r, x}});
        existed.push_back(x == c || x == d);
    }
    absl::InlinedVector<index_t, 11> old_edges(old_pairs.size());
    surface.edges().edges_from_vertices(old_pairs, absl::MakeSpan(old_edges));
    info.collapsed_edge = old_edges.front();
    old_edges.erase(old_edges.begin());

    const index_t nb_edges_before = surface.edges().nb_edges();
    index_t first = replace_fan(fan_r, removed, fresh, r, k);
    if (first == NO_ID)
        first = replace(old, fresh, r, k);
    builder.set_point(k, point);

    info.vertex.first = k;
    info.vertex.second.push_back(r);
    index_t i = 0;
    absl::InlinedVector<std::array<index_t, 2>, 10> renamed;
    absl::InlinedVector<index_t, 10> new_edges;
    for (const index_t x : around_r) {
        if (x == k)
            continue;
        const index_t new_edge = fresh_edge_index(k, x);
        if (!existed[i]) {
            renamed.push_back({{old_edges[i], new_edge}});
            new_edges.push_back(new_edge);
        }
        MultiMapping<index_t> mapping;
        mapping.first = new_edge;
        mapping.second.push_back(old_edges[i]);
        info.edges.push_back(std::move(mapping));
        ++i;
    }
    // The link condition leaves no other edge (k, x) in use before the collapse.
    reset_reused_edges(new_edges, nb_edges_before);
    copy_edge_values(renamed);
    for (index_t j = 0; j < fresh.size(); ++j)
        info.new_triangles.push_back({first + j, fresh[j].source});
    info.removed_triangles = removed;
    return true;
}

TriangulatedSurfaceModifier<2>::CollapseEdgeInfo
TriangulatedSurfaceModifier<2>::collapse_edge(index_t edge, const Point<2>& point_in) {
    constexpr const char* op = "collapse_edge";
    // A copy: the point may be read from storage that creating triangles grows.
    const Point<2> point = point_in;
    auto& impl = *impl_;
    const auto& edges = impl.surface.edges();
    if (edge >= edges.nb_edges()) {
        fail(op, point, "Edge ", edge, " out of range (", edges.nb_edges(), " edges)");
    }
    const auto vertices = edges.edge_vertices(edge);
    const auto polygon_edges = impl.surface.polygons_from_edge_vertices(vertices);
    if (polygon_edges.empty()) {
        fail(op, point, "Edge ", edge, " (", vertices[0], " ", vertices[1],
             ") is not used by any active triangle");
    }
    // The first polygon edge runs from vertices[0] when there is one.
    const auto& polygon_edge = polygon_edges.front();
    const bool keep_first =
        impl.surface.polygon_edge_vertex(polygon_edge, 0) == vertices[0];
    CollapseEdgeInfo info;
    if (!impl.collapse(polygon_edge, keep_first, point, op, info))
        impl.throw_refusal(point);
    record_vertex_merge(info.vertex.second.front(), info.vertex.first);
    return info;
}

TriangulatedSurfaceModifier<2>::CollapseEdgeInfo
TriangulatedSurfaceModifier<2>::collapse_edge(const PolygonEdge& edge,
                                              const Point<2>& point_in) {
    constexpr const char* op = "collapse_edge";
    // A copy: the point may be read from storage that creating triangles grows.
    const Point<2> point = point_in;
    impl_->check_polygon_edge(edge, op);
    CollapseEdgeInfo info;
    if (!impl_->collapse(edge, true, point, op, info))
        impl_->throw_refusal(point);
    record_vertex_merge(info.vertex.second.front(), info.vertex.first);
    return info;
}

// ---- Swap and move ------------------------------------------------------------------

TriangulatedSurfaceModifier<2>::SwapEdgeInfo TriangulatedSurfaceModifier<2>::swap_edge(
    const PolygonEdge& edge) {
    constexpr const char* op = "swap_edge";
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    impl.check_polygon_edge(edge, op);
    const index_t t = edge.polygon_id;
    const auto& tv = surface.polygon_vertices(t);
    const index_t a = tv[edge.edge_id];
    const index_t b = tv[next3(edge.edge_id)];
    const index_t c = tv[prev3(edge.edge_id)];
    const auto across = surface.polygon_adjacent_edge(edge);
    if (!across) {
        fail(op, {}, "Polygon edge ", edge.string(), " is on the border");
    }
    const index_t q = across->polygon_id;
    const index_t d = surface.polygon_vertex(PolygonVertex{q, prev3(across->edge_id)});
    if (impl.has_active_edge(c, d)) {
        fail(op, {}, "Swapping polygon edge ", edge.string(), " would create edge (", c,
             " ", d, "), which exists already");
    }
    const auto& pa = surface.point(a);
    const auto& pb = surface.point(b);
    const auto& pc = surface.point(c);
    const auto& pd = surface.point(d);
    if (!ccw(pa, pd, pc) || !ccw(pd, pb, pc)) {
        fail(op, {}, "Swapping polygon edge ", edge.string(),
             " would make a flat or inverted triangle (the quadrilateral is not strictly "
             "convex)");
    }
    const index_t old_edge = impl.edge_index(a, b);
    const std::array<Fresh, 2> fresh{{{{{a, d, c}}, q}, {{{d, b, c}}, q}}};
    const std::array<index_t, 2> old{{t, q}};
    const index_t nb_edges_before = surface.edges().nb_edges();
    const index_t first = impl.replace(old, fresh);

    SwapEdgeInfo info;
    info.old_edge = old_edge;
    info.old_edge_vertices = {{a, b}};
    info.new_edge = impl.fresh_edge_index(c, d);
    impl.reset_reused_edges({info.new_edge}, nb_edges_before);
    info.new_edge_vertices = {{c, d}};
    info.new_triangles.push_back({first, q});
    info.new_triangles.push_back({first + 1, q});
    info.replaced_triangles = {{t, q}};
    return info;
}

void TriangulatedSurfaceModifier<2>::move_point(index_t vertex, const Point<2>& point) {
    constexpr const char* op = "move_point";
    auto& impl = *impl_;
    impl.check_vertex(vertex, op);
    if (impl.surface.is_vertex_isolated(vertex)) {
        fail(op, point, "Vertex ", vertex, " is not used by any active triangle");
    }
    if (!impl.fan_stays_valid(vertex, point, {})) {
        fail(op, point, "Moving vertex ", vertex, " to ", point.string(),
             " would make a triangle flat or inverted");
    }
    impl.builder.set_point(vertex, point);
}

// ---- Double adjacency -----------------------------------------------------------------

TriangulatedSurfaceModifier<2>::RemoveMultipleAdjacencyInfo
TriangulatedSurfaceModifier<2>::remove_double_adjacency(index_t vertex) {
    constexpr const char* op = "remove_double_adjacency";
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    impl.check_vertex(vertex, op);
    const auto fan = surface.polygons_around_vertex(vertex);
    const auto refuse = [&]() {
        fail(op, {}, "Vertex ", vertex,
             " is not a double adjacency (exactly two triangles around it, adjacent "
             "across both of its edges)");
    };
    if (fan.size() != 2 || surface.is_vertex_on_border(vertex))
        refuse();
    const auto& pv1 = fan[0];
    const auto& pv2 = fan[1];
    const index_t t1 = pv1.polygon_id;
    const index_t t2 = pv2.polygon_id;
    const auto& v1 = surface.polygon_vertices(t1);
    const auto& v2 = surface.polygon_vertices(t2);
    const index_t a = v1[next3(pv1.vertex_id)];
    const index_t b = v1[prev3(pv1.vertex_id)];
    if (t1 == t2 || v2[next3(pv2.vertex_id)] != b || v2[prev3(pv2.vertex_id)] != a)
        refuse();
    const auto adjacent1 = surface.polygon_adjacent(PolygonEdge{t1, pv1.vertex_id});
    const auto adjacent2 =
        surface.polygon_adjacent(PolygonEdge{t1, prev3(pv1.vertex_id)});
    if (adjacent1 != t2 || adjacent2 != t2)
        refuse();
    // Across the fold: T1's edge a -> b and T2's edge b -> a.
    const PolygonEdge fold1{t1, next3(pv1.vertex_id)};
    const PolygonEdge fold2{t2, next3(pv2.vertex_id)};
    auto across1 = surface.polygon_adjacent_edge(fold1);
    auto across2 = surface.polygon_adjacent_edge(fold2);
    if (across1 && (across1->polygon_id == t1 || across1->polygon_id == t2))
        across1.reset();
    if (across2 && (across2->polygon_id == t1 || across2->polygon_id == t2))
        across2.reset();

    RemoveMultipleAdjacencyInfo info;
    info.removed_vertex = vertex;
    info.edge_vertices = {{a, b}};
    info.removed_edges = {{impl.edge_index(vertex, a), impl.edge_index(vertex, b)}};
    info.edge = impl.edge_index(a, b);
    info.removed_triangles = {{t1, t2}};

    const std::array<index_t, 2> old{{t1, t2}};
    impl.replace(old, {});
    if (across1 && across2) {
        impl.builder.set_polygon_adjacent(*across1, across2->polygon_id);
        impl.builder.set_polygon_adjacent(*across2, across1->polygon_id);
    }
    // a and b may have been left isolated by the fan repair when the fold hid their
    // other triangles; point them at a triangle across the fold.
    for (const index_t x : {a, b}) {
        if (!surface.is_vertex_isolated(x))
            continue;
        for (const auto& across : {across1, across2}) {
            if (!across)
                continue;
            if (const auto local = surface.vertex_in_polygon(across->polygon_id, x)) {
                impl.builder.associate_polygon_vertex_to_vertex(
                    PolygonVertex{across->polygon_id, *local}, x);
                break;
            }
        }
    }
    if (across1)
        info.touched_triangles.push_back(across1->polygon_id);
    if (across2)
        info.touched_triangles.push_back(across2->polygon_id);
    record_vertex_removal(vertex);
    return info;
}

// ---- Split-collapse -----------------------------------------------------------------

TriangulatedSurfaceModifier<2>::SplitCollapseInfo
TriangulatedSurfaceModifier<2>::split_collapse_edge(const PolygonEdge& edge,
                                                    const Point<2>& point_in) {
    constexpr const char* op = "split_collapse_edge";
    // A copy: the point may be read from storage that creating triangles grows.
    const Point<2> point = point_in;
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    impl.check_polygon_edge(edge, op);
    const index_t t = edge.polygon_id;
    const auto& tv = surface.polygon_vertices(t);
    const index_t a = tv[edge.edge_id];
    const index_t b = tv[next3(edge.edge_id)];
    const index_t w = tv[prev3(edge.edge_id)];
    const auto across = surface.polygon_adjacent_edge(edge);

    OldTriangles old{t};
    FreshTriangles fresh;
    index_t q = NO_ID;
    index_t x = NO_ID;
    if (across) {
        q = across->polygon_id;
        x = surface.polygon_vertex(PolygonVertex{q, prev3(across->edge_id)});
        if (impl.has_active_edge(w, x)) {
            fail(op, point, "Re-routing polygon edge ", edge.string(),
                 " through its apex would create edge (", w, " ", x,
                 "), which exists already");
        }
        const auto& pa = surface.point(a);
        const auto& pb = surface.point(b);
        const auto& px = surface.point(x);
        if (!ccw(pb, point, px) || !ccw(point, pa, px)) {
            fail(op, point, "Re-routing polygon edge ", edge.string(), " through ",
                 point.string(), " would make a flat or inverted triangle");
        }
        old.push_back(q);
        fresh.push_back({{{b, w, x}}, q});
        fresh.push_back({{{w, a, x}}, q});
    } else {
        if (surface.is_edge_on_border(PolygonEdge{t, next3(edge.edge_id)}) ||
            surface.is_edge_on_border(PolygonEdge{t, prev3(edge.edge_id)})) {
            fail(op, point, "Re-routing border edge ", edge.string(),
                 " through its apex needs the two other edges of its triangle inside "
                 "the surface");
        }
        if (surface.is_vertex_on_border(w)) {
            fail(op, point, "Re-routing border edge ", edge.string(), " through apex ", w,
                 ", which is on the border already, would pinch the surface");
        }
    }
    if (!(point == surface.point(w)) && !impl.fan_stays_valid(w, point, old)) {
        fail(op, point, "Moving apex ", w, " to ", point.string(),
             " would make a triangle around it flat or inverted");
    }

    SplitCollapseInfo info;
    info.apex_vertex = w;
    info.old_edge = impl.edge_index(a, b);
    info.old_edge_vertices = {{a, b}};
    const index_t nb_edges_before = surface.edges().nb_edges();
    const index_t first = impl.replace(old, fresh);
    impl.builder.set_point(w, point);
    info.new_route_edges = {{impl.edge_index(a, w), impl.edge_index(w, b)}};
    info.replaced_triangles = {{t, q}};
    if (across) {
        info.new_edge = impl.fresh_edge_index(w, x);
        impl.reset_reused_edges({info.new_edge}, nb_edges_before);
        info.new_triangles.push_back({first, q});
        info.new_triangles.push_back({first + 1, q});
    }
    return info;
}

TriangulatedSurfaceModifier<2>::SplitCollapseInfo
TriangulatedSurfaceModifier<2>::split_collapse_edge(const PolygonEdge& edge) {
    impl_->check_polygon_edge(edge, "split_collapse_edge");
    const index_t apex = impl_->surface.polygon_vertex(
        PolygonVertex{edge.polygon_id, prev3(edge.edge_id)});
    const Point<2> point = impl_->surface.point(apex);
    return TriangulatedSurfaceModifier<2>::split_collapse_edge(edge, point);
}

// ---- Vertex replacement ---------------------------------------------------------------

BijectiveMapping<index_t, index_t> TriangulatedSurfaceModifier<2>::replace_vertex(
    index_t old_vertex, index_t new_vertex) {
    constexpr const char* op = "replace_vertex";
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    impl.check_vertex(old_vertex, op);
    impl.check_vertex(new_vertex, op);
    if (old_vertex == new_vertex) {
        fail(op, {}, "Vertex ", old_vertex, " cannot replace itself");
    }
    if (surface.is_vertex_isolated(old_vertex)) {
        fail(op, {}, "Vertex ", old_vertex, " is not used by any active triangle");
    }
    if (!surface.is_vertex_isolated(new_vertex)) {
        fail(op, {}, "Vertex ", new_vertex,
             " is used by active triangles (the two fans would share a vertex)");
    }
    if (impl.surface.is_vertex_pinched(old_vertex)) {
        fail(op, {}, "Vertex ", old_vertex,
             " is where separate fans of triangles meet: they cannot move as one");
    }
    const auto& point = surface.point(new_vertex);
    if (!impl.fan_stays_valid(old_vertex, point, {})) {
        fail(op, point, "Replacing vertex ", old_vertex, " by vertex ", new_vertex,
             " would make a triangle flat or inverted");
    }
    const auto fan = surface.polygons_around_vertex(old_vertex);
    const auto around = surface.vertices_around_vertex(old_vertex);
    OldTriangles old;
    FreshTriangles fresh;
    for (const auto& pv : fan) {
        old.push_back(pv.polygon_id);
        auto vertices = surface.polygon_vertices(pv.polygon_id);
        vertices[pv.vertex_id] = new_vertex;
        fresh.push_back({vertices, pv.polygon_id});
    }
    absl::InlinedVector<index_t, 10> old_edges;
    for (const index_t x : around)
        old_edges.push_back(impl.edge_index(old_vertex, x));

    const index_t nb_edges_before = surface.edges().nb_edges();
    impl.replace(old, fresh, old_vertex, new_vertex);
    absl::InlinedVector<index_t, 10> new_edges;
    for (const index_t x : around)
        new_edges.push_back(impl.fresh_edge_index(new_vertex, x));
    // new_vertex was isolated: none of its edges was in use.
    impl.reset_reused_edges(new_edges, nb_edges_before);
    BijectiveMapping<index_t, index_t> mapping;
    mapping.reserve(around.size());
    for (std::size_t i = 0; i < around.size(); ++i) {
        impl.copy_edge_values(old_edges[i], new_edges[i]);
        mapping.map(old_edges[i], new_edges[i]);
    }
    record_vertex_merge(old_vertex, new_vertex);
    return mapping;
}

// ---- Activity -------------------------------------------------------------------------

bool TriangulatedSurfaceModifier<2>::is_triangle_active(index_t triangle) const {
    return impl_->is_active(triangle);
}

bool TriangulatedSurfaceModifier<2>::is_edge_active(index_t edge) const {
    const auto& edges = impl_->surface.edges();
    if (edge >= edges.nb_edges())
        return false;
    const auto& v = edges.edge_vertices(edge);
    return impl_->has_active_edge(v[0], v[1]);
}

void TriangulatedSurfaceModifier<2>::inactive_triangle(index_t triangle) {
    auto& impl = *impl_;
    if (triangle >= impl.surface.nb_polygons()) {
        fail("inactive_triangle", {}, "Triangle ", triangle, " out of range (",
             impl.surface.nb_polygons(), " triangles)");
    }
    if (!impl.is_active(triangle))
        return;
    const auto vertices = impl.surface.polygon_vertices(triangle);
    const auto adjacents = impl.surface.polygon_adjacents(triangle);
    const std::array<index_t, 1> old{{triangle}};
    impl.replace(old, {});
    // A corner with triangles left on both sides may now have two fans.
    for (local_index_t i = 0; i < 3; ++i) {
        const index_t x = vertices[i];
        const index_t a = adjacents[i];
        const index_t b = adjacents[prev3(i)];
        if (a == NO_ID || b == NO_ID)
            continue;
        const auto fan = impl.fan_through(a, x);
        if (std::any_of(fan.begin(), fan.end(),
                        [b](const PolygonVertex& pv) { return pv.polygon_id == b; }))
            continue;
        absl::InlinedVector<index_t, 4> triangles{a, b};
        const auto recorded = impl.surface.pinched_fan_polygons(x);
        triangles.insert(triangles.end(), recorded.begin(), recorded.end());
        impl.builder.set_pinched_fan_polygons(x, triangles);
    }
}

index_t TriangulatedSurfaceModifier<2>::nb_inactive_triangles() const {
    return impl_->nb_inactive;
}

bool TriangulatedSurfaceModifier<2>::is_vertex_pinched(index_t vertex) const {
    return impl_->surface.is_vertex_pinched(vertex);
}

// ---- Clean
// ------------------------------------------------------------------------------

std::vector<index_t> TriangulatedSurfaceModifier<2>::clean_triangles() {
    auto& impl = *impl_;
    const index_t nb = impl.surface.nb_polygons();
    std::vector<bool> to_delete(nb, false);
    for (index_t t = 0; t < nb && t < impl.inactive.size(); ++t)
        to_delete[t] = impl.inactive[t] != 0;
    // The builder drops the deleted polygons from the mesh's record of inactive ones,
    // which leaves it empty.
    return impl.builder.delete_polygons(to_delete);
}

std::vector<index_t> TriangulatedSurfaceModifier<2>::clean_edges() {
    auto& impl = *impl_;
    const auto& surface = impl.surface;
    const auto& edges = surface.edges();
    if (surface.vertex_numbering_stamp() != impl.released_numbering)
        impl.forget_released_edges();
    if (impl.nb_inactive == 0) {
        // Every triangle is active: only the released edges can be unused.
        std::vector<bool> unused(edges.nb_edges(), false);
        index_t nb_unused = 0;
        // Sorted and without repeats, the fan walks below visit the mesh in vertex
        // order rather than jumping about it.
        auto& released = impl.released_edges;
        for (auto& pair : released) {
            if (pair[1] < pair[0])
                std::swap(pair[0], pair[1]);
        }
        std::sort(released.begin(), released.end());
        released.erase(std::unique(released.begin(), released.end()), released.end());
        // The pairs of one first vertex are tested against its neighbours, found once:
        // a vertex of high valence that released many edges is walked around once.
        VerticesAroundVertex neighbours;
        std::optional<Positions<index_t>> lookup;
        index_t neighbours_of = NO_ID;
        for (const auto& pair : released) {
            const auto edge = edges.edge_from_vertices(pair);
            if (!edge || unused[*edge])
                continue;
            if (neighbours_of != pair[0]) {
                neighbours_of = pair[0];
                lookup.reset();
                neighbours = surface.vertices_around_vertex_in_every_fan(pair[0]);
                lookup.emplace(neighbours, impl.scan_limit);
            }
            if (!lookup->contains(pair[1])) {
                unused[*edge] = true;
                ++nb_unused;
            }
        }
        // On a manifold triangulation every interior edge has two polygon edges and
        // every border edge one. When the count does not match (edges made from
        // outside, non-manifold input), fall back to the full scan.
        std::size_t nb_border = 0;
        for (index_t t = 0; t < surface.nb_polygons(); ++t) {
            for (local_index_t e = 0; e < 3; ++e)
                nb_border += surface.is_edge_on_border(PolygonEdge{t, e}) ? 1 : 0;
        }
        const std::size_t nb_polygon_edges = 3 * std::size_t{surface.nb_polygons()};
        if ((nb_polygon_edges + nb_border) % 2 == 0 &&
            edges.nb_edges() - nb_unused == (nb_polygon_edges + nb_border) / 2) {
            impl.forget_released_edges();
            return impl.builder.delete_edges(unused);
        }
    }
    impl.forget_released_edges();
    return impl.builder.delete_isolated_edges();
}

std::vector<index_t> TriangulatedSurfaceModifier<2>::clean_vertices() {
    auto& impl = *impl_;
    std::vector<index_t> old2new;
    try {
        // The kernel checks, before changing anything, that no edge still uses a
        // vertex it would delete.
        old2new = impl.builder.delete_isolated_vertices();
    } catch (const VelmoraBasicException& e) {
        OrvaneCommonModifierCommonException error{
            {},
            "[TriangulatedSurfaceModifier::clean_vertices] An unused edge still uses ",
            "a vertex no triangle uses: clean the triangles and the edges first"};
        error.set_parent(VelmoraException{e});
        throw error;
    }
    impl.forget_released_edges();
    reset_vertex_history();
    return old2new;
}

TriangulatedSurfaceModifier<2>::CleanMappings TriangulatedSurfaceModifier<2>::clean() {
    CleanMappings mappings;
    mappings.triangles = clean_triangles();
    mappings.edges = clean_edges();
    mappings.vertices = clean_vertices();
    return mappings;
}

// The mesh's: the clean of another modifier over it renumbers this one's indices too.
index_t TriangulatedSurfaceModifier<2>::clean_stamp() const {
    return impl_->surface.numbering_stamp();
}

}  // namespace orvane
