/*
 * Edits a triangle surface mesh in place: it adds vertices, points and three-vertex polygons,
 * keeps each vertex's incident polygon corner, the polygon adjacencies, the optional edge table
 * and the records of pinched fans, and deletes polygons, vertices or edges with renumbering. All
 * methods read and write the mesh's shared implementation (points, incident, polygons, attributes,
 * pinched, edges) and its inactive flags. Adjacencies are not derived when polygons are created,
 * so compute_polygon_adjacencies or set_polygon_adjacent must follow. Edges that use an unused
 * vertex must be removed with delete_isolated_edges before delete_isolated_vertices, which
 * otherwise throws.
 */
#include <orvane/kernel/mesh/surface_mesh_builder.hpp>

#include <algorithm>
#include <vector>

#include <orvane/kernel/basic/velmora_exception.hpp>
#include <orvane/kernel/mesh/surface_mesh_impl.hpp>

namespace orvane {

namespace {

// Cyclic successor of a triangle corner, 0→1→2→0; local edge i runs from corner i to corner
// next3(i).
inline local_index_t next3(local_index_t i) {
    return i == 2 ? 0 : i + 1;
}
// Cyclic predecessor, 0→2, 1→0, 2→1; edge prev3(i) is the one that ends at corner i.
inline local_index_t prev3(local_index_t i) {
    return i == 0 ? 2 : i - 1;
}

}  // namespace

// Keeps a reference to the mesh, so the mesh must outlive the builder; the vertex-set base is
// given the same mesh.
template <index_t dimension>
SurfaceMeshBuilder<dimension>::SurfaceMeshBuilder(SurfaceMesh<dimension>& mesh)
    : VertexSetBuilder(mesh), mesh_(mesh) {}
template <index_t dimension>
SurfaceMeshBuilder<dimension>::~SurfaceMeshBuilder() = default;

// Heap-allocates a builder bound to `mesh`.
template <index_t dimension>
std::unique_ptr<SurfaceMeshBuilder<dimension>> SurfaceMeshBuilder<dimension>::create(
    SurfaceMesh<dimension>& mesh) {
    return std::make_unique<SurfaceMeshBuilder<dimension>>(mesh);
}

// ---- Vertices --------------------------------------------------------------------

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_vertex() {
    // Returns the index of the single new vertex.
    return create_vertices(1);
}

// The base adds the vertex entries and returns the first new index; points and incident then grow
// to match. With 10 vertices and nb = 3 it returns 10, and the new vertices are 10, 11 and 12.
// Their incident entries are default PolygonVertex values, the same value
// disassociate_polygon_vertex_from_vertex writes.
template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_vertices(index_t nb) {
    auto& impl = *mesh_.impl_;
    const index_t first = create_vertex_entries(nb);
    impl.points.resize(first + nb);
    impl.incident.resize(first + nb);
    return first;
}

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_point(const Point<dimension>& point) {
    // A copy: the point may live in a vertex attribute, which grows with the vertices.
    const Point<dimension> copy = point;
    return create_points(absl::MakeConstSpan(&copy, 1));
}

// Appends the points as new vertices and returns the first new index.
template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_points(
    absl::Span<const Point<dimension>> points) {
    const auto& own = mesh_.impl_->points;
    // A span that starts inside the mesh's own point storage could be invalidated by the resize
    // below, so it is copied first; the recursive call then sees storage outside the mesh and does
    // not recurse again.
    if (internal::starts_within(points.data(), points.size(), own.data(), own.size())) {
        const std::vector<Point<dimension>> copy(points.begin(), points.end());
        return create_points(copy);
    }
    const index_t first = create_vertices(static_cast<index_t>(points.size()));
    std::copy(points.begin(), points.end(), mesh_.impl_->points.begin() + first);
    return first;
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::set_point(index_t vertex,
                                              const Point<dimension>& point) {
    // Only existing vertices can be moved; no vertex is created here.
    if (vertex >= mesh_.nb_vertices()) {
        throw VelmoraBasicException("[SurfaceMeshBuilder::set_point] Vertex ", vertex,
                                    " out of range (", mesh_.nb_vertices(), " vertices)");
    }
    mesh_.impl_->points[vertex] = point;
}

// Reserves the point, incident and base vertex storage together so that later create_vertices
// calls grow all three without reallocating.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::reserve_vertices(index_t capacity) {
    mesh_.impl_->points.reserve(capacity);
    mesh_.impl_->incident.reserve(capacity);
    reserve_vertex_entries(capacity);
}

// ---- Polygons --------------------------------------------------------------------

namespace {

// The checks below run for every polygon an operation touches: the test stays inline,
// the message is built out of line.
[[noreturn, gnu::cold, gnu::noinline]] void bad_polygon(const std::array<index_t, 3>& v,
                                                        index_t nb_vertices,
                                                        const char* op) {
    // Called only after check_polygon failed: an out-of-range vertex is reported first, and the
    // final throw is reached only when all three are in range, so the failure was a repeated
    // vertex.
    for (local_index_t i = 0; i < 3; ++i) {
        if (v[i] >= nb_vertices) {
            throw VelmoraBasicException("[SurfaceMeshBuilder::", op, "] Vertex ", v[i],
                                        " out of range (", nb_vertices, " vertices)");
        }
    }
    throw VelmoraBasicException("[SurfaceMeshBuilder::", op,
                                "] A triangle needs three different vertices, got ", v[0],
                                " ", v[1], " ", v[2]);
}
// Rejects a triangle with any vertex index ≥ nb_vertices or any two equal corners; the failure
// branch is marked unlikely.
inline void check_polygon(const std::array<index_t, 3>& v, index_t nb_vertices,
                          const char* op) {
    if (__builtin_expect(v[0] >= nb_vertices || v[1] >= nb_vertices ||
                             v[2] >= nb_vertices || v[0] == v[1] || v[1] == v[2] ||
                             v[2] == v[0],
                         0))
        bad_polygon(v, nb_vertices, op);
}

}  // namespace

// Returns the index of the new polygon.
template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_polygon(
    const std::array<index_t, 3>& vertices) {
    return create_polygons(absl::MakeConstSpan(&vertices, 1));
}

// No edge flags and no edge output: every side gets an edge when edges are enabled.
template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_polygons(
    absl::Span<const std::array<index_t, 3>> polygons) {
    return append_polygons(polygons, {}, {});
}

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::create_polygons_with_edges(
    absl::Span<const std::array<index_t, 3>> polygons,
    absl::Span<const std::uint8_t> existing_edges,
    absl::Span<std::array<index_t, 3>> edges) {
    // Both spans need one entry per polygon; bit i of a flag byte marks side i (corner i to corner
    // next3(i)), and edges[p][i] receives that side's edge index.
    if (existing_edges.size() != polygons.size() || edges.size() != polygons.size()) {
        throw VelmoraBasicException("[SurfaceMeshBuilder::create_polygons_with_edges] ",
                                    polygons.size(), " polygons with ",
                                    existing_edges.size(), " edge flags and ",
                                    edges.size(), " edge entries");
    }
    return append_polygons(polygons, existing_edges, edges);
}

// Shared body of both create_polygons forms; returns the index of the first appended polygon.
template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::append_polygons(
    absl::Span<const std::array<index_t, 3>> polygons,
    absl::Span<const std::uint8_t> existing_edges,
    absl::Span<std::array<index_t, 3>> edges) {
    auto& impl = *mesh_.impl_;
    const index_t nb_vertices = mesh_.nb_vertices();
    // Every polygon is validated before anything is appended, so a bad entry throws with the mesh
    // unchanged.
    for (const auto& p : polygons)
        check_polygon(p, nb_vertices, "create_polygons");
    // Keeps every polygon index below NO_ID so that NO_ID still means "none"; the subtraction form
    // avoids overflowing current count + new count.
    if (polygons.size() > NO_ID - 1 - impl.polygons.size()) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::create_polygons] Too many polygons");
    }
    const index_t first = impl.nb_polygons();
    // New polygons start with no adjacent polygon on any side.
    for (const auto& p : polygons)
        impl.polygons.push_back({p, {{NO_ID, NO_ID, NO_ID}}});
    // Only vertices that have no incident corner yet get one, pointing at the first new polygon
    // corner that uses them; existing pointers are left alone.
    for (index_t p = first; p < impl.nb_polygons(); ++p) {
        const auto& pvs = impl.polygons[p].vertices;
        for (local_index_t i = 0; i < 3; ++i) {
            auto& incident = impl.incident[pvs[i]];
            if (incident.polygon_id == NO_ID)
                incident = PolygonVertex{p, i};
        }
    }
    impl.polygon_attributes.resize(impl.nb_polygons());
    if (impl.edges) {
        auto& e = *impl.edges->impl_;
        // The probes land at random places of a large map: issue them all first so
        // that their cache misses overlap instead of queueing one after the other.
        for (index_t p = 0; p < polygons.size(); ++p) {
            const auto& pvs = impl.polygons[first + p].vertices;
            // A set bit means the caller marks that side as an edge that already exists: it is
            // neither prefetched nor looked up, and its output entry becomes NO_ID.
            const std::uint8_t skip = existing_edges.empty() ? 0 : existing_edges[p];
            for (local_index_t i = 0; i < 3; ++i) {
                if (((skip >> i) & 1) == 0)
                    e.prefetch({{pvs[i], pvs[next3(i)]}});
            }
        }
        for (index_t p = 0; p < polygons.size(); ++p) {
            const auto& pvs = impl.polygons[first + p].vertices;
            const std::uint8_t skip = existing_edges.empty() ? 0 : existing_edges[p];
            for (local_index_t i = 0; i < 3; ++i) {
                const index_t edge =
                    (skip >> i) & 1 ? NO_ID : e.find_or_create({{pvs[i], pvs[next3(i)]}});
                if (!edges.empty())
                    edges[p][i] = edge;
            }
        }
        // Edge attributes grow to cover any edges that find_or_create added.
        e.edge_attributes.resize(static_cast<index_t>(e.vertices.size()));
    } else {
        // With edges disabled every requested output entry is NO_ID; for create_polygons the span
        // is empty and nothing is written.
        for (auto& entry : edges)
            entry = {{NO_ID, NO_ID, NO_ID}};
    }
    return first;
}

