/*
 * Holds one point per vertex on top of the VertexSet numbering, with no connectivity.
 * PointSetBuilder appends points together with their vertex entries, overwrites single points, and
 * deletes vertices by mask, compacting ids in their old order. point() and set_point range-check
 * against the point table, and clone copies the vertex set and then the table.
 */
#include <orvane/kernel/mesh/point_set.hpp>

#include <algorithm>
#include <vector>

#include <orvane/kernel/basic/velmora_exception.hpp>

namespace orvane {

template <index_t dimension>
struct PointSet<dimension>::Impl {
    std::vector<Point<dimension>> points;
};

template <index_t dimension>
PointSet<dimension>::PointSet() : impl_(std::make_unique<Impl>()) {}
template <index_t dimension>
PointSet<dimension>::~PointSet() = default;
template <index_t dimension>
PointSet<dimension>::PointSet(PointSet&& other) noexcept
    : VertexSet(std::move(other)), impl_(std::move(other.impl_)) {
    // The moved-from set keeps an empty table rather than a null impl_.
    other.impl_ = std::make_unique<Impl>();
}
template <index_t dimension>
PointSet<dimension>& PointSet<dimension>::operator=(PointSet&& other) noexcept {
    if (this != &other) {
        VertexSet::operator=(std::move(other));
        impl_ = std::move(other.impl_);
        other.impl_ = std::make_unique<Impl>();
    }
    return *this;
}

template <index_t dimension>
std::unique_ptr<PointSet<dimension>> PointSet<dimension>::create() {
    return std::make_unique<PointSet<dimension>>();
}

template <index_t dimension>
std::unique_ptr<PointSet<dimension>> PointSet<dimension>::clone() const {
    auto copy = std::make_unique<PointSet<dimension>>();
    // copy_vertex_set brings the vertex entries; the points follow.
    copy->copy_vertex_set(*this);
    copy->impl_->points = impl_->points;
    return copy;
}

template <index_t dimension>
const Point<dimension>& PointSet<dimension>::point(index_t vertex) const {
    if (vertex >= impl_->points.size()) {
        throw VelmoraBasicException("[PointSet::point] Vertex ", vertex,
                                    " out of range (", impl_->points.size(),
                                    " vertices)");
    }
    return impl_->points[vertex];
}

template <index_t dimension>
BoundingBox<dimension> PointSet<dimension>::bounding_box() const {
    BoundingBox<dimension> box;
    // Covers every stored point.
    for (const auto& p : impl_->points)
        box.add_point(p);
    return box;
}

template <index_t dimension>
PointSetBuilder<dimension>::PointSetBuilder(PointSet<dimension>& point_set)
    : VertexSetBuilder(point_set), point_set_(point_set) {}
template <index_t dimension>
PointSetBuilder<dimension>::~PointSetBuilder() = default;

template <index_t dimension>
std::unique_ptr<PointSetBuilder<dimension>> PointSetBuilder<dimension>::create(
    PointSet<dimension>& point_set) {
    return std::make_unique<PointSetBuilder<dimension>>(point_set);
}

template <index_t dimension>
index_t PointSetBuilder<dimension>::create_point(const Point<dimension>& point) {
    // A copy: the point may live in a vertex attribute, which grows with the vertices.
    const Point<dimension> copy = point;
    // Goes through create_points so both paths share the aliasing check.
    return create_points(absl::MakeConstSpan(&copy, 1));
}

template <index_t dimension>
index_t PointSetBuilder<dimension>::create_points(
    absl::Span<const Point<dimension>> points) {
    const auto& own = point_set_.impl_->points;
    // Inserting from a range inside the same vector can reallocate it mid-insert, so such a span
    // is copied out first. The recursive call uses the local copy and appends directly.
    if (internal::starts_within(points.data(), points.size(), own.data(), own.size())) {
        const std::vector<Point<dimension>> copy(points.begin(), points.end());
        return create_points(copy);
    }
    // The vertex entries are made first, and the points are then appended to the end of the table.
    // They line up with first when the table holds one point per existing vertex. For example, 4
    // points added to a set of 10 land at 10 to 13, and 10 is returned.
    const index_t first = create_vertex_entries(static_cast<index_t>(points.size()));
    point_set_.impl_->points.insert(point_set_.impl_->points.end(), points.begin(),
                                    points.end());
    return first;
}

template <index_t dimension>
void PointSetBuilder<dimension>::set_point(index_t vertex,
                                           const Point<dimension>& point) {
    if (vertex >= point_set_.impl_->points.size()) {
        throw VelmoraBasicException("[PointSetBuilder::set_point] Vertex ", vertex,
                                    " out of range (", point_set_.impl_->points.size(),
                                    " vertices)");
    }
    point_set_.impl_->points[vertex] = point;
}

template <index_t dimension>
std::vector<index_t> PointSetBuilder<dimension>::delete_vertices(
    const std::vector<bool>& to_delete) {
    auto& points = point_set_.impl_->points;
    // The mask needs exactly one entry per point.
    if (to_delete.size() != points.size()) {
        throw VelmoraBasicException("[PointSetBuilder::delete_vertices] Mask has ",
                                    to_delete.size(), " entries for ", points.size(),
                                    " vertices");
    }
    std::vector<index_t> old2new(points.size(), NO_ID);
    index_t nb_kept = 0;
    // Kept vertices get consecutive new ids in their old order: the mask {1, 0, 0} gives old2new
    // {NO_ID, 0, 1}.
    for (index_t v = 0; v < points.size(); ++v) {
        if (!to_delete[v])
            old2new[v] = nb_kept++;
    }
    // There is no early exit here: the vertex entries are remapped even when nothing is deleted.
    remap_vertex_entries(old2new, nb_kept);
    for (index_t v = 0; v < points.size(); ++v) {
        // Safe in place because old2new[v] <= v, so each source is read before its slot can be
        // overwritten.
        if (old2new[v] != NO_ID)
            points[old2new[v]] = points[v];
    }
    points.resize(nb_kept);
    return old2new;
}

template class PointSet<2>;
template class PointSetBuilder<2>;

}  // namespace orvane
