/*
 * Stores one point per vertex of a Graph and keeps that point table aligned with the graph's
 * vertex numbering. GraphBuilder::create_vertices calls the do_create_vertices hook, which grows
 * the table, and delete_isolated_vertices calls do_remap_vertices, which compacts it by the same
 * old-to-new map. Geometric edge queries read the two endpoint ids from the graph and look their
 * points up in this table.
 */
#include <orvane/kernel/mesh/edged_curve.hpp>

#include <algorithm>
#include <vector>

#include <orvane/kernel/basic/velmora_exception.hpp>

namespace orvane {

template <index_t dimension>
struct EdgedCurve<dimension>::Impl {
    // Indexed by vertex id.
    std::vector<Point<dimension>> points;
};

template <index_t dimension>
EdgedCurve<dimension>::EdgedCurve() : impl_(std::make_unique<Impl>()) {}
template <index_t dimension>
EdgedCurve<dimension>::~EdgedCurve() = default;
template <index_t dimension>
EdgedCurve<dimension>::EdgedCurve(EdgedCurve&& other) noexcept
    : Graph(std::move(other)), impl_(std::move(other.impl_)) {
    // The moved-from curve gets a fresh empty table, so it stays usable instead of holding a null
    // impl_.
    other.impl_ = std::make_unique<Impl>();
}
template <index_t dimension>
EdgedCurve<dimension>& EdgedCurve<dimension>::operator=(EdgedCurve&& other) noexcept {
    if (this != &other) {
        Graph::operator=(std::move(other));
        impl_ = std::move(other.impl_);
        other.impl_ = std::make_unique<Impl>();
    }
    return *this;
}

template <index_t dimension>
std::unique_ptr<EdgedCurve<dimension>> EdgedCurve<dimension>::create() {
    return std::make_unique<EdgedCurve<dimension>>();
}

template <index_t dimension>
std::unique_ptr<EdgedCurve<dimension>> EdgedCurve<dimension>::clone() const {
    auto copy = std::make_unique<EdgedCurve<dimension>>();
    // copy_graph brings the vertices, edges and their attributes. The points are copied separately
    // because Graph does not hold them.
    copy->copy_graph(*this);
    copy->impl_->points = impl_->points;
    return copy;
}

template <index_t dimension>
const Point<dimension>& EdgedCurve<dimension>::point(index_t vertex) const {
    if (vertex >= impl_->points.size()) {
        throw VelmoraBasicException("[EdgedCurve::point] Vertex ", vertex,
                                    " out of range (", impl_->points.size(),
                                    " vertices)");
    }
    return impl_->points[vertex];
}

template <index_t dimension>
Segment<dimension> EdgedCurve<dimension>::segment(index_t edge) const {
    const auto& v = edge_vertices(edge);
    // edge_vertices range-checks the edge, and the two ids it returns then index the point table
    // directly.
    return Segment<dimension>{impl_->points[v[0]], impl_->points[v[1]]};
}

template <index_t dimension>
double EdgedCurve<dimension>::edge_length(index_t edge) const {
    return segment(edge).length();
}

template <index_t dimension>
Point<dimension> EdgedCurve<dimension>::edge_barycenter(index_t edge) const {
    return segment(edge).barycenter();
}

template <index_t dimension>
BoundingBox<dimension> EdgedCurve<dimension>::bounding_box() const {
    BoundingBox<dimension> box;
    // Every stored point counts, including those of isolated vertices.
    for (const auto& p : impl_->points)
        box.add_point(p);
    return box;
}

template <index_t dimension>
EdgedCurveBuilder<dimension>::EdgedCurveBuilder(EdgedCurve<dimension>& curve)
    : GraphBuilder(curve), curve_(curve) {}
template <index_t dimension>
EdgedCurveBuilder<dimension>::~EdgedCurveBuilder() = default;

template <index_t dimension>
std::unique_ptr<EdgedCurveBuilder<dimension>> EdgedCurveBuilder<dimension>::create(
    EdgedCurve<dimension>& curve) {
    return std::make_unique<EdgedCurveBuilder<dimension>>(curve);
}

template <index_t dimension>
index_t EdgedCurveBuilder<dimension>::create_point(const Point<dimension>& point) {
    // A copy: the point may live in a vertex attribute, which grows with the vertices.
    const Point<dimension> copy = point;
    // Goes through create_points so both paths share the aliasing check.
    return create_points(absl::MakeConstSpan(&copy, 1));
}

template <index_t dimension>
index_t EdgedCurveBuilder<dimension>::create_points(
    absl::Span<const Point<dimension>> points) {
    const auto& own = curve_.impl_->points;
    // Growing the table below may reallocate it and leave a span into it dangling. So when the
    // span begins inside this curve's own table, the points are first copied out. The recursive
    // call sees the local vector and takes the normal path.
    if (internal::starts_within(points.data(), points.size(), own.data(), own.size())) {
        const std::vector<Point<dimension>> copy(points.begin(), points.end());
        return create_points(copy);
    }
    // create_vertices makes the graph entries and, through do_create_vertices, resizes the table.
    // The new slots start at the origin and are overwritten here. For example, 3 points added to a
    // curve of 5 vertices fill slots 5, 6 and 7, and 5 is returned.
    const index_t first = create_vertices(static_cast<index_t>(points.size()));
    std::copy(points.begin(), points.end(), curve_.impl_->points.begin() + first);
    return first;
}

template <index_t dimension>
void EdgedCurveBuilder<dimension>::set_point(index_t vertex,
                                             const Point<dimension>& point) {
    if (vertex >= curve_.impl_->points.size()) {
        throw VelmoraBasicException("[EdgedCurveBuilder::set_point] Vertex ", vertex,
                                    " out of range (", curve_.impl_->points.size(),
                                    " vertices)");
    }
    curve_.impl_->points[vertex] = point;
}

template <index_t dimension>
void EdgedCurveBuilder<dimension>::do_create_vertices(index_t first, index_t nb) {
    // Vertices made through create_vertex alone get default points, which are the origin.
    curve_.impl_->points.resize(first + nb);
}

template <index_t dimension>
void EdgedCurveBuilder<dimension>::do_remap_vertices(absl::Span<const index_t> old2new,
                                                     index_t new_size) {
    auto& points = curve_.impl_->points;
    // Kept points move to their new ids, and points of vertices mapped to NO_ID are dropped. For
    // example, old2new {0, NO_ID, 1} keeps points 0 and 2 as 0 and 1.
    std::vector<Point<dimension>> remapped(new_size);
    for (std::size_t v = 0; v < old2new.size(); ++v) {
        if (old2new[v] != NO_ID)
            remapped[old2new[v]] = points[v];
    }
    points = std::move(remapped);
}

// Only dimension 2 is instantiated in this file.
template class EdgedCurve<2>;
template class EdgedCurveBuilder<2>;

}  // namespace orvane