// Reserves polygon records and polygon attributes together for a later bulk append.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::reserve_polygons(index_t capacity) {
    auto& impl = *mesh_.impl_;
    impl.polygons.reserve(capacity);
    impl.polygon_attributes.reserve(capacity);
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void polygon_out_of_range(index_t polygon,
                                                                 index_t nb_polygons,
                                                                 const char* op) {
    throw VelmoraBasicException("[SurfaceMeshBuilder::", op, "] Polygon ", polygon,
                                " out of range (", nb_polygons, " polygons)");
}
[[noreturn, gnu::cold, gnu::noinline]] void local_out_of_range(local_index_t local,
                                                               const char* op) {
    throw VelmoraBasicException("[SurfaceMeshBuilder::", op, "] Local index ",
                                static_cast<int>(local), " out of range");
}
// Polygon indices must be below the current polygon count.
inline void check_polygon_index(index_t polygon, index_t nb_polygons, const char* op) {
    if (__builtin_expect(polygon >= nb_polygons, 0))
        polygon_out_of_range(polygon, nb_polygons, op);
}
// A triangle corner or side index must be 0, 1 or 2.
inline void check_local(local_index_t local, const char* op) {
    if (__builtin_expect(local > 2, 0))
        local_out_of_range(local, op);
}

}  // namespace

