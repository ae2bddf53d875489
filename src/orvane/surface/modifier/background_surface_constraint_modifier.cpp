/*
 * Wraps the toolkit's constrained triangulated-surface modifier so that swaps, split-collapses and
 * double-adjacency removals on a background's surface also carry the background's macro
 * information over to the new elements. Each override reads what it needs from the mesh before the
 * toolkit operation changes it. It then calls the base operation and sends mappings from new
 * triangles, edges or vertices to the old ones through the builder in the private part. The
 * constructor checks that the background, its modifier and the builder belong together, and does
 * so before the base class is built.
 */
#include <orvane/surface/modifier/background_surface_constraint_modifier.hpp>

#include <utility>

#include <orvane/surface/background/background_surface.hpp>
#include <orvane/surface/background/background_surface_builder.hpp>
#include <orvane/surface/modifier/macro_info_predicates.hpp>

namespace orvane::internal {

// Holds the background with its modifier and the builder that the three overrides write to. It
// sits behind a pointer, so a moved-from modifier holds none.
struct BackgroundSurfaceConstraintModifier::Impl {
    Impl(ModifiableObject<BackgroundSurface> modifiable_in,
         BackgroundSurfaceBuilder& builder_in)
        : modifiable(modifiable_in), builder(builder_in) {}

