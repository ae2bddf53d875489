/*
 * Runs the plain and the shift surface optimizers over the background surface, refusing any edge
 * swap or collapse that its constraints or macro information forbid. Each optimizer holds the
 * constraint modifier in an Impl and passes its two permission hooks to the shared helpers
 * swap_allowed and collapse_allowed. The free functions check the start index, build the chosen
 * optimizer over the modifier and simulator, queue the triangles from first_polygon to the end,
 * and hand them to apply. The optimizers hold the modifier by reference, so it must outlive them.
 */
#include <orvane/surface/orchestrator/background_surface_optimizer.hpp>

#include <string_view>

#include <absl/container/inlined_vector.h>

#include <orvane/surface/background/background_surface.hpp>
#include <orvane/surface/common/surface_exception.hpp>
#include <orvane/surface/modifier/background_surface_constraint_modifier.hpp>
#include <orvane/surface/modifier/macro_info_predicates.hpp>

namespace orvane::internal {
namespace {

// Both optimizers' swap hooks end here, so for the same mesh state they give the same answer. The
// result is true only when the constraint test and the macro-info test both pass.
bool swap_allowed(const BackgroundSurfaceConstraintModifier& modifier,
                  const PolygonEdge& edge) {
    // Neither has side effects: the macro information is asked only when the
    // constraints allow (it walks the fans again).
    return is_swap_edge_allowed_by_constraints(modifier.modifiable_surface(), edge,
                                               std::nullopt, modifier.constraints()) &&
           is_swap_edge_allowed_by_macro_info(modifier.modifiable_background().object,
                                              edge, std::nullopt);
}

// The collapse counterpart of swap_allowed, shared by both optimizers in the same way.
ALLOWED_COLLAPSE_VERTEX_VERTEX collapse_allowed(
    const BackgroundSurfaceConstraintModifier& modifier, const PolygonEdge& edge) {
    return allowed_collapse_edge_by_constraints_and_macro_info(modifier, edge);
}

// Example: with 10 triangles, first_polygon 7 queues 7, 8 and 9. first_polygon 10 passes an empty
// list to apply, and 11 throws.
template <typename Optimizer>
void run_optimizer(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceInternalDistanceImprovementSimulator<2>& simulator,
    unsigned int first_polygon, std::string_view operation) {
    // Read once before apply, so triangles created while optimizing are not added to this queue.
    const unsigned int nb_polygons =
        modifier.modifiable_background().object.surface().nb_polygons();
    // The difference below would wrap around and queue billions of indices.
    if (first_polygon > nb_polygons) {
        throw OrvaneBackgroundSurfaceException(
            {}, "[", operation, "] First polygon ", first_polygon,
            " is beyond the number of triangles (", nb_polygons, ")");
    }
    // Built only after the range check, so a bad start index throws before any optimizer exists.
    Optimizer optimizer{modifier, simulator};
    const unsigned int nb_elements = nb_polygons - first_polygon;
    // Up to 64 indices stay inline with no heap allocation. For longer tails, reserve allocates
    // once.
    absl::InlinedVector<unsigned int, 64> triangles;
    triangles.reserve(nb_elements);
    for (unsigned int i = 0; i < nb_elements; ++i)
        triangles.push_back(first_polygon + i);
    optimizer.apply(triangles);
}

}  // namespace

// Keeps the modifier as its derived type, since the hooks need its constraints and macro
// information. The base class gets the same modifier through the constructor.
struct BackgroundSurfaceOptimizer::Impl {
    explicit Impl(BackgroundSurfaceConstraintModifier& modifier_in)
        : modifier(modifier_in) {}
    BackgroundSurfaceConstraintModifier& modifier;
};

BackgroundSurfaceOptimizer::BackgroundSurfaceOptimizer(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceInternalDistanceImprovementSimulator<2>& simulator)
    : TriangulatedSurfaceOptimizer<2>(modifier, simulator),
      impl_(std::make_unique<Impl>(modifier)) {}

BackgroundSurfaceOptimizer::BackgroundSurfaceOptimizer(
    BackgroundSurfaceOptimizer&& other) noexcept = default;

BackgroundSurfaceOptimizer::~BackgroundSurfaceOptimizer() = default;

bool BackgroundSurfaceOptimizer::is_swap_edge_allowed(const PolygonEdge& edge) const {
    return swap_allowed(impl_->modifier, edge);
}

ALLOWED_COLLAPSE_VERTEX_VERTEX BackgroundSurfaceOptimizer::allowed_collapse_edge(
    const PolygonEdge& edge) const {
    return collapse_allowed(impl_->modifier, edge);
}

// Same role as the Impl of BackgroundSurfaceOptimizer, for the shift variant.
struct BackgroundSurfaceShiftOptimizer::Impl {
    explicit Impl(BackgroundSurfaceConstraintModifier& modifier_in)
        : modifier(modifier_in) {}
    BackgroundSurfaceConstraintModifier& modifier;
};

BackgroundSurfaceShiftOptimizer::BackgroundSurfaceShiftOptimizer(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceInternalDistanceImprovementSimulator<2>& simulator)
    : TriangulatedSurfaceShiftOptimizer<2>(modifier, simulator),
      impl_(std::make_unique<Impl>(modifier)) {}

BackgroundSurfaceShiftOptimizer::BackgroundSurfaceShiftOptimizer(
    BackgroundSurfaceShiftOptimizer&& other) noexcept = default;

BackgroundSurfaceShiftOptimizer::~BackgroundSurfaceShiftOptimizer() = default;

bool BackgroundSurfaceShiftOptimizer::is_swap_edge_allowed(
    const PolygonEdge& edge) const {
    return swap_allowed(impl_->modifier, edge);
}

ALLOWED_COLLAPSE_VERTEX_VERTEX BackgroundSurfaceShiftOptimizer::allowed_collapse_edge(
    const PolygonEdge& edge) const {
    return collapse_allowed(impl_->modifier, edge);
}

// Optimizes triangles first_polygon and up with the plain optimizer. The operation name labels the
// exception when the index is out of range.
void optimize_background_surface_elements(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceInternalDistanceImprovementSimulator<2>& simulator,
    unsigned int first_polygon) {
    run_optimizer<BackgroundSurfaceOptimizer>(modifier, simulator, first_polygon,
                                              "optimize_background_surface_elements");
}

// The same tail run with the shift optimizer.
void shift_optimize_background_surface_elements(
    BackgroundSurfaceConstraintModifier& modifier,
    const TriangulatedSurfaceInternalDistanceImprovementSimulator<2>& simulator,
    unsigned int first_polygon) {
    run_optimizer<BackgroundSurfaceShiftOptimizer>(
        modifier, simulator, first_polygon, "shift_optimize_background_surface_elements");
}

}  // namespace orvane::internal
