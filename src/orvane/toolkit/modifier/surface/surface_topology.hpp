#pragma once

// Topological tests shared by the constraint predicates and the simulations: can a
// local operation be made without breaking the manifold (link condition, pinches),
// duplicating an edge, folding a vertex into a double adjacency, or leaving a vertex
// without triangles. Geometry is not looked at. Every test is O(valence) at most. At the
// apexes, fans are counted only up to four triangles, and an edge between them is
// looked up in the edge set before any walk: the ring of edges around a vertex of high
// valence, which all have it as apex, does not cost the square of its valence.

#include <algorithm>
#include <optional>
#include <utility>

#include <orvane/kernel/basic/common.hpp>
#include <orvane/kernel/mesh/mesh_element.hpp>
#include <orvane/kernel/mesh/triangulated_surface.hpp>
#include <orvane/toolkit/modifier/surface/positions.hpp>

namespace orvane::detail {

inline local_index_t next3(local_index_t i) {
    return i == 2 ? 0 : i + 1;
}
inline local_index_t prev3(local_index_t i) {
    return i == 0 ? 2 : i - 1;
}

// A polygon edge (t, e) from a to b with apex c, and across it, when it is interior,
// the polygon edge of triangle q with apex d.
struct EdgeStar {
    index_t t{NO_ID};
    index_t a{NO_ID};
    index_t b{NO_ID};
    index_t c{NO_ID};
    std::optional<PolygonEdge> across;
    index_t q{NO_ID};
    index_t d{NO_ID};
};

inline EdgeStar edge_star(const TriangulatedSurface<2>& surface,
                          const PolygonEdge& edge) {
    EdgeStar star;
    star.t = edge.polygon_id;
    const auto& v = surface.polygon_vertices(edge.polygon_id);
    star.a = v[edge.edge_id];
    star.b = v[next3(edge.edge_id)];
    star.c = v[prev3(edge.edge_id)];
    star.across = surface.polygon_adjacent_edge(edge);
    if (star.across) {
        star.q = star.across->polygon_id;
        star.d =
            surface.polygon_vertex(PolygonVertex{star.q, prev3(star.across->edge_id)});
    }
    return star;
}

template <typename List>
bool list_contains(const List& list, index_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether a fan holds the triangle: false for a triangle a modifier has detached.
inline bool fan_holds(const PolygonsAroundVertex& fan, index_t triangle) {
    for (const auto& pv : fan) {
        if (pv.polygon_id == triangle)
            return true;
    }
    return false;
}

// Whether an interior vertex whose fan has `remaining` triangles after an operation
// is folded (two triangles sharing both edges) or a vertex is left without triangles.
inline bool is_broken_fan(index_t remaining, bool on_border) {
    return remaining == 0 || (!on_border && remaining <= 2);
}

// The number of triangles of the vertex's fan (the one of its incident triangle),
// counted up to four (a larger fan answers 4), and whether that fan is open (the vertex
// on the border; meaningful below four). A vertex with four triangles or more is neither
// folded nor left alone by losing one, so the checks need no more, and walking the
// whole fan of a vertex of high valence would cost its valence for every edge around it.
inline std::pair<index_t, bool> small_fan_size(const TriangulatedSurface<2>& surface,
                                               index_t vertex) {
    constexpr index_t cap = 4;
    const auto incident = surface.polygon_around_vertex(vertex);
    if (!incident)
        return {0, false};
    // The triangle across local edge e of `from`, with the vertex's place in it; none on
    // the border. Adjacencies that do not lead to a triangle of the vertex are left to
    // the kernel's walk, which reports them.
    const auto step = [&](const PolygonVertex& from,
                          local_index_t e) -> std::optional<PolygonVertex> {
        const auto next = surface.polygon_adjacent(PolygonEdge{from.polygon_id, e});
        if (!next)
            return std::nullopt;
        const auto local = surface.vertex_in_polygon(*next, vertex);
        if (!local) {
            surface.polygons_around_vertex(vertex);
            return std::nullopt;
        }
        return PolygonVertex{*next, *local};
    };
    index_t count = 1;
    // Across the edges ending at the vertex, until the start comes back or the border.
    for (PolygonVertex current = *incident;;) {
        const auto next = step(current, prev3(current.vertex_id));
        if (!next)
            break;
        if (next->polygon_id == incident->polygon_id)
            return {count, false};
        if (++count >= cap)
            return {cap, false};
        current = *next;
    }
    // Open: the rest lies across the edges starting at the vertex.
    for (PolygonVertex current = *incident;;) {
        const auto next = step(current, current.vertex_id);
        if (!next)
            return {count, true};
        if (++count >= cap)
            return {cap, true};
        current = *next;
    }
}

// Whether the vertex is folded or left alone once one of its triangles goes.
inline bool loses_fan(const TriangulatedSurface<2>& surface, index_t vertex) {
    const auto [n, on_border] = small_fan_size(surface, vertex);
    return n <= 3 && is_broken_fan(n - 1, on_border);
}

// Whether an active triangle has an edge between a and b, in any fan of a. A pair
// that is not in the surface's edge set has no triangle at all (every triangle's edges
// are in the set as long as it is enabled): only a pair that is there costs the walk,
// of the smaller of the two fans.
inline bool joined(const TriangulatedSurface<2>& surface, index_t a, index_t b) {
    if (surface.are_edges_enabled() && !surface.edges().edge_from_vertices({{a, b}}))
        return false;
    return surface.are_vertices_joined(a, b);
}

// A double adjacency: exactly two triangles around an interior vertex, adjacent to
// each other across both of the vertex's edges. Asked of every vertex of every triangle
// the optimisers look at, so it reads the incident triangle's two adjacents instead of
// walking the fan: when both edges at the vertex border the same other triangle, that
// triangle closes the fan.
inline bool is_double_adjacency(const TriangulatedSurface<2>& surface, index_t vertex) {
    const auto incident = surface.polygon_around_vertex(vertex);
    if (!incident)
        return false;
    const index_t t1 = incident->polygon_id;
    const local_index_t lv = incident->vertex_id;
    const auto t2 = surface.polygon_adjacent(PolygonEdge{t1, lv});
    return t2 && *t2 != t1 && surface.polygon_adjacent(PolygonEdge{t1, prev3(lv)}) == t2;
}

// One walk around a vertex, giving its fan, whether it is on the border and its
// neighbours in the order of vertices_around_vertex.
struct VertexFan {
    VertexFan(const TriangulatedSurface<2>& surface, index_t vertex) {
        if (surface.is_vertex_isolated(vertex))
            return;
        fan = surface.polygons_around_vertex(vertex);
        const auto& first = fan.front();
        on_border =
            !surface.polygon_adjacent(PolygonEdge{first.polygon_id, first.vertex_id});
        for (const auto& pv : fan) {
            neighbours.push_back(
                surface.polygon_vertices(pv.polygon_id)[next3(pv.vertex_id)]);
        }
        if (on_border) {
            const auto& last = fan.back();
            neighbours.push_back(
                surface.polygon_vertices(last.polygon_id)[prev3(last.vertex_id)]);
        }
    }
    index_t size() const { return static_cast<index_t>(fan.size()); }

    PolygonsAroundVertex fan;
    VerticesAroundVertex neighbours;
    bool on_border{false};
};

// Collapse of the polygon edge of `star` (either way: the topology does not depend on
// which end stays): the triangle is attached, the link condition holds, an interior
// edge does not join two border vertices, and no vertex is folded or left alone. One
// walk around each of the four vertices involved; the walks around the edge's ends are
// left in `fan_a` and `fan_b` (as far as the test got) for callers that need them too.
inline bool is_collapse_topologically_valid(const TriangulatedSurface<2>& surface,
                                            const EdgeStar& star,
                                            std::optional<VertexFan>& fan_a,
                                            std::optional<VertexFan>& fan_b) {
    fan_a.reset();
    fan_b.reset();
    // Where separate fans meet the modifier refuses collapses.
    if (surface.is_vertex_pinched(star.a) || surface.is_vertex_pinched(star.b))
        return false;
    fan_a.emplace(surface, star.a);
    if (!fan_holds(fan_a->fan, star.t))
        return false;
    fan_b.emplace(surface, star.b);
    // The link condition: no common neighbour but the apexes. The shorter list is
    // searched, so a vertex of high valence costs its walk, not a table of its
    // neighbours, and two of them not the product of theirs.
    const bool a_shorter = fan_a->neighbours.size() <= fan_b->neighbours.size();
    const Positions<index_t> shorter(a_shorter ? fan_a->neighbours : fan_b->neighbours,
                                     LINEAR_SCAN_LIMIT);
    for (const index_t x : a_shorter ? fan_b->neighbours : fan_a->neighbours) {
        if (x == star.a || x == star.b || x == star.c || x == star.d)
            continue;
        if (shorter.contains(x))
            return false;
    }
    if (star.across && fan_a->on_border && fan_b->on_border)
        return false;
    const index_t removed = star.across ? 2 : 1;
    const index_t merged = fan_a->size() + fan_b->size() - 2 * removed;
    if (is_broken_fan(merged, fan_a->on_border || fan_b->on_border))
        return false;
    for (const index_t apex : {star.c, star.d}) {
        if (apex == NO_ID)
            continue;
        const auto [n, on_border] = small_fan_size(surface, apex);
        if (is_broken_fan(n - 1, on_border))
            return false;
    }
    return true;
}

inline bool is_collapse_topologically_valid(const TriangulatedSurface<2>& surface,
                                            const PolygonEdge& edge) {
    std::optional<VertexFan> fan_a;
    std::optional<VertexFan> fan_b;
    return is_collapse_topologically_valid(surface, edge_star(surface, edge), fan_a,
                                           fan_b);
}

// Swap of an interior polygon edge (a, b) into (c, d): the edge (c, d) does not exist
// yet and neither a nor b is folded.
inline bool is_swap_topologically_valid(const TriangulatedSurface<2>& surface,
                                        const PolygonEdge& edge) {
    const auto star = edge_star(surface, edge);
    if (!star.across || star.c == star.d)
        return false;
    if (joined(surface, star.c, star.d))
        return false;
    for (const index_t end : {star.a, star.b}) {
        if (loses_fan(surface, end))
            return false;
    }
    return true;
}

// Re-routing of the polygon edge through its apex w: interior, the new edge (w, x) does
// not exist yet and neither end is folded; border, the two other edges of the triangle
// are interior and w is not on the border.
inline bool is_split_collapse_topologically_valid(const TriangulatedSurface<2>& surface,
                                                  const PolygonEdge& edge) {
    const auto star = edge_star(surface, edge);
    // An active triangle lies in the only fan of its vertex; where several meet (as
    // recorded in the mesh), it must lie in the incident one.
    if (surface.is_polygon_inactive(star.t) ||
        (surface.is_vertex_pinched(star.a) &&
         !fan_holds(surface.polygons_around_vertex(star.a), star.t))) {
        return false;
    }
    // An apex where separate fans meet would move them all (conservative: a check
    // would have to walk each).
    if (surface.is_vertex_pinched(star.c))
        return false;
    if (star.across) {
        if (star.c == star.d)
            return false;
        if (joined(surface, star.c, star.d))
            return false;
        for (const index_t end : {star.a, star.b}) {
            if (loses_fan(surface, end))
                return false;
        }
        return true;
    }
    if (surface.is_edge_on_border(PolygonEdge{star.t, next3(edge.edge_id)}) ||
        surface.is_edge_on_border(PolygonEdge{star.t, prev3(edge.edge_id)})) {
        return false;
    }
    return !surface.is_vertex_on_border(star.c);
}

}  // namespace orvane::detail
