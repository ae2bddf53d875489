/*
 * Implements the 2D constraint modifier, where every operation keeps the immutable vertices and
 * forbidden edges in step with the mesh. Each operation checks the local edge index, reads the
 * edge's star (ends a and b, own apex c, optional twin edge and its apex d), and validates any
 * apex. It then calls the surface modifier and updates the constraints only after that call
 * returns. The star and neighbour lists must be read before the mutation, because the mutation
 * rewrites the topology they come from. The free predicates change nothing: they combine topology
 * tests with the constraints into bitmask verdicts.
 */
#include <orvane/toolkit/modifier/surface/triangulated_surface_constraint_modifier.hpp>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include <orvane/kernel/geometry/distance.hpp>
#include <orvane/kernel/geometry/predicates.hpp>
#include <orvane/toolkit/modifier/common/modifier_common_exception.hpp>
#include <orvane/toolkit/modifier/surface/surface_topology.hpp>

namespace orvane {

namespace {

using CommonConstraints = ConstraintModifier::CommonConstraints;

// Prefixes the class and operation name to the message. Being noreturn, it lets callers go on
// after a failed check without an explicit return.
template <typename... Args>
[[noreturn]] void fail(const char* operation, const Args&... message) {
    throw OrvaneCommonModifierCommonException(
        nullptr, "[TriangulatedSurfaceConstraintModifier::", operation, "] ", message...);
}

// A triangle has local edges 0 to 2, so anything larger is rejected before the star lookup reads
// the polygon. The id is cast to int so it prints as a number.
void check_local_edge(const PolygonEdge& edge, const char* where) {
    if (edge.edge_id > 2) {
        throw OrvaneCommonModifierCommonException(
            nullptr, "[", where, "] Local edge ", static_cast<int>(edge.edge_id),
            " out of range in polygon edge ", edge.string());
    }
}

// The tolerance is inclusive: a distance exactly equal to GLOBAL_EPSILON still counts as on the
// edge. The nearest point is unused.
bool lies_on_edge(const TriangulatedSurface<2>& surface, index_t vertex, index_t a,
                  index_t b) {
    const auto [distance, nearest] = point_segment_distance(
        surface.point(vertex), Segment<2>{surface.point(a), surface.point(b)});
    return distance <= GLOBAL_EPSILON;
}

// The vertex `apex` names, which must be opposite the edge in one of its triangles
// (`own_only`: in the edge's own triangle); NO_ID when no apex is given.
index_t apex_vertex(const TriangulatedSurface<2>& surface, const detail::EdgeStar& star,
                    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex,
                    bool own_only, const char* where) {
    if (!apex)
        return NO_ID;
    // Swap passes own_only false, so either opposite vertex is accepted. Split-collapse passes
    // true, so only c is accepted.
    const index_t w = surface.polygon_vertex(*apex);
    if (w == star.c || (!own_only && star.across && w == star.d))
        return w;
    throw OrvaneCommonModifierCommonException(
        nullptr, "[", where, "] Apex ", apex->string(), " (vertex ", w,
        ") is not opposite polygon edge ", edge.string(),
        own_only ? " in its triangle" : " in either of its triangles");
}

// An isolated vertex returns an empty list rather than walking a fan that does not exist.
std::vector<index_t> fan_triangles(const TriangulatedSurface<2>& surface,
                                   index_t vertex) {
    std::vector<index_t> triangles;
    if (surface.is_vertex_isolated(vertex))
        return triangles;
    for (const auto& pv : surface.polygons_around_vertex(vertex))
        triangles.push_back(pv.polygon_id);
    return triangles;
}

// `removed` lives on as `kept`: its immutability and its forbidden edges (to its
// neighbours `around_removed`, listed before the merge) follow it; the collapsed edge
// itself is gone.
void follow_merge(CommonConstraints& constraints, index_t removed, index_t kept,
                  const VerticesAroundVertex& around_removed) {
    // Immutability is moved only if the removed vertex had it, so an immutable kept vertex stays
    // immutable either way.
    if (constraints.immuable_vertices.contains(removed)) {
        constraints.immuable_vertices.remove(removed);
        constraints.immuable_vertices.add(kept);
    }
    auto& forbidden = constraints.forbidden_edges;
    // With no forbidden edges there is nothing to carry, so the neighbour walk is skipped.
    if (forbidden.empty())
        return;
    forbidden.remove(removed, kept);
    // For example, if (removed, x) was forbidden, it becomes (kept, x). The pair (removed, kept)
    // is skipped because that edge no longer exists.
    for (const index_t x : around_removed) {
        if (x == kept || !forbidden.contains(removed, x))
            continue;
        forbidden.remove(removed, x);
        forbidden.add(kept, x);
    }
}

// The edge (a, b) now runs through w (NO_ID: it is simply gone).
void follow_reroute(CommonConstraints& constraints, index_t a, index_t b, index_t w) {
    auto& forbidden = constraints.forbidden_edges;
    // Only forbidden edges are re-routed. For a free edge, the swap or split-collapse leaves the
    // constraints untouched.
    if (!forbidden.contains(a, b))
        return;
    forbidden.remove(a, b);
    if (w != NO_ID) {
        forbidden.add(a, w);
        forbidden.add(w, b);
    }
}

// Both split-collapse forms: the edge is re-routed through the apex, so its constraints
// follow the reroute; the triangles reported are the apex's new fan.
template <typename SplitCollapse>
ConstraintModifier::SplitInfo split_collapse_following(
    const TriangulatedSurface<2>& surface, CommonConstraints& constraints,
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex,
    const SplitCollapse& split_collapse) {
    constexpr const char* where =
        "TriangulatedSurfaceConstraintModifier::split_collapse_edge";
    check_local_edge(edge, where);
    // The star and apex are resolved before split_collapse runs, so a bad apex throws while the
    // mesh is still unchanged.
    const auto star = detail::edge_star(surface, edge);
    const index_t w = apex_vertex(surface, star, edge, apex, true, where);
    const auto record = split_collapse();
    // This runs only after the modifier returns. If the modifier throws, the constraints still
    // match the untouched mesh.
    follow_reroute(constraints, star.a, star.b, w);
    ConstraintModifier::SplitInfo info;
    info.vertex = record.apex_vertex;
    // The reported triangles are the apex's fan after the change, not a record from the modifier.
    info.triangles = fan_triangles(surface, record.apex_vertex);
    return info;
}

}  // namespace

// Holds the caller's surface and modifier pair and gives short accessors to both halves.
struct TriangulatedSurfaceConstraintModifier<2>::Impl {
    explicit Impl(ModifiableObject<TriangulatedSurface<2>> modifiable_in)
        : modifiable(modifiable_in) {}