// Replaces one corner of a polygon, updating the incident pointers, pinched records and edges that
// depend on it.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::set_polygon_vertex(
    const PolygonVertex& polygon_vertex, index_t vertex) {
    auto& impl = *mesh_.impl_;
    check_polygon_index(polygon_vertex.polygon_id, impl.nb_polygons(),
                        "set_polygon_vertex");
    check_local(polygon_vertex.vertex_id, "set_polygon_vertex");
    // A copy: the stored polygon keeps `old` until the walks below are done, and is written back
    // only at the end.
    auto pvs = impl.polygons[polygon_vertex.polygon_id].vertices;
    const index_t old = pvs[polygon_vertex.vertex_id];
    if (old == vertex)
        return;
    pvs[polygon_vertex.vertex_id] = vertex;
    // The edited triangle is checked before any change, so a repeated or out-of-range vertex
    // throws with the mesh untouched.
    check_polygon(pvs, mesh_.nb_vertices(), "set_polygon_vertex");

    // The polygon leaves `old`, whose fans are walked while the polygon still uses it:
    // the incident pointer moves to another polygon of any fan (the polygon's may have
    // no other), and a record naming the polygon moves to the rest of its fan, as a
    // deletion does.
    if (impl.incident[old] == polygon_vertex) {
        // Stays the default "no polygon" value when no other polygon uses `old`, leaving `old`
        // without an incident corner.
        PolygonVertex replacement;
        for (const auto& pv : mesh_.polygons_around_vertex_in_every_fan(old)) {
            if (pv.polygon_id != polygon_vertex.polygon_id) {
                replacement = pv;
                break;
            }
        }
        impl.incident[old] = replacement;
    }
    // Pinched fans of `old` that were recorded by this polygon are handed to another polygon of
    // the same fan, found by walking that fan.
    if (const auto it = impl.pinched.find(old); it != impl.pinched.end()) {
        auto& polygons = it->second;
        for (auto& p : polygons) {
            if (p != polygon_vertex.polygon_id)
                continue;
            index_t rest = NO_ID;
            for (const auto& pv : mesh_.polygons_around_vertex(polygon_vertex)) {
                if (pv.polygon_id != polygon_vertex.polygon_id) {
                    rest = pv.polygon_id;
                    break;
                }
            }
            // NO_ID when the polygon was alone in its fan; such entries are erased next, and a
            // vertex with fewer than two recorded fans is no longer pinched.
            p = rest;
        }
        polygons.erase(std::remove(polygons.begin(), polygons.end(), NO_ID),
                       polygons.end());
        if (polygons.size() < 2)
            impl.pinched.erase(it);
    }
    // Commits the new corner now that every walk that needed the old one is done.
    impl.polygons[polygon_vertex.polygon_id].vertices = pvs;
    if (impl.incident[vertex].polygon_id == NO_ID)
        impl.incident[vertex] = polygon_vertex;
    // The two sides that now touch `vertex` get edges; edges that used `old` stay in the table
    // until deleted, for example with delete_isolated_edges.
    if (impl.edges) {
        auto& e = *impl.edges->impl_;
        e.find_or_create({{vertex, pvs[next3(polygon_vertex.vertex_id)]}});
        e.find_or_create({{pvs[prev3(polygon_vertex.vertex_id)], vertex}});
        e.edge_attributes.resize(static_cast<index_t>(e.vertices.size()));
    }
}