    ModifiableObject<BackgroundSurface> modifiable;
    BackgroundSurfaceBuilder& builder;
};

namespace {
// The pair the toolkit's constraint modifier works on, once the background's own pair
// and builder are checked: before the base is built, so that a mismatch is named for
// this class.
ModifiableObject<TriangulatedSurface<2>> checked_surface_pair(
    const ModifiableObject<BackgroundSurface>& pair,
    const BackgroundSurfaceBuilder& builder) {
    check_background_pair(pair, &builder, "BackgroundSurfaceConstraintModifier");
    // The toolkit modifier gets the bare surface with the same modifier, so its own collapses and
    // splits go through the background's modifier.
    return {pair.object.surface(), pair.modifier};
}
}  // namespace

// The base is built first from the checked surface pair, then the private part from the same
// background pair. The constraints are moved into the base.
BackgroundSurfaceConstraintModifier::BackgroundSurfaceConstraintModifier(
    ModifiableObject<BackgroundSurface> modifiable_background,
    BackgroundSurfaceBuilder& builder, ConstraintModifier::CommonConstraints constraints)
    : TriangulatedSurfaceConstraintModifier<2>(
          checked_surface_pair(modifiable_background, builder), std::move(constraints)),
      impl_(std::make_unique<Impl>(modifiable_background, builder)) {}

// Moves only transfer the private part. A moved-from object may then only be assigned to or
// destroyed, since its accessors and overrides dereference that part.
BackgroundSurfaceConstraintModifier::BackgroundSurfaceConstraintModifier(
    BackgroundSurfaceConstraintModifier&& other) noexcept = default;
BackgroundSurfaceConstraintModifier& BackgroundSurfaceConstraintModifier::operator=(
    BackgroundSurfaceConstraintModifier&& other) noexcept = default;
BackgroundSurfaceConstraintModifier::~BackgroundSurfaceConstraintModifier() = default;

ModifiableObject<BackgroundSurface>&
BackgroundSurfaceConstraintModifier::modifiable_background() {
    return impl_->modifiable;
}
const ModifiableObject<BackgroundSurface>&
BackgroundSurfaceConstraintModifier::modifiable_background() const {
    return impl_->modifiable;
}
BackgroundSurfaceBuilder& BackgroundSurfaceConstraintModifier::background_builder() {
    return impl_->builder;
}

std::vector<index_t> BackgroundSurfaceConstraintModifier::swap_edge(
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex) {
    const auto& surface = impl_->modifiable.object.surface();
    auto& builder = impl_->builder;
    // These are read before the swap, because afterwards no edge joins the two ends. The old
    // edge's index and the triangle across it can only be found now. The edge must have a triangle
    // across it, as the value() calls require.
    const auto vertices = surface.polygon_edge_vertices(edge);
    const auto across = surface.polygon_adjacent_edge(edge);
    const index_t old_edge = surface.edges().edge_from_vertices(vertices).value();

    auto triangles = TriangulatedSurfaceConstraintModifier<2>::swap_edge(edge, apex);
    // Each triangle returned by the swap takes over the macro elements of the triangle that was
    // across the edge, not of the edge's own triangle.
    for (const index_t t : triangles)
        builder.update_element(Mapping<index_t>{t, across.value().polygon_id});
    // Example: swapping edge (a,b) with apex w, edges (a,w) and (b,w) each receive the macro edges
    // of the old edge (a,b), so an input curve along (a,b) now runs through w.
    if (apex) {
        const index_t w = surface.polygon_vertex(*apex);
        for (const index_t end : vertices) {
            const index_t route = surface.edges().edge_from_vertices({{end, w}}).value();
            builder.update_edge(Mapping<index_t>{route, old_edge});
        }
    }
    // The base's triangles are returned unchanged.
    return triangles;
}

ConstraintModifier::SplitInfo BackgroundSurfaceConstraintModifier::split_collapse_edge(
    const PolygonEdge& edge, const std::optional<PolygonVertex>& apex) {
    const auto& background = impl_->modifiable.object;
    const auto& surface = background.surface();
    auto& builder = impl_->builder;
    // The ends are captured before the operation changes the triangles around the edge.
    const auto vertices = surface.polygon_edge_vertices(edge);

    auto info = TriangulatedSurfaceConstraintModifier<2>::split_collapse_edge(edge, apex);
    if (apex) {
        // The operation may renumber the apex, so its index after the operation comes from the
        // modifier's updated_vertex. The value() call requires the modifier to know that vertex.
        const index_t w =
            impl_->modifiable.modifier.updated_vertex(surface.polygon_vertex(*apex))
                .value();
        const index_t old_edge = surface.edges().edge_from_vertices(vertices).value();
        // The two edges to the apex get a mapping only when the old edge carries macro edges.
        // Otherwise no edge update is written.
        if (!background.macro_edges(old_edge).empty()) {
            for (const index_t end : vertices) {
                const index_t route =
                    surface.edges().edge_from_vertices({{end, w}}).value();
                builder.update_edge(Mapping<index_t>{route, old_edge});
            }
        }
    }
    return info;
}

ConstraintModifier::RemoveAdjacencyInfo
BackgroundSurfaceConstraintModifier::remove_double_adjacency(index_t vertex) {
    const auto& background = impl_->modifiable.object;
    const auto& surface = background.surface();
    auto& builder = impl_->builder;
    // The neighbours are read before the removal, while the vertex still has its edges. They name
    // the old edges that the replacing vertex's edges take over afterwards.
    const auto around = surface.vertices_around_vertex(vertex);
    // Example: a vertex with neither a macro vertex nor an incident macro edge gives keep false,
    // and the toolkit is free to drop it.
    const bool keep = !background.macro_vertices(vertex).empty() ||
                      !background.incident_macro_edges(vertex).empty();

    auto info = do_remove_double_adjacency(vertex, keep);
    // The replacing vertex u takes the removed vertex's macro information. For each neighbour d
    // found above, edge (d,u) then takes the macro edges of (d,vertex).
    if (info.vertex) {
        const index_t u = *info.vertex;
        builder.update_vertex(MultiMapping<index_t>{u, {vertex}});
        for (const index_t d : around) {
            const index_t old_edge =
                surface.edges().edge_from_vertices({{d, vertex}}).value();
            const index_t new_edge = surface.edges().edge_from_vertices({{d, u}}).value();
            builder.update_edge(Mapping<index_t>{new_edge, old_edge});
        }
    }
    return info;
}

ALLOWED_COLLAPSE_VERTEX_VERTEX allowed_collapse_edge_by_constraints_and_macro_info(
    const BackgroundSurfaceConstraintModifier& modifier, const PolygonEdge& edge) {
    const auto by_constraints = allowed_collapse_edge_by_constraints(
        modifier.modifiable_surface(), edge, modifier.constraints());
    // When the constraints allow neither end to go, the macro information is never asked and none
    // is returned as is.
    if (by_constraints == ALLOWED_COLLAPSE_VERTEX_VERTEX::none)
        return by_constraints;
    return combined_allowed(by_constraints,
                            allowed_collapse_edge_by_macro_info(
                                modifier.modifiable_background().object, edge));
}

}  // namespace orvane::internal
