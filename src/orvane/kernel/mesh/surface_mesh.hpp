#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include <orvane/kernel/basic/attribute_manager.hpp>
#include <orvane/kernel/basic/common.hpp>
#include <orvane/kernel/basic/large_array_allocator.hpp>
#include <orvane/kernel/geometry/bounding_box.hpp>
#include <orvane/kernel/geometry/point.hpp>
#include <orvane/kernel/geometry/segment.hpp>
#include <orvane/kernel/geometry/triangle.hpp>
#include <orvane/kernel/mesh/mesh_element.hpp>
#include <orvane/kernel/mesh/surface_edges.hpp>
#include <orvane/kernel/mesh/vertex_set.hpp>

namespace orvane {

using PolygonsAroundVertex = absl::InlinedVector<PolygonVertex, 10>;
using VerticesAroundVertex = absl::InlinedVector<index_t, 10>;
using PolygonEdgesAroundEdge = absl::InlinedVector<PolygonEdge, 2>;

template <index_t dimension>
class SurfaceMeshBuilder;

namespace internal {
// A polygon's vertices and, per polygon edge, the polygon across it (NO_ID on the
// border), side by side on one cache line: a walk around a vertex reads both of every
// polygon it crosses, and on a large mesh each polygon is a cache miss of its own.
struct alignas(32) PolygonRecord {
    std::array<index_t, 3> vertices;
    std::array<index_t, 3> adjacents;
};

// The polygons an editor has taken out of the mesh without deleting them yet (see
// SurfaceMesh::is_polygon_inactive). Kept with the mesh, so that every editor of it
// sees them, the one that comes after an editor that did not clean up included.
struct InactivePolygons {
    // flags[p] != 0: polygon p is inactive; polygons beyond the end are active (the
    // flags grow only when a polygon is deactivated).
    LargeVector<std::uint8_t> flags;
    index_t count{0};
};
}  // namespace internal

// A surface made of triangles (every polygon has three vertices).
//
// Storage is flat: per polygon three vertex indices and three adjacent polygons
// (NO_ID on the border), per vertex one point and one incident polygon vertex
// (NO_ID when isolated). Every query is O(1) or O(valence).
//
// nb_polygons() counts every stored polygon. A modifier that deactivates polygons
// detaches them (no adjacency to them, no vertex pointing at them) and records them in
// the mesh (is_polygon_inactive) until it deletes them.
//
// Walks around a vertex follow adjacencies only: a non-manifold vertex (two fans
// touching at one vertex) exposes only the fan of its incident polygon, and a
// non-manifold edge (no adjacency, see SurfaceMeshBuilder::compute_polygon_adjacencies)
// behaves as a border edge. Every walk is bounded by nb_polygons() steps and throws a
// VelmoraBasicException when adjacencies form a cycle that never returns (broken mesh).
//
// Orientation words below assume counter-clockwise polygons (positive area).
template <index_t dimension>
class SurfaceMesh : public VertexSet {
public:
    SurfaceMesh();
    ~SurfaceMesh() override;
    SurfaceMesh(SurfaceMesh&& other) noexcept;
    SurfaceMesh& operator=(SurfaceMesh&& other) noexcept;

    static std::unique_ptr<SurfaceMesh> create();
    // Geometry, polygons, adjacencies, incident pointers, the records of pinched vertices
    // and inactive polygons, the edge set when enabled, and every vertex, polygon and
    // edge attribute (deep copies, flags kept).
    std::unique_ptr<SurfaceMesh> clone() const;

    // ---- Vertices -------------------------------------------------------------
    const Point<dimension>& point(index_t vertex) const;
    // The polygon vertex the vertex points at; empty for an isolated vertex.
    std::optional<PolygonVertex> polygon_around_vertex(index_t vertex) const;
    bool is_vertex_isolated(index_t vertex) const;
    // A hint, for a caller about to visit scattered vertices: starts loading the
    // vertex's point and incident polygon vertex. Does nothing out of range.
    void prefetch_vertex(index_t vertex) const;
    // True when a border edge (polygon edge without adjacent) of the incident fan
    // touches the vertex. False for an isolated vertex.
    bool is_vertex_on_border(index_t vertex) const;

