/*
 * Overrides the toolkit's triangle split, edge split, both edge collapses and vertex replacement
 * so that each passes its result to the background builder, which moves the macro information onto
 * the new elements. Each of these overrides first checks through the private part that the
 * background is still reachable, then runs the toolkit's operation, then the builder update, in
 * that order. check_background_pair is the shared guard for entry points that receive a background
 * together with its modifier and builder.
 */
#include <orvane/surface/modifier/background_surface_modifier.hpp>

#include <orvane/surface/background/background_surface.hpp>
#include <orvane/surface/background/background_surface_builder.hpp>
#include <orvane/surface/common/surface_exception.hpp>

namespace orvane::internal {

// Holds only the builder; the background is reached through it.
struct BackgroundSurfaceModifier::Impl {
    explicit Impl(BackgroundSurfaceBuilder& builder_in) : builder(builder_in) {}
    // Before a change: a background that was moved from (or whose surface is gone)
    // throws here, while the mesh is still as it was, rather than in the macro update
    // after the mesh changed.
    void check_bound() const { builder.background().surface(); }
    BackgroundSurfaceBuilder& builder;
};

// The base is bound to the background's surface before the builder check runs. A mismatched
// builder therefore throws after the base and the private part exist, and unwinding destroys both.
BackgroundSurfaceModifier::BackgroundSurfaceModifier(
    const BackgroundSurface& background, BackgroundSurfaceBuilder& builder,
    TriangulatedSurfaceBuilder<2>& surface_builder)
    : TriangulatedSurfaceModifier<2>(background.surface(), surface_builder),
      impl_(std::make_unique<Impl>(builder)) {
    if (!builder.builds(background)) {
        throw OrvaneBackgroundSurfaceException(
            nullptr,
            "[BackgroundSurfaceModifier] The builder writes another background than "
            "the one modified");
    }
}

BackgroundSurfaceModifier::BackgroundSurfaceModifier(
    BackgroundSurfaceModifier&& other) noexcept = default;

BackgroundSurfaceModifier::~BackgroundSurfaceModifier() = default;

// This is a same-object test handed to the builder, since the modifier knows its background only
// through the builder it was given.
bool BackgroundSurfaceModifier::modifies(const BackgroundSurface& background) const {
    return impl_->builder.builds(background);
}

void check_background_pair(const ModifiableObject<BackgroundSurface>& pair,
                           const BackgroundSurfaceBuilder* builder, const char* caller) {
    // The modifier is checked first, so when both mismatch the message names the modifier. A null
    // builder skips the second check.
    if (!pair.modifier.modifies(pair.object)) {
        throw OrvaneBackgroundSurfaceException(
            nullptr, "[", caller,
            "] The modifier edits another background than the one given");
    }
    if (builder != nullptr && !builder->builds(pair.object)) {
        throw OrvaneBackgroundSurfaceException(
            nullptr, "[", caller,
            "] The builder writes another background than the one given");
    }
}

TriangulatedSurfaceModifier<2>::SplitTriangleInfo
BackgroundSurfaceModifier::split_triangle(index_t triangle, const Point<2>& point) {
    impl_->check_bound();
    auto info = TriangulatedSurfaceModifier<2>::split_triangle(triangle, point);
    // The builder reads the old and new elements from the record the toolkit filled, so this
    // update can only follow the operation.
    impl_->builder.update_information(info);
    return info;
}

TriangulatedSurfaceModifier<2>::SplitPolygonEdgeInfo
BackgroundSurfaceModifier::split_edge(const PolygonEdge& edge, const Point<2>& point) {
    impl_->check_bound();
    auto info = TriangulatedSurfaceModifier<2>::split_edge(edge, point);
    impl_->builder.update_information(info);
    return info;
}

TriangulatedSurfaceModifier<2>::CollapseEdgeInfo BackgroundSurfaceModifier::collapse_edge(
    index_t edge, const Point<2>& point) {
    impl_->check_bound();
    auto info = TriangulatedSurfaceModifier<2>::collapse_edge(edge, point);
    impl_->builder.update_information(info);
    return info;
}

TriangulatedSurfaceModifier<2>::CollapseEdgeInfo BackgroundSurfaceModifier::collapse_edge(
    const PolygonEdge& edge, const Point<2>& point) {
    impl_->check_bound();
    auto info = TriangulatedSurfaceModifier<2>::collapse_edge(edge, point);
    impl_->builder.update_information(info);
    return info;
}

BijectiveMapping<index_t, index_t> BackgroundSurfaceModifier::replace_vertex(
    index_t old_vertex, index_t new_vertex) {
    impl_->check_bound();
    auto mapping = TriangulatedSurfaceModifier<2>::replace_vertex(old_vertex, new_vertex);
    // The cast makes the call use the MacroEdgesBuilder base's update_edge, which takes one
    // old-to-new edge mapping.
    auto& edges_builder = static_cast<MacroEdgesBuilder&>(impl_->builder);
    // Each pair maps an edge at old_vertex to its replacement at new_vertex. Mapping takes the new
    // edge first and the old one second.
    for (const auto& [old_edge, new_edge] : mapping) {
        edges_builder.update_edge(Mapping<index_t>{new_edge, old_edge});
    }
    // The replaced vertex is left without triangles and goes at the next clean: its
    // macro vertices (and incident macro edges) follow it onto the new vertex, as they
    // follow a collapse, or they would be lost.
    impl_->builder.update_vertex(MultiMapping<index_t>{new_vertex, {old_vertex}});
    return mapping;
}

std::vector<index_t> BackgroundSurfaceModifier::clean_triangles() {
    return TriangulatedSurfaceModifier<2>::clean_triangles();
}

}  // namespace orvane::internal
