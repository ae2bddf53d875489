/*
 * Fixed-size coordinate value with exact comparison, lexicographic ordering, component-wise
 * arithmetic, a tolerance comparison and text output. Every operation is a loop over the dimension
 * coordinates, and each arithmetic operator builds a new point.
 */
#pragma once

#include <array>
#include <cmath>
#include <string>

#include <absl/strings/str_cat.h>

#include <orvane/kernel/basic/common.hpp>

namespace orvane {

// A point of the plane (or of space for dimension 3), a plain value type.
template <index_t dimension>
class Point {
public:
    constexpr Point() = default;
    constexpr explicit Point(const std::array<double, dimension>& values)
        : values_(values) {}

    constexpr double value(index_t i) const { return values_[i]; }
    constexpr void set_value(index_t i, double v) { values_[i] = v; }
    constexpr const std::array<double, dimension>& values() const { return values_; }

    // Compares each coordinate exactly, so a point holding a NaN is unequal even to itself;
    // computed positions are better compared with inexact_equal.
    constexpr bool operator==(const Point& other) const {
        for (index_t i = 0; i < dimension; ++i) {
            if (values_[i] != other.values_[i]) {
                return false;
            }
        }
        return true;
    }
    constexpr bool operator!=(const Point& other) const { return !(*this == other); }
    // Lexicographic order, for sorting and ordered containers.
    constexpr bool operator<(const Point& other) const {
        // The first differing coordinate decides: (1, 5) < (2, 0) and (1, 5) < (1, 6). Equal
        // points give false both ways, as a strict ordering needs.
        for (index_t i = 0; i < dimension; ++i) {
            if (values_[i] != other.values_[i]) {
                return values_[i] < other.values_[i];
            }
        }
        return false;
    }

    constexpr Point operator+(const Point& other) const {
        Point r;
        for (index_t i = 0; i < dimension; ++i)
            r.values_[i] = values_[i] + other.values_[i];
        return r;
    }
    constexpr Point operator-(const Point& other) const {
        Point r;
        for (index_t i = 0; i < dimension; ++i)
            r.values_[i] = values_[i] - other.values_[i];
        return r;
    }
    constexpr Point operator*(double s) const {
        Point r;
        for (index_t i = 0; i < dimension; ++i)
            r.values_[i] = values_[i] * s;
        return r;
    }
    // Plain IEEE division: dividing by 0 gives infinite or NaN coordinates, which is_finite
    // reports.
    constexpr Point operator/(double s) const {
        Point r;
        for (index_t i = 0; i < dimension; ++i)
            r.values_[i] = values_[i] / s;
        return r;
    }
    // The compound forms rebuild the whole point through the binary operators.
    constexpr Point& operator+=(const Point& other) { return *this = *this + other; }
    constexpr Point& operator-=(const Point& other) { return *this = *this - other; }
    constexpr Point& operator*=(double s) { return *this = *this * s; }
    constexpr Point& operator/=(double s) { return *this = *this / s; }

    // True when the two points are within GLOBAL_EPSILON of each other (Euclidean).
    // A NaN coordinate makes the answer false.
    bool inexact_equal(const Point& other) const {
        // Compares the squared distance with the squared tolerance, which avoids a square root. In
        // 2D, offsets of 0.6·GLOBAL_EPSILON on both axes give 0.72·GLOBAL_EPSILON², which passes,
        // while 0.8 on both gives 1.28 and fails.
        double d2 = 0;
        for (index_t i = 0; i < dimension; ++i) {
            const double d = values_[i] - other.values_[i];
            d2 += d * d;
        }
        return d2 <= GLOBAL_EPSILON * GLOBAL_EPSILON;
    }

    bool is_finite() const {
        for (index_t i = 0; i < dimension; ++i) {
            if (!std::isfinite(values_[i]))
                return false;
        }
        return true;
    }

    std::string string() const {
        std::string s;
        for (index_t i = 0; i < dimension; ++i) {
            // Coordinates are joined by a single space, with none leading or trailing: (1.5, 2)
            // gives "1.5 2".
            absl::StrAppend(&s, i == 0 ? "" : " ", values_[i]);
        }
        return s;
    }

private:
    // Value-initialized, so a default-constructed point is the origin.
    std::array<double, dimension> values_{};
};

// Lets the scalar be written on the left, as in 2.0 * p, by forwarding to the member operator.
template <index_t dimension>
constexpr Point<dimension> operator*(double s, const Point<dimension>& p) {
    return p * s;
}

using Point2D = Point<2>;
using Point3D = Point<3>;

}  // namespace orvane