    // Polygons of the fan of the incident polygon, as polygon vertices at `vertex`.
    // Order: interior vertex: counter-clockwise, starting at the incident polygon
    // (polygon_around_vertex). Border vertex: counter-clockwise from the polygon whose
    // edge starting at `vertex` is on the border to the polygon whose edge ending at
    // `vertex` is on the border. Empty for an isolated vertex. O(valence).
    PolygonsAroundVertex polygons_around_vertex(index_t vertex) const;
    // The fan through `start` (same order), which need not be the incident one: where
    // separate fans meet at a vertex, each is reached from one of its polygons.
    PolygonsAroundVertex polygons_around_vertex(const PolygonVertex& start) const;
    // ---- Vertices where separate fans meet ----------------------------------------
    // Deactivating triangles can leave a vertex with several fans that touch only
    // there. The modifier that does so records one polygon of each fan here; walks
    // from the incident polygon (the queries above and below) see a single fan.
    bool has_pinched_vertices() const;
    bool is_vertex_pinched(index_t vertex) const;
    // One polygon of each fan of a vertex where several meet; empty for other vertices.
    // Valid until the next change of the mesh.
    absl::Span<const index_t> pinched_fan_polygons(index_t vertex) const;
    // polygons_around_vertex, then the vertex's other fans, each in the same order.
    PolygonsAroundVertex polygons_around_vertex_in_every_fan(index_t vertex) const;
    // vertices_around_vertex, then the neighbours in the vertex's other fans (each fan
    // in the same order), without repetition.
    VerticesAroundVertex vertices_around_vertex_in_every_fan(index_t vertex) const;
    // Whether a polygon uses both vertices (false for a == b). Walks the two fans
    // together and stops when one of them is done, so a vertex of high valence costs no
    // more than its partner's valence; a finished fan answers for its vertex unless the
    // vertex is recorded as pinched (below), whose other fans are then walked too. Exact
    // when every vertex where separate fans meet is recorded, as the modifier keeps
    // them; an unrecorded one is seen through its incident fan alone.
    bool are_vertices_joined(index_t a, index_t b) const;

    // Vertices sharing a polygon edge with `vertex`, without repetition. Order: for each
    // polygon of polygons_around_vertex in its order, the far end of its edge starting
    // at `vertex`; then, for a border vertex, the far end of the last polygon's edge
    // ending at `vertex` (so a border vertex lists its two border neighbours first and
    // last). O(valence).
    VerticesAroundVertex vertices_around_vertex(index_t vertex) const;

    // ---- Inactive polygons --------------------------------------------------------
    // Polygons a modifier has deactivated and not deleted yet: detached, their
    // vertices still readable. Every modifier of the mesh reads and writes this record.
    index_t nb_inactive_polygons() const;
    bool is_polygon_inactive(index_t polygon) const;

    // ---- Tables -----------------------------------------------------------------
    // The stored tables themselves, for the inner loops of mesh editors that read many
    // polygons per operation: record p holds polygon p's vertices and adjacents, entry
    // v vertex v's point. No checks; valid until the mesh next changes.
    absl::Span<const internal::PolygonRecord> polygon_records() const;
    absl::Span<const Point<dimension>> point_table() const;

    // ---- Polygons -------------------------------------------------------------
    // Every stored polygon, detached ones included.
    index_t nb_polygons() const;
    local_index_t nb_polygon_vertices(index_t /*polygon*/) const { return 3; }
    index_t polygon_vertex(const PolygonVertex& polygon_vertex) const;
    const std::array<index_t, 3>& polygon_vertices(index_t polygon) const;
    // Local index of `vertex` in `polygon`, empty when the polygon does not use it.
    std::optional<local_index_t> vertex_in_polygon(index_t polygon, index_t vertex) const;
    // vertex 0 is the start of the edge, vertex 1 its end.
    index_t polygon_edge_vertex(const PolygonEdge& polygon_edge,
                                local_index_t vertex) const;
    std::array<index_t, 2> polygon_edge_vertices(const PolygonEdge& polygon_edge) const;
    PolygonVertex next_polygon_vertex(const PolygonVertex& polygon_vertex) const;
    PolygonVertex previous_polygon_vertex(const PolygonVertex& polygon_vertex) const;
    PolygonEdge next_polygon_edge(const PolygonEdge& polygon_edge) const;
    PolygonEdge previous_polygon_edge(const PolygonEdge& polygon_edge) const;

    // The polygon across the edge; empty on the border.
    std::optional<index_t> polygon_adjacent(const PolygonEdge& polygon_edge) const;
    // The polygons across the three edges of a polygon (NO_ID on the border), in the
    // order of its edges.
    const std::array<index_t, 3>& polygon_adjacents(index_t polygon) const;
    // The edge of the adjacent polygon joining the same two vertices; empty on the
    // border (and when the stored adjacent polygon does not share the edge: broken mesh).
    std::optional<PolygonEdge> polygon_adjacent_edge(
        const PolygonEdge& polygon_edge) const;
    bool is_edge_on_border(const PolygonEdge& polygon_edge) const;
    bool is_polygon_on_border(index_t polygon) const;
    // The border edge that follows `border_edge` along its border loop: it starts
    // where `border_edge` ends, and the polygons stay on the same side. Found by turning
    // around that vertex, O(valence). Throws a VelmoraBasicException when `border_edge`
    // is not on the border.
    PolygonEdge next_on_border(const PolygonEdge& border_edge) const;
    // The border edge that ends where `border_edge` starts (inverse of next_on_border).
    PolygonEdge previous_on_border(const PolygonEdge& border_edge) const;

