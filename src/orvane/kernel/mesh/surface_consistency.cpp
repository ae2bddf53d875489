/*
 * Checks a 2D triangle surface for structural errors and returns them as readable messages instead
 * of throwing. A one-shot Checker walks the mesh in a fixed order. It first checks polygon ranges,
 * repeated vertices, adjacency and orientation, then vertex pairs shared by polygon sides, then
 * each vertex's link to a polygon, and finally the edge set if the mesh has one. Every message
 * goes through report, which stops adding once options.max_problems messages exist, and most loops
 * also stop at that point. Inactive polygons are only checked for range and repeated vertices;
 * active polygons and vertices that point at them are reported.
 */
#include <orvane/kernel/mesh/surface_consistency.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>

#include <orvane/kernel/basic/velmora_exception.hpp>
#include <orvane/kernel/geometry/predicates.hpp>

namespace orvane {

namespace {

class Checker {
public:
    Checker(const SurfaceMesh<2>& surface, const SurfaceConsistencyOptions& options)
        : surface_(surface), options_(options) {}

    // Later checks skip polygons that valid_polygon rejects, since check_polygons has already
    // reported them.
    std::vector<std::string> run() {
        check_polygons();
        check_shared_sides();
        check_vertices();
        if (surface_.are_edges_enabled())
            check_edges();
        // problems_ is moved out, so run is meant to be called once per Checker.
        return std::move(problems_);
    }

private:
    // With max_problems set to 0, nothing is ever reported.
    bool full() const { return problems_.size() >= options_.max_problems; }
    template <typename... Args>
    void report(const Args&... args) {
        if (!full())
            problems_.push_back(absl::StrCat(args...));
    }
    bool active(index_t p) const {
        // A predicate in the options replaces the mesh's own inactive flag.
        return options_.is_polygon_active ? options_.is_polygon_active(p)
                                          : !surface_.is_polygon_inactive(p);
    }
    bool valid_polygon(index_t p) const {
        const auto& v = surface_.polygon_vertices(p);
        const index_t n = surface_.nb_vertices();
        // Range check of all three ids, done before any point or neighbor lookup uses them.
        return v[0] < n && v[1] < n && v[2] < n;
    }

    void check_polygons() {
        const index_t nb_polygons = surface_.nb_polygons();
        const index_t nb_vertices = surface_.nb_vertices();
        for (index_t p = 0; p < nb_polygons && !full(); ++p) {
            const auto& v = surface_.polygon_vertices(p);
            if (!valid_polygon(p)) {
                report("Polygon ", p, " has a vertex out of range (", v[0], " ", v[1],
                       " ", v[2], "; ", nb_vertices, " vertices)");
                // Further checks would index with the bad ids, so this polygon is skipped.
                continue;
            }
            // A repeated vertex is reported, but the polygon still goes through the remaining
            // checks.
            if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
                report("Polygon ", p, " repeats a vertex (", v[0], " ", v[1], " ", v[2],
                       ")");
            }
            if (!active(p))
                continue;
            for (local_index_t e = 0; e < 3; ++e)
                check_adjacency(PolygonEdge{p, e});
            if (options_.check_orientation) {
                // Each triangle must have SIDE::positive orientation. Zero is reported as flat and
                // the other sign as inverted.
                const auto side = orient2d(surface_.point(v[0]), surface_.point(v[1]),
                                           surface_.point(v[2]));
                if (side != SIDE::positive) {
                    report("Polygon ", p,
                           side == SIDE::zero ? " is flat" : " is inverted",
                           " (vertices ", v[0], " ", v[1], " ", v[2], ")");
                }
            }
        }
    }