// Sets one side of one polygon only; the adjacent polygon's own record is not touched, so callers
// set both directions themselves. NO_ID marks a border side.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::set_polygon_adjacent(const PolygonEdge& polygon_edge,
                                                         index_t adjacent) {
    auto& impl = *mesh_.impl_;
    check_polygon_index(polygon_edge.polygon_id, impl.nb_polygons(),
                        "set_polygon_adjacent");
    check_local(polygon_edge.edge_id, "set_polygon_adjacent");
    if (adjacent != NO_ID) {
        check_polygon_index(adjacent, impl.nb_polygons(), "set_polygon_adjacent");
    }
    impl.polygons[polygon_edge.polygon_id].adjacents[polygon_edge.edge_id] = adjacent;
}

template <index_t dimension>
void SurfaceMeshBuilder<dimension>::unset_polygon_adjacent(
    const PolygonEdge& polygon_edge) {
    set_polygon_adjacent(polygon_edge, NO_ID);
}

// Clears all three sides of one polygon; neighbours that point back at it keep their entries.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::unset_polygon_adjacents(index_t polygon) {
    auto& impl = *mesh_.impl_;
    check_polygon_index(polygon, impl.nb_polygons(), "unset_polygon_adjacents");
    impl.polygons[polygon].adjacents = {{NO_ID, NO_ID, NO_ID}};
}

// Replaces the record of pinched fans at `vertex` with one polygon per distinct fan among
// `polygons`.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::set_pinched_fan_polygons(
    index_t vertex, absl::Span<const index_t> polygons) {
    auto& impl = *mesh_.impl_;
    if (vertex >= mesh_.nb_vertices()) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::set_pinched_fan_polygons] Vertex ", vertex,
            " out of range");
    }
    // All polygons are validated before the map changes, so a bad entry throws with the record
    // unchanged.
    for (const index_t polygon : polygons) {
        check_polygon_index(polygon, impl.nb_polygons(), "set_pinched_fan_polygons");
        if (!mesh_.vertex_in_polygon(polygon, vertex)) {
            throw VelmoraBasicException(
                "[SurfaceMeshBuilder::set_pinched_fan_polygons] "
                "Polygon ",
                polygon, " does not use vertex ", vertex);
        }
    }
    // One polygon per fan; read before the map changes, as `polygons` may point into
    // it.
    absl::InlinedVector<index_t, 2> kept;
    absl::InlinedVector<index_t, 24> seen;
    // Keeps the first listed polygon of each fan: for {4, 7, 9} where 4 and 7 share a fan, 4 is
    // kept and its walk marks 4 and 7 as seen, 7 is skipped, and 9 is kept, giving {4, 9}.
    for (const index_t polygon : polygons) {
        if (std::find(seen.begin(), seen.end(), polygon) != seen.end())
            continue;
        kept.push_back(polygon);
        for (const auto& pv : mesh_.polygons_around_vertex(
                 PolygonVertex{polygon, *mesh_.vertex_in_polygon(polygon, vertex)}))
            seen.push_back(pv.polygon_id);
    }
    // One fan or none is not a pinch, so the record is removed instead.
    if (kept.size() < 2) {
        impl.pinched.erase(vertex);
    } else {
        impl.pinched[vertex] = std::move(kept);
    }
}

