#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include <orvane/kernel/basic/common.hpp>
#include <orvane/kernel/geometry/point.hpp>
#include <orvane/kernel/geometry/segment.hpp>
#include <orvane/kernel/geometry/triangle.hpp>
#include <orvane/kernel/geometry/vector.hpp>

// Euclidean distances and projections, in floating point.
//
// NaN policy: a NaN coordinate in any input gives a NaN distance and NaN closest
// points; nothing throws.

namespace orvane {

template <index_t dimension>
double point_point_distance(const Point<dimension>& a, const Point<dimension>& b) {
    return Vector<dimension>{a, b}.length();
}

namespace detail {

// point_segment_projection where its arithmetic overflows (a segment longer than about
// 1e154, or a point as far from it): the parameter is measured in coordinates scaled by
// a power of two (exact) that brings the largest to about 1, and the point is
// interpolated between the ends so that no difference overflows. Nothing for a NaN or
// infinite input.
template <index_t dimension>
[[gnu::cold, gnu::noinline]] std::optional<Point<dimension>> far_segment_projection(
    const Point<dimension>& point, const Segment<dimension>& segment) {
    if (!point.is_finite() || !segment.vertex(0).is_finite() ||
        !segment.vertex(1).is_finite()) {
        return std::nullopt;
    }
    double largest = 0;
    for (const auto* p : {&point, &segment.vertex(0), &segment.vertex(1)}) {
        for (index_t i = 0; i < dimension; ++i)
            largest = std::max(largest, std::abs(p->value(i)));
    }
    if (largest == 0) {
        return segment.vertex(0);
    }
    const double scale = std::ldexp(1., -std::ilogb(largest));
    const Point<dimension> a = segment.vertex(0) * scale;
    const Point<dimension> b = segment.vertex(1) * scale;
    const Vector<dimension> d{a, b};
    const double t = Vector<dimension>{a, point * scale}.dot(d) / d.length2();
    if (!(t > 0)) {
        return segment.vertex(0);
    }
    if (t >= 1) {
        return segment.vertex(1);
    }
    return segment.vertex(0) * (1 - t) + segment.vertex(1) * t;
}

}  // namespace detail

// The point of the closed segment nearest to `point` (vertex 0 for a degenerate
// segment).
template <index_t dimension>
Point<dimension> point_segment_projection(const Point<dimension>& point,
                                          const Segment<dimension>& segment) {
    const Vector<dimension> d = segment.direction();
    const double l2 = d.length2();
    if (l2 == 0) {
        if (!point.is_finite()) {
            return point;
        }
        return segment.vertex(0);
    }
    const double t = Vector<dimension>{segment.vertex(0), point}.dot(d) / l2;
    // An overflow (of the squared length or of the dot product) leaves t infinite, NaN
    // or, divided by an infinite length, meaningless.
    if (!(std::abs(t) < std::numeric_limits<double>::infinity()) ||
        !(l2 < std::numeric_limits<double>::infinity())) {
        if (const auto far = detail::far_segment_projection(point, segment)) {
            return *far;
        }
    }
    if (t <= 0) {
        return segment.vertex(0);
    }
    if (t >= 1) {
        return segment.vertex(1);
    }
    // Also reached for a NaN t, which makes the result NaN.
    return segment.vertex(0) + d * t;
}

// Distance from `point` to the closed segment, and the nearest point of the segment.
template <index_t dimension>
std::tuple<double, Point<dimension>> point_segment_distance(
    const Point<dimension>& point, const Segment<dimension>& segment) {
    const Point<dimension> nearest = point_segment_projection(point, segment);
    return {point_point_distance(point, nearest), nearest};
}

// Distance between two closed segments and a pair of nearest points, the first on s1,
// the second on s2. Segments that meet are at distance 0 with the meeting point twice
// (for a collinear overlap, an endpoint of one lying on the other).
std::tuple<double, Point2D, Point2D> segment_segment_distance(const Segment2D& s1,
                                                              const Segment2D& s2);

// Distance from `point` to the closed triangle (0 inside or on its border, decided
// exactly), and the nearest point of the triangle.
std::tuple<double, Point2D> point_triangle_distance(const Point2D& point,
                                                    const Triangle2D& triangle);

}  // namespace orvane