    const TriangulatedSurface<2>& surface() const { return modifiable.object; }
    TriangulatedSurfaceModifier<2>& modifier() { return modifiable.modifier; }

    // Runs `collapse` (a surface modifier collapse) and brings the constraints along.
    template <typename Collapse>
    CollapseEdgeInfo collapse(CommonConstraints& constraints, index_t a, index_t b,
                              Collapse&& do_collapse) {
        // Both neighbour lists are taken before the collapse, because the removed vertex's fan is
        // gone afterwards. Which end was removed is known only from the record.
        const auto around_a = surface().vertices_around_vertex(a);
        const auto around_b = surface().vertices_around_vertex(b);
        const auto record = do_collapse();
        // The record names the survivor first and the merged vertices second. Only one vertex is
        // merged here.
        const index_t kept = record.vertex.first;
        const index_t removed = record.vertex.second.front();
        follow_merge(constraints, removed, kept, removed == a ? around_a : around_b);
        CollapseEdgeInfo info;
        info.vertex = kept;
        info.triangles = fan_triangles(surface(), kept);
        return info;
    }

    ModifiableObject<TriangulatedSurface<2>> modifiable;
};

// The constraints are moved into the base class. Impl only wraps the modifiable object.
TriangulatedSurfaceConstraintModifier<2>::TriangulatedSurfaceConstraintModifier(
    ModifiableObject<TriangulatedSurface<2>> modifiable_surface,
    CommonConstraints constraints)
    : ConstraintModifier(std::move(constraints)),
      impl_(std::make_unique<Impl>(modifiable_surface)) {}

// The move operations and destructor are defaulted here, where Impl is complete, as unique_ptr
// needs for a pimpl.
TriangulatedSurfaceConstraintModifier<2>::TriangulatedSurfaceConstraintModifier(
    TriangulatedSurfaceConstraintModifier&& other) noexcept = default;
TriangulatedSurfaceConstraintModifier<2>& TriangulatedSurfaceConstraintModifier<
    2>::operator=(TriangulatedSurfaceConstraintModifier&& other) noexcept = default;
TriangulatedSurfaceConstraintModifier<2>::~TriangulatedSurfaceConstraintModifier() =
    default;

ModifiableObject<TriangulatedSurface<2>>&
TriangulatedSurfaceConstraintModifier<2>::modifiable_surface() {
    return impl_->modifiable;
}
const ModifiableObject<TriangulatedSurface<2>>&
TriangulatedSurfaceConstraintModifier<2>::modifiable_surface() const {
    return impl_->modifiable;
}

ConstraintModifier::CollapseEdgeInfo
TriangulatedSurfaceConstraintModifier<2>::collapse_edge(const PolygonEdge& edge,
                                                        const Point<2>& point) {
    check_local_edge(edge, "TriangulatedSurfaceConstraintModifier::collapse_edge");
    auto& impl = *impl_;
    // The star gives the ends a and b, so collapse can pick the removed end's neighbour list.
    const auto star = detail::edge_star(impl.surface(), edge);
    return impl.collapse(constraints(), star.a, star.b,
                         [&] { return impl.modifier().collapse_edge(edge, point); });
}

ConstraintModifier::CollapseEdgeInfo TriangulatedSurfaceConstraintModifier<
    2>::collapse_edge(const PolygonEdge& edge, const OrientedEdgeVertices& vertices) {
    constexpr const char* op = "collapse_edge";
    check_local_edge(edge, "TriangulatedSurfaceConstraintModifier::collapse_edge");
    auto& impl = *impl_;
    const auto& surface = impl.surface();
    const auto star = detail::edge_star(surface, edge);
    // The pair must be the edge's two ends, in either order. Any other pair is refused before the
    // mesh changes.
    if (!((vertices.removed == star.a && vertices.kept == star.b) ||
          (vertices.removed == star.b && vertices.kept == star.a))) {
        fail(op, "Vertices (removed ", vertices.removed, ", kept ", vertices.kept,
             ") are not the two vertices of polygon edge ", edge.string(), " (", star.a,
             " ", star.b, ")");
    }
    // A copy: the kept vertex's point is rewritten by the collapse.
    const Point<2> point = surface.point(vertices.kept);
    auto& modifier = impl.modifier();
    // The branches pick the form of collapse whose survivor is vertices.kept. If kept is a, the
    // polygon edge is used directly. Otherwise the twin edge is used, which starts at b. On a
    // border edge, the global edge is used when its first vertex is kept. Failing that, a survives
    // at kept's point.
    return impl.collapse(constraints(), star.a, star.b, [&] {
        if (vertices.kept == star.a)
            return modifier.collapse_edge(edge, point);
        if (star.across)
            return modifier.collapse_edge(*star.across, point);
        // The edge is taken from the surface itself, so the lookup is expected to find it, and
        // value() is not guarded.
        const index_t index =
            surface.edges().edge_from_vertices({{star.a, star.b}}).value();
        if (surface.edges().edge_vertices(index)[0] == vertices.kept)
            return modifier.collapse_edge(index, point);
        return modifier.collapse_edge(edge, point);
    });
}

ConstraintModifier::SplitInfo TriangulatedSurfaceConstraintModifier<2>::split_edge(
    const PolygonEdge& edge, const Point<2>& point) {
    check_local_edge(edge, "TriangulatedSurfaceConstraintModifier::split_edge");
    auto& impl = *impl_;
    // The old ends are read before the split, so a forbidden edge can be replaced by its two
    // halves through the new vertex m.
    const auto star = detail::edge_star(impl.surface(), edge);
    const auto record = impl.modifier().split_edge(edge, point);
    const index_t m = record.new_vertex;
    auto& forbidden = constraints().forbidden_edges;
    if (forbidden.contains(star.a, star.b)) {
        forbidden.remove(star.a, star.b);
        forbidden.add(star.a, m);
        forbidden.add(m, star.b);
    }
    SplitInfo info;
    info.vertex = m;
    for (const auto& pair : record.first_side_triangles)
        info.triangles.push_back(pair.first);
    for (const auto& pair : record.second_side_triangles)
        info.triangles.push_back(pair.first);
    return info;
}

std::vector<index_t> TriangulatedSurfaceConstraintModifier<2>::swap_edge(
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex) {
    constexpr const char* where = "TriangulatedSurfaceConstraintModifier::swap_edge";
    check_local_edge(edge, where);
    auto& impl = *impl_;
    const auto star = detail::edge_star(impl.surface(), edge);
    // Any opposite vertex may serve as the apex here, because a swap can send the edge through
    // either triangle.
    const index_t w = apex_vertex(impl.surface(), star, edge, apex, false, where);
    const auto record = impl.modifier().swap_edge(edge);
    // This runs after the swap, so a throwing swap leaves the constraints unchanged.
    follow_reroute(constraints(), star.a, star.b, w);
    std::vector<index_t> triangles;
    for (const auto& pair : record.new_triangles)
        triangles.push_back(pair.first);
    return triangles;
}

// Both overloads share the helper and differ only in whether the apex moves to a point.
ConstraintModifier::SplitInfo TriangulatedSurfaceConstraintModifier<
    2>::split_collapse_edge(const PolygonEdge& edge, const Point<2>& point,
                            const std::optional<PolygonVertex>& apex) {
    auto& impl = *impl_;
    return split_collapse_following(impl.surface(), constraints(), edge, apex, [&] {
        return impl.modifier().split_collapse_edge(edge, point);
    });
}

ConstraintModifier::SplitInfo
TriangulatedSurfaceConstraintModifier<2>::split_collapse_edge(
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex) {
    auto& impl = *impl_;
    return split_collapse_following(impl.surface(), constraints(), edge, apex, [&] {
        return impl.modifier().split_collapse_edge(edge);
    });
}

ConstraintModifier::RemoveAdjacencyInfo
TriangulatedSurfaceConstraintModifier<2>::remove_double_adjacency(index_t vertex) {
    // Even with keep false, an immutable vertex is still kept by the check in
    // do_remove_double_adjacency.
    return do_remove_double_adjacency(vertex, false);
}

ConstraintModifier::RemoveAdjacencyInfo
TriangulatedSurfaceConstraintModifier<2>::do_remove_double_adjacency(index_t vertex,
                                                                     bool keep) {
    constexpr const char* op = "remove_double_adjacency";
    auto& impl = *impl_;
    const auto& surface = impl.surface();
    auto& modifier = impl.modifier();
    auto& common = constraints();
    // Immutability forces the keeping path whatever the caller asked.
    keep = keep || common.immuable_vertices.contains(vertex);
    RemoveAdjacencyInfo info;
    if (!keep) {
        const auto record = modifier.remove_double_adjacency(vertex);
        // These are the ends of the edge that the removal merges.
        const index_t a = record.edge_vertices[0];
        const index_t b = record.edge_vertices[1];
        auto& forbidden = common.forbidden_edges;
        // If either spoke was forbidden, the constrained path a-vertex-b becomes the single edge
        // (a, b). Both spokes are removed because the vertex is gone.
        if (forbidden.contains(vertex, a) || forbidden.contains(vertex, b)) {
            forbidden.remove(vertex, a);
            forbidden.remove(vertex, b);
            forbidden.add(a, b);
        }
        // Triangles the removal deactivated are left out of the report.
        for (const index_t t : record.touched_triangles) {
            if (modifier.is_triangle_active(t))
                info.triangles.push_back(t);
        }
        return info;
    }

    // Everything the re-insertion needs is checked before the fold is removed.
    if (vertex >= surface.nb_vertices() ||
        !detail::is_double_adjacency(surface, vertex)) {
        fail(op, "Vertex ", vertex,
             " is not a double adjacency (exactly two triangles around it, adjacent "
             "across both of its edges)");
    }
    const auto fan = surface.polygons_around_vertex(vertex);
    const index_t t1 = fan[0].polygon_id;
    const index_t t2 = fan[1].polygon_id;
    const local_index_t lv = fan[0].vertex_id;
    const auto& v1 = surface.polygon_vertices(t1);
    // a and b are the vertices after and before the fold vertex in t1. The fold's outer edges
    // therefore join a and b.
    const index_t a = v1[detail::next3(lv)];
    const index_t b = v1[detail::prev3(lv)];
    // The point is copied because the vertex is removed before u is placed there.
    const Point<2> point = surface.point(vertex);
    const auto& pa = surface.point(a);
    const auto& pb = surface.point(b);
    // The split below measures from whichever end its polygon edge starts at, and the
    // rounded distance may differ with the direction: both must pass here.
    const double distance =
        std::max(std::get<0>(point_segment_distance(point, Segment<2>{pa, pb})),
                 std::get<0>(point_segment_distance(point, Segment<2>{pb, pa})));
    // The negated comparisons make a NaN distance fail too. For example, a point within tolerance
    // of the segment but also within tolerance of a is refused, because u would coincide with a.
    if (!(distance <= GLOBAL_EPSILON) ||
        !(point_point_distance(point, pa) > GLOBAL_EPSILON) ||
        !(point_point_distance(point, pb) > GLOBAL_EPSILON)) {
        fail(op, "Vertex ", vertex, " must be kept but does not lie on edge (", a, " ", b,
             ") away from its ends: it cannot take the place of the fold");
    }
    // In each fold triangle this is the local edge from a to b, opposite the vertex. Across it
    // lies the outer triangle that the split will cut.
    const PolygonEdge fold1{t1, detail::next3(lv)};
    const PolygonEdge fold2{t2, detail::next3(fan[1].vertex_id)};
    index_t sides = 0;
    for (const auto& fold : {fold1, fold2}) {
        const auto across = surface.polygon_adjacent_edge(fold);
        // A border side has nothing across it, and an edge whose twin is in the fold itself would
        // vanish with the fold. Neither side gets a new triangle.
        if (!across || across->polygon_id == t1 || across->polygon_id == t2)
            continue;
        ++sides;
        const auto ends = surface.polygon_edge_vertices(*across);
        // prev3 of the across edge's id gives the vertex opposite that edge. This is the apex of
        // both new triangles on this side.
        const index_t x = surface.polygon_vertex(
            PolygonVertex{across->polygon_id, detail::prev3(across->edge_id)});
        const auto& px = surface.point(x);
        // Both halves, (end0, point, x) and (point, end1, x), must turn strictly
        // counter-clockwise. A flat triangle is refused like an inverted one.
        if (orient2d(surface.point(ends[0]), point, px) != SIDE::positive ||
            orient2d(point, surface.point(ends[1]), px) != SIDE::positive) {
            fail(op, "Vertex ", vertex, " must be kept but splitting edge (", a, " ", b,
                 ") at it would make a flat or inverted triangle");
        }
    }
    // Without an outer triangle the edge (a, b) would not survive the removal, so there would be
    // nothing to split.
    if (sides == 0) {
        fail(op, "Vertex ", vertex,
             " must be kept but no triangle would be left on edge (", a, " ", b, ")");
    }

    modifier.remove_double_adjacency(vertex);
    // The merged edge is found again by its ends, because the removal renumbered nothing but did
    // change which triangles hold it.
    const auto split_edges = surface.polygons_from_edge_vertices({{a, b}});
    const auto split = modifier.split_edge(split_edges.front(), point);
    const index_t u = split.new_vertex;
    // The removal recorded the vertex as gone; it lives on as u.
    modifier.record_vertex_merge(vertex, u);
    auto& forbidden = common.forbidden_edges;
    // Both flags are read before the removals below, which would erase them.
    const bool forbidden_a = forbidden.contains(vertex, a);
    const bool forbidden_b = forbidden.contains(vertex, b);
    forbidden.remove(vertex, a);
    forbidden.remove(vertex, b);
    if (forbidden_a)
        forbidden.add(u, a);
    if (forbidden_b)
        forbidden.add(u, b);
    // A forbidden (a, b) now runs through u, so it is replaced by its two halves as in split_edge.
    if (forbidden.contains(a, b)) {
        forbidden.remove(a, b);
        forbidden.add(a, u);
        forbidden.add(u, b);
    }
    if (common.immuable_vertices.contains(vertex)) {
        common.immuable_vertices.remove(vertex);
        common.immuable_vertices.add(u);
    }
    info.vertex = u;
    for (const auto& pair : split.first_side_triangles)
        info.triangles.push_back(pair.first);
    for (const auto& pair : split.second_side_triangles)
        info.triangles.push_back(pair.first);
    return info;
}

TriangulatedSurfaceModifier<2>::CleanMappings
TriangulatedSurfaceConstraintModifier<2>::clean() {
    // The modifier compacts first, and the constraints are then renumbered with its vertex
    // mapping. Reversing this order would leave the mapping unknown.
    auto mappings = impl_->modifier().clean();
    constraints().renumber_vertices(mappings.vertices);
    return mappings;
}

// ---- Predicates -----------------------------------------------------------------------

ALLOWED_COLLAPSE_VERTEX_VERTEX allowed_collapse_edge_by_constraints(
    const ModifiableObject<TriangulatedSurface<2>>& modifiable_surface,
    const PolygonEdge& edge, const CommonConstraints& constraints) {
    check_local_edge(edge, "allowed_collapse_edge_by_constraints");
    // Triangles the modifier has deactivated give no verdict beyond none, before any star is read.
    if (!modifiable_surface.modifier.is_triangle_active(edge.polygon_id))
        return ALLOWED_COLLAPSE_VERTEX_VERTEX::none;
    const auto& surface = modifiable_surface.object;
    const auto star = detail::edge_star(surface, edge);
    const bool protect_border = constraints.is_border_protected();
    // Ends that must stay whatever the fans hold (an incident triangle with a border
    // edge at the vertex puts it on the border): the verdict is settled without the
    // walks, which around a vertex of high valence cost its valence.
    const auto surely_kept = [&](index_t x) {
        if (constraints.immuable_vertices.contains(x))
            return true;
        if (!protect_border)
            return false;
        // Only one incident triangle is checked. Its two edges at x, the one leaving x and the one
        // arriving at x, decide the border test. A vertex with no triangle is not surely kept.
        const auto incident = surface.polygon_around_vertex(x);
        return incident &&
               (surface.is_edge_on_border(PolygonEdge{*incident}) ||
                surface.is_edge_on_border(PolygonEdge{
                    incident->polygon_id, detail::prev3(incident->vertex_id)}));
    };
    if (surely_kept(star.a) && surely_kept(star.b))
        return ALLOWED_COLLAPSE_VERTEX_VERTEX::none;
    // The test walks both ends' fans, which the constraints below read again.
    std::optional<detail::VertexFan> fan_a;
    std::optional<detail::VertexFan> fan_b;
    // This fills fan_a and fan_b. The dereferences below rely on the test having set both when it
    // returns true.
    if (!detail::is_collapse_topologically_valid(surface, star, fan_a, fan_b))
        return ALLOWED_COLLAPSE_VERTEX_VERTEX::none;
    const auto& forbidden = constraints.forbidden_edges;
    // The collapsed edge itself being forbidden blocks both directions.
    if (forbidden.contains(star.a, star.b))
        return ALLOWED_COLLAPSE_VERTEX_VERTEX::none;
    const auto removable = [&](index_t x, const detail::VertexFan& fan) {
        if (constraints.immuable_vertices.contains(x))
            return false;
        // Without border protection or forbidden edges, only immutability matters, and the fan is
        // never read.
        if (!protect_border && forbidden.empty())
            return true;
        if (protect_border && fan.on_border)
            return false;
        for (const index_t y : fan.neighbours) {
            if (forbidden.contains(x, y))
                return false;
        }
        return true;
    };
    // Bit value 1 means a may be removed, and 2 means b may be removed. For example, a free a and
    // an immutable b give 1.
    const std::uint8_t verdict =
        (removable(star.a, *fan_a) ? 1 : 0) | (removable(star.b, *fan_b) ? 2 : 0);
    return static_cast<ALLOWED_COLLAPSE_VERTEX_VERTEX>(verdict);
}

bool is_swap_edge_allowed_by_constraints(
    const ModifiableObject<TriangulatedSurface<2>>& modifiable_surface,
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex,
    const CommonConstraints& constraints) {
    constexpr const char* where = "is_swap_edge_allowed_by_constraints";
    check_local_edge(edge, where);
    if (!modifiable_surface.modifier.is_triangle_active(edge.polygon_id))
        return false;
    const auto& surface = modifiable_surface.object;
    const auto star = detail::edge_star(surface, edge);
    // A given apex is checked, and an exception thrown if it is wrong, even when the swap would be
    // refused anyway.
    const index_t w = apex_vertex(surface, star, edge, apex, false, where);
    if (!detail::is_swap_topologically_valid(surface, edge))
        return false;
    if (constraints.forbidden_edges.contains(star.a, star.b))
        return w != NO_ID && lies_on_edge(surface, w, star.a, star.b);
    return true;
}

ALLOWED_COLLAPSE_EDGE_VERTEX allowed_split_collapse_edge_by_constraints(
    const ModifiableObject<TriangulatedSurface<2>>& modifiable_surface,
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex,
    const CommonConstraints& constraints) {
    constexpr const char* where = "allowed_split_collapse_edge_by_constraints";
    check_local_edge(edge, where);
    if (!modifiable_surface.modifier.is_triangle_active(edge.polygon_id))
        return ALLOWED_COLLAPSE_EDGE_VERTEX::none;
    const auto& surface = modifiable_surface.object;
    const auto star = detail::edge_star(surface, edge);
    const index_t w = apex_vertex(surface, star, edge, apex, true, where);
    if (!detail::is_split_collapse_topologically_valid(surface, edge))
        return ALLOWED_COLLAPSE_EDGE_VERTEX::none;
    // The test uses star.c. A given apex must equal c here, because own_only is true.
    const bool on_edge = lies_on_edge(surface, star.c, star.a, star.b);
    bool edge_may_go = true;
    if (constraints.forbidden_edges.contains(star.a, star.b) && !(w != NO_ID && on_edge))
        edge_may_go = false;
    // A border edge has no twin. Under a fixed border it may disappear only into an apex lying on
    // it, keeping the border's shape.
    if (!star.across &&
        constraints.border_constraint == ConstraintModifier::BORDER_CONSTRAINT::fixed &&
        !on_edge) {
        edge_may_go = false;
    }
    const bool vertex_may_move =
        !constraints.immuable_vertices.contains(star.c) &&
        !(constraints.is_border_protected() && surface.is_vertex_on_border(star.c));
    // Bit value 1 means the edge may go, and 2 means the apex may move. For example, a forbidden
    // edge with no apex and a free apex gives 2.
    const std::uint8_t verdict = (edge_may_go ? 1 : 0) | (vertex_may_move ? 2 : 0);
    return static_cast<ALLOWED_COLLAPSE_EDGE_VERTEX>(verdict);
}

}  // namespace orvane