// Gives callers direct write access to the mesh's inactive-polygon set.
template <index_t dimension>
internal::InactivePolygons& SurfaceMeshBuilder<dimension>::inactive_polygons() {
    return mesh_.inactive_;
}

// Rebuilds every adjacency from scratch from the polygon vertices; earlier set_polygon_adjacent
// calls are overwritten.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::compute_polygon_adjacencies() {
    auto& impl = *mesh_.impl_;
    // New adjacencies make new fans: whoever tracks them finds them again.
    impl.pinched.clear();
    const index_t nb_vertices = mesh_.nb_vertices();
    const index_t nb_polygons = impl.nb_polygons();
    // Inactive polygons are left out of every star, so no active polygon becomes adjacent to them.
    const bool any_inactive = mesh_.inactive_.count > 0;
    const auto active = [&](index_t p) {
        return !any_inactive || !mesh_.is_polygon_inactive(p);
    };
    // Polygons around each vertex in compressed rows. Three entries per polygon: past
    // about 1.4 billion polygons they no longer fit 32 bits.
    std::vector<std::size_t> offsets(static_cast<std::size_t>(nb_vertices) + 1, 0);
    // First pass counts, in offsets[v + 1], how many active polygons use vertex v.
    for (index_t p = 0; p < nb_polygons; ++p) {
        if (!active(p))
            continue;
        const auto& pvs = impl.polygons[p].vertices;
        ++offsets[pvs[0] + 1];
        ++offsets[pvs[1] + 1];
        ++offsets[pvs[2] + 1];
    }
    // Prefix sum turns the counts into row starts: counts 2, 0, 3 give offsets 0, 2, 2, 5, so
    // vertex 2's polygons sit in star[2..5).
    for (index_t v = 0; v < nb_vertices; ++v)
        offsets[v + 1] += offsets[v];
    std::vector<index_t> star(offsets[nb_vertices]);
    {
        // Per-vertex write cursors starting at each row start; the second pass places each active
        // polygon in the rows of its three vertices.
        std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
        for (index_t p = 0; p < nb_polygons; ++p) {
            if (!active(p))
                continue;
            for (const auto v : impl.polygons[p].vertices)
                star[fill[v]++] = p;
        }
    }
    for (index_t p = 0; p < nb_polygons; ++p) {
        if (!active(p)) {
            // Inactive polygons get no adjacencies at all.
            impl.polygons[p].adjacents = {{NO_ID, NO_ID, NO_ID}};
            continue;
        }
        const auto& pvs = impl.polygons[p].vertices;
        for (local_index_t e = 0; e < 3; ++e) {
            const index_t a = pvs[e];
            const index_t b = pvs[next3(e)];
            // Scan the smaller star of the two ends.
            const bool use_a = offsets[a + 1] - offsets[a] <= offsets[b + 1] - offsets[b];
            const index_t center = use_a ? a : b;
            const index_t other = use_a ? b : a;
            index_t found = NO_ID;
            index_t nb_found = 0;
            // Counts the other polygons in the center's star that also use `other`, that is, the
            // polygons sharing this side; the order of a and b in them is not compared.
            for (std::size_t k = offsets[center]; k < offsets[center + 1]; ++k) {
                const index_t q = star[k];
                if (q == p)
                    continue;
                const auto& qv = impl.polygons[q].vertices;
                if (qv[0] == other || qv[1] == other || qv[2] == other) {
                    found = q;
                    ++nb_found;
                }
            }
            // Exactly one match is the neighbour; none means a border side, and two or more (a
            // non-manifold side) are also stored as NO_ID.
            impl.polygons[p].adjacents[e] = nb_found == 1 ? found : NO_ID;
        }
    }
}