    // Polygon edges joining the two vertices (either direction). Order: first those
    // running from vertices[0] to vertices[1], then those from vertices[1] to
    // vertices[0], each group in the order of polygons_around_vertex(vertices[0]). When
    // that fan holds none (vertices[0] non-manifold, the edge in another fan), the fan of
    // vertices[1] is searched instead, same grouping, and failing that the other fans of
    // vertices[0] where several meet. At most one per direction on a manifold surface.
    // O(valence).
    PolygonEdgesAroundEdge polygons_from_edge_vertices(
        const std::array<index_t, 2>& vertices) const;
    // The polygon edge running from `from` to `to`, empty when there is none (searched
    // in the fan of `from`, then in the fan of `to`, then in the other fans of `from`
    // where several meet).
    std::optional<PolygonEdge> polygon_edge_from_vertices(index_t from, index_t to) const;

    // ---- Geometry ---------------------------------------------------------------
    Triangle<dimension> triangle(index_t polygon) const;
    Segment<dimension> polygon_edge_segment(const PolygonEdge& polygon_edge) const;
    // Unsigned area.
    double polygon_area(index_t polygon) const;
    // Signed area, positive for counter-clockwise polygons (dimension 2).
    double polygon_signed_area(index_t polygon) const;
    Point<dimension> polygon_barycenter(index_t polygon) const;
    double edge_length(const PolygonEdge& polygon_edge) const;
    Point<dimension> edge_barycenter(const PolygonEdge& polygon_edge) const;
    // True when the longest edge is shorter than GLOBAL_EPSILON or the opposite
    // vertex lies within GLOBAL_EPSILON of the line of the longest edge (smallest
    // height <= GLOBAL_EPSILON).
    bool is_polygon_degenerated(index_t polygon) const;
    // Box of every vertex (isolated ones included).
    BoundingBox<dimension> bounding_box() const;

    AttributeManager& polygon_attribute_manager() const;

    // ---- Edges ------------------------------------------------------------------
    // Creates the edge set from the polygons if it does not exist yet; the builder
    // keeps it in step afterwards. Const: the edge set is derived data.
    void enable_edges() const;
    void disable_edges() const;
    bool are_edges_enabled() const;
    // Throws a VelmoraBasicException when edges are not enabled.
    const SurfaceEdges<dimension>& edges() const;

    // Capacity-based bytes allocated by the surface: polygon and vertex arrays, edge
    // set, and the values of every attribute.
    std::size_t allocated_bytes() const;

protected:
    void copy_surface(const SurfaceMesh& from);

private:
    friend class SurfaceMeshBuilder<dimension>;
    // Appends the fan's neighbours missing from `result`, in vertices_around_vertex's
    // order.
    void add_fan_neighbours(const PolygonsAroundVertex& fan,
                            VerticesAroundVertex& result) const;
    // The recorded fans of `vertex` other than its incident one.
    absl::InlinedVector<PolygonsAroundVertex, 1> other_fans(index_t vertex) const;
    // The fan of `vertex` (empty when isolated) when it is of ordinary size: false, with
    // `fan` untouched, for a vertex of high valence.
    bool small_fan(index_t vertex, PolygonsAroundVertex& fan) const;
    // Walks the fans of a and b one polygon of each in turn, handing each to
    // visit(k, polygon vertex) (k: 0 for a's fan, 1 for b's) until visit returns true
    // (then -1) or a fan is done (then its k). Costs about twice the smaller valence.
    template <typename Visit>
    int walk_fans_together(index_t a, index_t b, const Visit& visit) const;
    // polygons_from_edge_vertices from the fan of vertices[1] when neither end is
    // pinched, that fan is done first, and the edge has at most one polygon edge each
    // way (so the order of the fan of vertices[0] does not matter); else empty.
    std::optional<PolygonEdgesAroundEdge> edge_polygons_from_smaller_fan(
        const std::array<index_t, 2>& vertices) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    // Beside the Impl rather than in it: a modifier keeps a reference to the record,
    // which must stay valid when another mesh is moved into this one.
    internal::InactivePolygons inactive_;
};

using SurfaceMesh2D = SurfaceMesh<2>;

}  // namespace orvane