    void check_adjacency(const PolygonEdge& pe) {
        const auto adjacent = surface_.polygon_adjacent(pe);
        // No neighbor means a border side, which is accepted here.
        if (!adjacent)
            return;
        const index_t q = *adjacent;
        if (q >= surface_.nb_polygons()) {
            report("Polygon edge ", pe.string(), " has adjacent ", q, " out of range");
            return;
        }
        if (q == pe.polygon_id) {
            report("Polygon edge ", pe.string(), " is adjacent to its own polygon");
            return;
        }
        if (!active(q)) {
            report("Active polygon edge ", pe.string(),
                   " is adjacent to inactive polygon ", q);
            return;
        }
        // An invalid neighbor was already reported by check_polygons, so its sides are not read.
        if (!valid_polygon(q))
            return;
        const auto [a, b] = surface_.polygon_edge_vertices(pe);
        // The neighbor's side that joins the same two vertices, if it has one.
        const auto back = surface_.polygon_adjacent_edge(pe);
        if (!back) {
            report("Polygon edge ", pe.string(), " (", a, " ", b,
                   ") is adjacent to polygon ", q, ", which does not have that edge");
            return;
        }
        const auto [c, d] = surface_.polygon_edge_vertices(*back);
        // Consistently oriented neighbors run a shared side in opposite directions, so side (a, b)
        // must meet (b, a). Both polygons of a pair run this check, so one mismatch can be
        // reported from each side.
        if (!(c == b && d == a)) {
            report("Polygon edge ", pe.string(), " and its adjacent ", back->string(),
                   " run in the same direction (inconsistent orientation)");
        }
        const auto reverse = surface_.polygon_adjacent(*back);
        // The neighbor's side must point back at this polygon; a missing link is shown as
        // "border".
        if (!reverse || *reverse != pe.polygon_id) {
            report("Adjacency is not symmetric: ", pe.string(), " -> ", q, " but ",
                   back->string(), " -> ", reverse ? absl::StrCat(*reverse) : "border");
        }
    }

    // The local adjacency checks cannot see two active polygons on the same two vertices
    // that both record a border there (a crack), nor a third polygon on that edge.
    void check_shared_sides() {
        // (vertex pair, polygon edge), sorted: the reports come in a fixed order.
        std::vector<std::pair<std::uint64_t, PolygonEdge>> sides;
        // Only active, valid triangles without repeated vertices contribute, three sides each.
        for (index_t p = 0; p < surface_.nb_polygons(); ++p) {
            if (!active(p) || !valid_polygon(p))
                continue;
            const auto& v = surface_.polygon_vertices(p);
            if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
                continue;
            for (local_index_t e = 0; e < 3; ++e) {
                auto [a, b] = surface_.polygon_edge_vertices(PolygonEdge{p, e});
                if (b < a)
                    std::swap(a, b);
                // The unordered pair is packed into a 64-bit key, with the smaller id in the high
                // 32 bits. Vertices 7 and 3 give (3 << 32) | 7, so sides over the same pair sort
                // together whatever their direction.
                sides.push_back({(std::uint64_t{a} << 32) | b, PolygonEdge{p, e}});
            }
        }
        std::sort(sides.begin(), sides.end());
        // Each pass handles one run of equal keys, the range [i, end).
        for (std::size_t i = 0; i < sides.size() && !full();) {
            std::size_t end = i;
            while (end < sides.size() && sides[end].first == sides[i].first)
                ++end;
            const auto a = static_cast<index_t>(sides[i].first >> 32);
            const auto b = static_cast<index_t>(sides[i].first & 0xffffffffU);
            const PolygonEdge& first = sides[i].second;
            // Three or more sides on one pair are reported only when check_manifold_edges is set.
            // A single side is a border and passes silently.
            if (end - i > 2) {
                if (options_.check_manifold_edges) {
                    report("Vertices ", a, " and ", b, " are joined by ", end - i,
                           " polygon edges (non-manifold edge)");
                }
            } else if (end - i == 2) {
                const PolygonEdge& second = sides[i + 1].second;
                // An empty optional never equals an id, so a border recorded on either side makes
                // this true and is reported as a crack.
                if (surface_.polygon_adjacent(first) != second.polygon_id ||
                    surface_.polygon_adjacent(second) != first.polygon_id) {
                    report("Polygon edges ", first.string(), " and ", second.string(),
                           " join vertices ", a, " and ", b,
                           " but are not adjacent to each other (a crack)");
                }
            }
            i = end;
        }
    }