// Points the vertex's incident pointer at a given corner; the corner must really hold `vertex`,
// otherwise it throws and nothing changes.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::associate_polygon_vertex_to_vertex(
    const PolygonVertex& polygon_vertex, index_t vertex) {
    auto& impl = *mesh_.impl_;
    if (vertex >= mesh_.nb_vertices()) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::associate_polygon_vertex_to_vertex] Vertex ", vertex,
            " out of range (", mesh_.nb_vertices(), " vertices)");
    }
    check_polygon_index(polygon_vertex.polygon_id, impl.nb_polygons(),
                        "associate_polygon_vertex_to_vertex");
    check_local(polygon_vertex.vertex_id, "associate_polygon_vertex_to_vertex");
    if (impl.polygons[polygon_vertex.polygon_id].vertices[polygon_vertex.vertex_id] !=
        vertex) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::associate_polygon_vertex_to_vertex] Polygon vertex ",
            polygon_vertex.string(), " is not vertex ", vertex);
    }
    impl.incident[vertex] = polygon_vertex;
}

// Leaves the vertex with no incident corner.
template <index_t dimension>
void SurfaceMeshBuilder<dimension>::disassociate_polygon_vertex_from_vertex(
    index_t vertex) {
    if (vertex >= mesh_.nb_vertices()) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::disassociate_polygon_vertex_from_vertex] Vertex ",
            vertex, " out of range (", mesh_.nb_vertices(), " vertices)");
    }
    mesh_.impl_->incident[vertex] = PolygonVertex{};
}

// ---- Deletions -------------------------------------------------------------------

template <index_t dimension>
std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_polygons(
    const std::vector<bool>& to_delete) {
    auto& impl = *mesh_.impl_;
    const index_t nb_polygons = impl.nb_polygons();
    if (to_delete.size() != nb_polygons) {
        throw VelmoraBasicException("[SurfaceMeshBuilder::delete_polygons] Mask has ",
                                    to_delete.size(), " entries for ", nb_polygons,
                                    " polygons");
    }
    // Kept polygons get consecutive new indices in their old order, deleted ones NO_ID: the mask
    // {false, true, false} gives {0, NO_ID, 1}.
    std::vector<index_t> old2new(nb_polygons, NO_ID);
    index_t nb_kept = 0;
    for (index_t p = 0; p < nb_polygons; ++p) {
        if (!to_delete[p])
            old2new[p] = nb_kept++;
    }
    // Nothing deleted: the identity mapping is returned and no state changes.
    if (nb_kept == nb_polygons)
        return old2new;
    record_renumbering();
    // A recorded fan that keeps a polygon is recorded by that one (the walks need the
    // adjacencies before the deletion).
    for (auto& [vertex, polygons] : impl.pinched) {
        // Walks run while the adjacencies still name the deleted polygons; if no kept polygon
        // shares the fan, the entry stays on the deleted polygon and is dropped below.
        for (auto& p : polygons) {
            if (!to_delete[p])
                continue;
            for (const auto& pv : mesh_.polygons_around_vertex(
                     PolygonVertex{p, *mesh_.vertex_in_polygon(p, vertex)})) {
                if (!to_delete[pv.polygon_id]) {
                    p = pv.polygon_id;
                    break;
                }
            }
        }
    }
    // Attributes first: they check the mapping before anything else changes.
    impl.polygon_attributes.remap_elements(old2new, nb_kept);
    if (mesh_.inactive_.count > 0) {
        // old2new keeps the order, so the flags move down in place.
        auto& flags = mesh_.inactive_.flags;
        index_t nb_flags = 0;
        index_t count = 0;
        // Flags may cover fewer entries than there are polygons, so only existing flags are
        // compacted; the inactive count is recounted from what is kept.
        for (index_t p = 0; p < flags.size() && p < nb_polygons; ++p) {
            if (old2new[p] == NO_ID)
                continue;
            flags[nb_flags++] = flags[p];
            count += flags[p] != 0 ? 1 : 0;
        }
        flags.resize(nb_flags);
        mesh_.inactive_.count = count;
        // With no inactive polygon left, the flag storage is released by swapping with an empty
        // vector.
        if (count == 0)
            internal::LargeVector<std::uint8_t>{}.swap(flags);
    }
    // In-place compaction is possible because np ≤ p, so a record is never overwritten before it
    // is read.
    for (index_t p = 0; p < nb_polygons; ++p) {
        const index_t np = old2new[p];
        if (np == NO_ID)
            continue;
        impl.polygons[np].vertices = impl.polygons[p].vertices;
        auto adj = impl.polygons[p].adjacents;
        for (auto& a : adj) {
            if (a != NO_ID)
                a = a < nb_polygons ? old2new[a] : NO_ID;
        }
        impl.polygons[np].adjacents = adj;
    }
    impl.polygons.resize(nb_kept);
    impl.polygons.shrink_to_fit();
    // A fan with no polygon left is gone.
    for (auto it = impl.pinched.begin(); it != impl.pinched.end();) {
        auto& polygons = it->second;
        index_t kept = 0;
        for (const index_t p : polygons) {
            const index_t np = p < nb_polygons ? old2new[p] : NO_ID;
            if (np != NO_ID)
                polygons[kept++] = np;
        }
        polygons.resize(kept);
        if (kept < 2) {
            impl.pinched.erase(it++);
        } else {
            ++it;
        }
    }
    // Incident pointers: renumber, and re-point those that named a removed polygon.
    bool needs_repair = false;
    std::vector<bool> repair(impl.incident.size(), false);
    for (index_t v = 0; v < impl.incident.size(); ++v) {
        auto& pv = impl.incident[v];
        if (pv.polygon_id == NO_ID)
            continue;
        // Pointers to deleted polygons are cleared and flagged for repair.
        const index_t np = pv.polygon_id < nb_polygons ? old2new[pv.polygon_id] : NO_ID;
        if (np == NO_ID) {
            pv = PolygonVertex{};
            repair[v] = true;
            needs_repair = true;
        } else {
            pv.polygon_id = np;
        }
    }
    if (needs_repair) {
        // Each flagged vertex takes the first active kept polygon corner that uses it; a vertex
        // with none keeps no incident pointer. The inactive flags were already compacted, so new
        // indices match them.
        for (index_t p = 0; p < nb_kept; ++p) {
            if (mesh_.is_polygon_inactive(p))
                continue;
            const auto& pvs = impl.polygons[p].vertices;
            for (local_index_t i = 0; i < 3; ++i) {
                if (repair[pvs[i]]) {
                    impl.incident[pvs[i]] = PolygonVertex{p, i};
                    repair[pvs[i]] = false;
                }
            }
        }
    }
    return old2new;
}

