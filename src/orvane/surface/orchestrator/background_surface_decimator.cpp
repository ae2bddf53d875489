/*
 * Decimates a background's surface with the toolkit's decimator while leaving vertices that carry
 * input entities in place. The operator skips edges whose every non-isolated end has a macro
 * vertex. The decimator narrows each collapse by both the constraints and the macro information.
 * The free function gathers the edges and runs the decimator over them.
 */
#include <orvane/surface/orchestrator/background_surface_decimator.hpp>

#include <vector>

#include <orvane/kernel/basic/logger.hpp>
#include <orvane/surface/background/background_surface.hpp>
#include <orvane/surface/modifier/background_surface_constraint_modifier.hpp>
#include <orvane/surface/modifier/macro_info_predicates.hpp>
#include <orvane/toolkit/modifier/surface/surface_edge.hpp>

namespace orvane::internal {

BackgroundSurfaceAllNonMacroVertex::BackgroundSurfaceAllNonMacroVertex(
    const BackgroundSurface& background)
    : TriangulatedSurfaceDecimatorOperator<2>(background.surface()),
      background_(background) {}

BackgroundSurfaceAllNonMacroVertex::~BackgroundSurfaceAllNonMacroVertex() = default;

// Example: with end a carrying a macro vertex and end b carrying none, the result is false, so the
// edge is considered. If both carry macro vertices, or one is isolated and the other carries one,
// the edge is skipped. Two isolated ends skip it as well.
bool BackgroundSurfaceAllNonMacroVertex::skip_edge(const TriangulatedSurface<2>& surface,
                                                   const PolygonEdge& edge) const {
    for (const index_t vertex : surface.polygon_edge_vertices(edge)) {
        if (surface.is_vertex_isolated(vertex))
            continue;
        if (background_.macro_vertices(vertex).empty())
            return false;
    }
    return true;
}

struct BackgroundSurfaceDecimator::Impl {
    // Keeps the constraint modifier so that allowed_collapse_edge can ask both its constraints and
    // its background.
    explicit Impl(BackgroundSurfaceConstraintModifier& modifier_in)
        : modifier(modifier_in) {}
    BackgroundSurfaceConstraintModifier& modifier;
};

BackgroundSurfaceDecimator::BackgroundSurfaceDecimator(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceDecimatorOperator<2>& decimator_operator)
    : TriangulatedSurfaceDecimator<2>(modifier, decimator_operator),
      impl_(std::make_unique<Impl>(modifier)) {}

BackgroundSurfaceDecimator::BackgroundSurfaceDecimator(
    BackgroundSurfaceDecimator&& other) noexcept = default;

BackgroundSurfaceDecimator::~BackgroundSurfaceDecimator() = default;

// Every candidate collapse is limited by the constraints and the macro information together.
ALLOWED_COLLAPSE_VERTEX_VERTEX BackgroundSurfaceDecimator::allowed_collapse_edge(
    const PolygonEdge& edge) const {
    return allowed_collapse_edge_by_constraints_and_macro_info(impl_->modifier, edge);
}

void decimate_background_surface(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceDecimatorOperator<2>& decimator_operator) {
    BackgroundSurfaceDecimator decimator{modifier, decimator_operator};
    const auto& surface = modifier.modifiable_surface().object;
    std::vector<SurfaceEdge<2>> edges;
    // Three edges per triangle are listed, so an interior edge appears once from each of its two
    // triangles.
    edges.reserve(3 * static_cast<std::size_t>(surface.nb_polygons()));
    for (index_t triangle = 0; triangle < surface.nb_polygons(); ++triangle) {
        for (local_index_t e = 0; e < 3; ++e) {
            const PolygonEdge edge{triangle, e};
            const auto vertices = surface.polygon_edge_vertices(edge);
            edges.emplace_back(edge, vertices[0], vertices[1]);
        }
    }
    // Decimation runs over the whole list built above.
    decimator.apply(edges);
    Logger::trace("surface decimator: decimation done");
}

}  // namespace orvane::internal