    void check_vertices() {
        const index_t nb_vertices = surface_.nb_vertices();
        const index_t nb_polygons = surface_.nb_polygons();
        // Marks vertices used by active, valid polygons, so an unused vertex with no polygon link
        // is accepted.
        std::vector<bool> used(nb_vertices, false);
        for (index_t p = 0; p < nb_polygons; ++p) {
            if (!active(p) || !valid_polygon(p))
                continue;
            for (const auto v : surface_.polygon_vertices(p))
                used[v] = true;
        }
        for (index_t v = 0; v < nb_vertices && !full(); ++v) {
            // The vertex's stored link to one of its polygon corners, if any.
            const auto pv = surface_.polygon_around_vertex(v);
            if (!pv) {
                if (used[v])
                    report("Vertex ", v, " is used by an active polygon but isolated");
                continue;
            }
            // The link is range-checked before it is followed.
            if (pv->polygon_id >= nb_polygons || pv->vertex_id > 2) {
                report("Vertex ", v, " points at polygon vertex ", pv->string(),
                       " out of range");
                continue;
            }
            if (!active(pv->polygon_id)) {
                report("Vertex ", v, " points at inactive polygon ", pv->polygon_id);
                continue;
            }
            // The linked corner must be this vertex.
            if (surface_.polygon_vertex(*pv) != v) {
                report("Vertex ", v, " points at polygon vertex ", pv->string(),
                       ", which is vertex ", surface_.polygon_vertex(*pv));
                continue;
            }
            // The walk around the vertex is run only for its exception. A failure becomes a report
            // instead of ending the whole check.
            try {
                surface_.polygons_around_vertex(v);
            } catch (const VelmoraBasicException&) {
                report("Vertex ", v, ": the adjacencies around it never close");
            }
        }
    }

    void check_edges() {
        const auto& edges = surface_.edges();
        const index_t nb_vertices = surface_.nb_vertices();
        for (index_t e = 0; e < edges.nb_edges() && !full(); ++e) {
            const auto& v = edges.edge_vertices(e);
            // Endpoints are range-checked before the lookup uses them.
            if (v[0] >= nb_vertices || v[1] >= nb_vertices) {
                report("Edge ", e, " has a vertex out of range (", v[0], " ", v[1], ")");
                continue;
            }
            // Edges must be stored with the smaller vertex first; equal ends also fail this test.
            if (!(v[0] < v[1])) {
                report("Edge ", e, " vertices are not sorted (", v[0], " ", v[1], ")");
            }
            const auto found = edges.edge_from_vertices(v);
            // Also reported when the lookup returns some other id, for example another edge on the
            // same pair.
            if (!found || *found != e) {
                report("Edge ", e, " (", v[0], " ", v[1],
                       ") is not found from its vertices");
            }
        }
        for (index_t p = 0; p < surface_.nb_polygons() && !full(); ++p) {
            if (!active(p) || !valid_polygon(p))
                continue;
            for (local_index_t i = 0; i < 3; ++i) {
                const auto v = surface_.polygon_edge_vertices(PolygonEdge{p, i});
                // Each side of an active, valid polygon must have an edge in the set.
                if (!edges.edge_from_vertices(v)) {
                    report("Polygon edge ", PolygonEdge{p, i}.string(), " (", v[0], " ",
                           v[1], ") is missing from the edge set");
                }
            }
        }
    }

    // Held by reference: the Checker lives only for one call of check_surface_consistency, within
    // the lifetime of both arguments.
    const SurfaceMesh<2>& surface_;
    const SurfaceConsistencyOptions& options_;
    std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> check_surface_consistency(
    const SurfaceMesh<2>& surface, const SurfaceConsistencyOptions& options) {
    // Builds a temporary Checker for each call.
    return Checker{surface, options}.run();
}

}  // namespace orvane