template <index_t dimension>
std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_isolated_vertices() {
    // Removes vertices used by no polygon and returns the old-to-new vertex mapping (NO_ID for
    // removed ones).
    auto& impl = *mesh_.impl_;
    const index_t nb_vertices = mesh_.nb_vertices();
    std::vector<bool> used(nb_vertices, false);
    // Inactive polygons count too: any vertex of any polygon record is kept.
    for (const auto& record : impl.polygons) {
        const auto& pvs = record.vertices;
        used[pvs[0]] = used[pvs[1]] = used[pvs[2]] = true;
    }
    // The check runs before any change, so an edge on an unused vertex throws with the mesh
    // untouched; delete_isolated_edges removes such edges.
    if (impl.edges) {
        const auto& edge_vertices = impl.edges->impl_->vertices;
        for (index_t e = 0; e < edge_vertices.size(); ++e) {
            for (const auto v : edge_vertices[e]) {
                if (!used[v]) {
                    throw VelmoraBasicException(
                        "[SurfaceMeshBuilder::delete_isolated_vertices] Edge ", e,
                        " still uses isolated vertex ", v,
                        ": delete the unused edges first (delete_isolated_edges)");
                }
            }
        }
    }
    std::vector<index_t> old2new(nb_vertices, NO_ID);
    index_t nb_kept = 0;
    for (index_t v = 0; v < nb_vertices; ++v) {
        if (used[v])
            old2new[v] = nb_kept++;
    }
    // Every vertex is used: identity mapping, nothing changes.
    if (nb_kept == nb_vertices)
        return old2new;
    // The base remaps its own vertex entries before the arrays here are compacted.
    remap_vertex_entries(old2new, nb_kept);
    // In place because nv ≤ v, as in polygon deletion.
    for (index_t v = 0; v < nb_vertices; ++v) {
        const index_t nv = old2new[v];
        if (nv == NO_ID)
            continue;
        impl.points[nv] = impl.points[v];
        impl.incident[nv] = impl.incident[v];
    }
    impl.points.resize(nb_kept);
    impl.incident.resize(nb_kept);
    impl.points.shrink_to_fit();
    impl.incident.shrink_to_fit();
    // Every polygon vertex is used, so old2new never yields NO_ID here.
    for (auto& record : impl.polygons) {
        for (auto& v : record.vertices)
            v = old2new[v];
    }
    if (!impl.pinched.empty()) {
        // Keys change with the vertices, so the map is rebuilt; records of removed vertices are
        // dropped.
        decltype(impl.pinched) renumbered;
        for (auto& [vertex, polygons] : impl.pinched) {
            if (old2new[vertex] != NO_ID)
                renumbered[old2new[vertex]] = std::move(polygons);
        }
        impl.pinched = std::move(renumbered);
    }
    if (impl.edges) {
        auto& e = *impl.edges->impl_;
        for (auto& ev : e.vertices) {
            // Endpoints are renumbered and re-sorted through `sorted`, and the lookup map is
            // marked stale since its keys no longer match.
            ev = e.sorted({{old2new[ev[0]], old2new[ev[1]]}});
        }
        e.mark_map_stale();
    }
    return old2new;
}

// ---- Edges -----------------------------------------------------------------------

template <index_t dimension>
index_t SurfaceMeshBuilder<dimension>::find_or_create_edge(
    const std::array<index_t, 2>& vertices) {
    // Returns the index of the edge joining two distinct existing vertices, adding it if needed;
    // throws when edges are disabled.
    auto& impl = *mesh_.impl_;
    if (!impl.edges) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::find_or_create_edge] Edges are not enabled");
    }
    for (const auto v : vertices) {
        if (v >= mesh_.nb_vertices()) {
            throw VelmoraBasicException(
                "[SurfaceMeshBuilder::find_or_create_edge] Vertex ", v, " out of range (",
                mesh_.nb_vertices(), " vertices)");
        }
    }
    if (vertices[0] == vertices[1]) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::find_or_create_edge] An edge needs two different "
            "vertices, got ",
            vertices[0], " twice");
    }
    auto& e = *impl.edges->impl_;
    const index_t edge = e.find_or_create(vertices);
    // Attributes grow only when the returned edge lies past the current attribute range, that is,
    // when it was just created.
    if (edge + 1 > e.edge_attributes.nb_elements()) {
        e.edge_attributes.resize(static_cast<index_t>(e.vertices.size()));
    }
    return edge;
}

// Removes the masked edges, compacting the survivors in order, and returns the old-to-new edge
// mapping.
template <index_t dimension>
std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_edges(
    const std::vector<bool>& to_delete) {
    auto& impl = *mesh_.impl_;
    if (!impl.edges) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::delete_edges] Edges are not enabled");
    }
    auto& e = *impl.edges->impl_;
    const index_t nb_edges = static_cast<index_t>(e.vertices.size());
    if (to_delete.size() != nb_edges) {
        throw VelmoraBasicException("[SurfaceMeshBuilder::delete_edges] Mask has ",
                                    to_delete.size(), " entries for ", nb_edges,
                                    " edges");
    }
    std::vector<index_t> old2new(nb_edges, NO_ID);
    index_t nb_kept = 0;
    for (index_t i = 0; i < nb_edges; ++i) {
        if (!to_delete[i])
            old2new[i] = nb_kept++;
    }
    // No edge deleted: identity mapping, no renumbering recorded.
    if (nb_kept == nb_edges)
        return old2new;
    record_renumbering();
    // Attributes are remapped before the vertex pairs are compacted in place (old2new[i] ≤ i).
    e.edge_attributes.remap_elements(old2new, nb_kept);
    for (index_t i = 0; i < nb_edges; ++i) {
        if (old2new[i] != NO_ID)
            e.vertices[old2new[i]] = e.vertices[i];
    }
    e.vertices.resize(nb_kept);
    e.vertices.shrink_to_fit();
    // Edge indices changed, so the vertex-pair lookup map is marked stale.
    e.mark_map_stale();
    return old2new;
}

// Deletes every edge that is not a side of any polygon record, inactive polygons included, and
// returns delete_edges' mapping.
template <index_t dimension>
std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_isolated_edges() {
    auto& impl = *mesh_.impl_;
    if (!impl.edges) {
        throw VelmoraBasicException(
            "[SurfaceMeshBuilder::delete_isolated_edges] Edges are not enabled");
    }
    const auto& edges = *impl.edges;
    std::vector<bool> unused(edges.nb_edges(), true);
    for (const auto& record : impl.polygons) {
        const auto& pvs = record.vertices;
        for (local_index_t i = 0; i < 3; ++i) {
            // Sides without an edge in the table are skipped.
            const auto edge = edges.edge_from_vertices({{pvs[i], pvs[next3(i)]}});
            if (edge)
                unused[*edge] = false;
        }
    }
    return delete_edges(unused);
}

// This file instantiates the builder only for dimension 2.
template class SurfaceMeshBuilder<2>;

}  // namespace orvane
