/*
 * Checks the 2D segment intersection and point, segment and triangle distance functions against
 * hand-worked cases and random pairs. Each table case is run through the function under test, and
 * the expected answer is usually re-derived for swapped or reversed inputs, so a single
 * expectation covers several call orders. Degenerate segments, NaN and infinite coordinates, and
 * magnitudes whose squares or differences overflow or underflow are covered next to ordinary
 * cases. The small helpers build segments, reverse them and remap vertex labels to suit.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include <orvane/kernel/geometry/distance.hpp>
#include <orvane/kernel/geometry/intersection.hpp>

namespace orvane {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double tiny = std::numeric_limits<double>::denorm_min();

// Builds a segment from two coordinate pairs, so each table row fits on one line.
Segment2D seg(double x0, double y0, double x1, double y1) {
    return Segment2D{Point2D{{x0, y0}}, Point2D{{x1, y1}}};
}

// Swaps the two ends, so the former vertex 1 becomes vertex 0.
Segment2D reversed(const Segment2D& s) {
    return Segment2D{s.vertex(1), s.vertex(0)};
}

// Maps vertex0 to vertex1 and back and leaves every other position unchanged, because reversing a
// segment only relabels its ends.
POSITION flipped(POSITION p) {
    return p == POSITION::vertex0   ? POSITION::vertex1
           : p == POSITION::vertex1 ? POSITION::vertex0
                                    : p;
}

using Positions = std::pair<POSITION, POSITION>;
// Short names keep the expected pairs in the case table readable.
constexpr POSITION OUT = POSITION::outside;
constexpr POSITION IN = POSITION::inside;
constexpr POSITION V0 = POSITION::vertex0;
constexpr POSITION V1 = POSITION::vertex1;
constexpr POSITION PAR = POSITION::parallel;

// Each case gives the position of the intersection on s1 and on s2, as a pair in that order.
TEST(SegmentSegmentIntersectionDetection, Table) {
    struct Case {
        const char* what;
        Segment2D s1, s2;
        Positions expected;
    };
    // The two "one ulp" rows use denorm_min, the smallest positive double. A vertical segment
    // starting that far above the x-axis must miss it. Starting that far below, it must cross it
    // properly on both segments.
    const Case cases[] = {
        {"crossing", seg(0, 0, 2, 2), seg(0, 2, 2, 0), {IN, IN}},
        {"touching at endpoints", seg(0, 0, 1, 1), seg(1, 1, 2, 0), {V1, V0}},
        {"sharing the first vertex", seg(0, 0, 1, 0), seg(0, 0, 0, 1), {V0, V0}},
        {"T-junction", seg(0, 0, 2, 0), seg(1, 0, 1, 1), {IN, V0}},
        {"T-junction, stem first", seg(1, 1, 1, 0), seg(0, 0, 2, 0), {V1, IN}},
        {"collinear overlap", seg(0, 0, 2, 0), seg(1, 0, 3, 0), {PAR, PAR}},
        {"collinear containment", seg(0, 0, 3, 0), seg(1, 0, 2, 0), {PAR, PAR}},
        {"identical", seg(0, 0, 3, 1), seg(0, 0, 3, 1), {PAR, PAR}},
        {"collinear vertical overlap", seg(0, 0, 0, 2), seg(0, 1, 0, 3), {PAR, PAR}},
        {"collinear touching at one end", seg(0, 0, 1, 1), seg(1, 1, 2, 2), {V1, V0}},
        {"collinear disjoint", seg(0, 0, 1, 0), seg(2, 0, 3, 0), {OUT, OUT}},
        {"parallel", seg(0, 0, 1, 0), seg(0, 1, 1, 1), {OUT, OUT}},
        {"lines cross beyond both", seg(0, 0, 1, 0), seg(2, 1, 3, -1), {OUT, OUT}},
        {"falls short of the other", seg(0, 0, 2, 0), seg(1, 1, 1, 0.5), {OUT, OUT}},
        {"one ulp above", seg(0, 0, 2, 0), seg(1, tiny, 1, 1), {OUT, OUT}},
        {"one ulp below", seg(0, 0, 2, 0), seg(1, -tiny, 1, 1), {IN, IN}},
        {"point inside", seg(1, 0, 1, 0), seg(0, 0, 2, 0), {V0, IN}},
        {"point on a vertex", seg(2, 0, 2, 0), seg(0, 0, 2, 0), {V0, V1}},
        {"point off", seg(1, 1e-300, 1, 1e-300), seg(0, 0, 2, 0), {OUT, OUT}},
        {"two equal points", seg(1, 1, 1, 1), seg(1, 1, 1, 1), {V0, V0}},
        {"NaN", seg(nan, 0, 2, 2), seg(0, 2, 2, 0), {OUT, OUT}},
        {"infinite", seg(-HUGE_VAL, 1, 2, 1), seg(0, 2, 0, 0), {OUT, OUT}},
    };
    // Each case is checked three ways: as written, with the arguments swapped, and with s1
    // reversed.
    for (const auto& c : cases) {
        // Swapping the arguments swaps the pair, for example {IN, V0} becomes {V0, IN}.
        const Positions swapped{c.expected.second, c.expected.first};
        EXPECT_EQ(segment_segment_intersection_detection(c.s1, c.s2), c.expected)
            << c.what;
        EXPECT_EQ(segment_segment_intersection_detection(c.s2, c.s1), swapped) << c.what;
        // A degenerate s1 is the same point after reversal, so its label stays. "point inside"
        // expects V0 both times, while "touching at endpoints" turns {V1, V0} into {V0, V0}.
        const Positions reversed_first{
            c.s1.is_degenerated() ? c.expected.first : flipped(c.expected.first),
            c.expected.second};
        EXPECT_EQ(segment_segment_intersection_detection(reversed(c.s1), c.s2),
                  reversed_first)
            << c.what;
    }
}

// (0,0)-(3,1) lies on y = x/3 and (0,1)-(3,0) on y = 1 - x/3. They meet at x = 1.5, y = 0.5.
TEST(SegmentSegmentIntersection, PointAndType) {
    const auto crossing = segment_segment_intersection(seg(0, 0, 3, 1), seg(0, 1, 3, 0));
    EXPECT_EQ(crossing.type, INTERSECTION_TYPE::intersect);
    ASSERT_TRUE(crossing.has_intersection());
    EXPECT_NEAR(crossing.result->value(0), 1.5, 1e-15);
    EXPECT_NEAR(crossing.result->value(1), 0.5, 1e-15);

    // A vertex on the other segment comes back exactly.
    const double x = 0.1 + 0.2;
    // 0.1 + 0.2 is not exactly 0.3 in binary. The exact comparison below passes only if the vertex
    // itself is returned, not a point recomputed from the line equations.
    const auto t_junction =
        segment_segment_intersection(seg(0, 0, 1, 0), seg(x, 0, 0.7, 3));
    EXPECT_EQ(t_junction.type, INTERSECTION_TYPE::intersect);
    EXPECT_EQ(t_junction.result.value(), (Point2D{{x, 0}}));

    // Collinear overlap reports the parallel type and carries no single point.
    const auto overlap = segment_segment_intersection(seg(0, 0, 2, 0), seg(1, 0, 3, 0));
    EXPECT_EQ(overlap.type, INTERSECTION_TYPE::parallel);
    EXPECT_FALSE(overlap.has_intersection());

    // Parallel, non-collinear segments give the none type.
    const auto none = segment_segment_intersection(seg(0, 0, 1, 0), seg(0, 1, 1, 1));
    EXPECT_EQ(none.type, INTERSECTION_TYPE::none);
    EXPECT_FALSE(none.has_intersection());

    // A NaN coordinate yields the none type rather than a NaN point.
    const auto with_nan =
        segment_segment_intersection(seg(0, 0, nan, 1), seg(0, 1, 1, 0));
    EXPECT_EQ(with_nan.type, INTERSECTION_TYPE::none);

    // A shallow crossing still yields a point on the first segment's box.
    const auto shallow =
        segment_segment_intersection(seg(0, 0, 1e6, 1), seg(0, 1e-12, 1e6, 1 - 1e-12));
    // ASSERT stops the test before result is read if no intersection was found.
    ASSERT_EQ(shallow.type, INTERSECTION_TYPE::intersect);
    EXPECT_GE(shallow.result->value(0), 0);
    EXPECT_LE(shallow.result->value(0), 1e6);
}

// A proper crossing of segments whose coordinates are very small or very large: the
// plain line-crossing formula underflows (0 / 0) or overflows (inf / inf) there, and
// the point must still be the crossing, not NaN.
TEST(SegmentSegmentIntersection, CrossingPointAtExtremeScales) {
    // Squaring 1e-170 or 1e-300 underflows to zero, and squaring 1e170 or 1e300 overflows to
    // infinity. The horizontal and vertical segments meet at (0.5 * scale, 0) at every scale.
    for (const double scale : {1e-170, 1e-300, 1e170, 1e300}) {
        const auto crossing = segment_segment_intersection(
            seg(-scale, 0, scale, 0), seg(0.5 * scale, -scale, 0.5 * scale, scale));
        ASSERT_EQ(crossing.type, INTERSECTION_TYPE::intersect) << scale;
        ASSERT_TRUE(crossing.has_intersection()) << scale;
        // The tolerance is relative to scale, and y must be exactly 0 because the first segment
        // lies on the x-axis.
        EXPECT_NEAR(crossing.result->value(0), 0.5 * scale, 1e-14 * scale) << scale;
        EXPECT_EQ(crossing.result->value(1), 0) << scale;
    }
    // Coordinates of both scales at once: scaled to the large one, the small ones
    // vanish, and the crossing is found by bisection.
    const auto crossing =
        segment_segment_intersection(seg(-1, tiny, 1, -tiny), seg(-1, -tiny, 1, tiny));
    // The two segments mirror each other across the x-axis, so they cross at the origin. The y of
    // the answer must lie within denorm_min of zero.
    ASSERT_EQ(crossing.type, INTERSECTION_TYPE::intersect);
    ASSERT_TRUE(crossing.has_intersection());
    EXPECT_NEAR(crossing.result->value(0), 0, 1e-15);
    EXPECT_LE(std::fabs(crossing.result->value(1)), tiny);
}

// Nearest points are clamped to the segment ends. (-3, 4) snaps to (0, 0) at distance 5, and (7,
// -4) snaps to (4, 0) with offsets 3 and 4, also distance 5.
TEST(PointSegmentDistance, ProjectionClampsToTheSegment) {
    const Segment2D s = seg(0, 0, 4, 0);
    struct Case {
        Point2D p, nearest;
        double distance;
    };
    const Case cases[] = {
        {Point2D{{1, 2}}, Point2D{{1, 0}}, 2},
        {Point2D{{-3, 4}}, Point2D{{0, 0}}, 5},
        {Point2D{{7, -4}}, Point2D{{4, 0}}, 5},
        {Point2D{{2, 0}}, Point2D{{2, 0}}, 0},
    };
    for (const auto& c : cases) {
        const auto [d, nearest] = point_segment_distance(c.p, s);
        EXPECT_DOUBLE_EQ(d, c.distance) << c.p.string();
        EXPECT_EQ(nearest, c.nearest) << c.p.string();
        // The projection alone must agree with the nearest point that point_segment_distance
        // returns.
        EXPECT_EQ(point_segment_projection(c.p, s), c.nearest);
    }
    // A zero-length segment reduces to a point-to-point distance, here the 3-4-5 triangle.
    const auto [d, nearest] = point_segment_distance(Point2D{{3, 4}}, seg(0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(d, 5);
    EXPECT_EQ(nearest, (Point2D{{0, 0}}));
    EXPECT_DOUBLE_EQ(point_point_distance(Point2D{{0, 0}}, Point2D{{3, 4}}), 5);

    // A NaN coordinate in either the point or the segment must make the distance NaN, and for the
    // point case the nearest point as well.
    const auto [dn, pn] = point_segment_distance(Point2D{{nan, 1}}, s);
    EXPECT_TRUE(std::isnan(dn));
    EXPECT_TRUE(std::isnan(pn.value(0)));
    const auto [dd, pd] = point_segment_distance(Point2D{{nan, 1}}, seg(1, 1, 1, 1));
    EXPECT_TRUE(std::isnan(dd));
    EXPECT_TRUE(std::isnan(
        std::get<0>(point_segment_distance(Point2D{{0, 1}}, seg(nan, 0, 1, 1)))));
}

// Segments longer than about 1e154, whose squared length overflows, and ends so far
// apart that their difference overflows.
TEST(PointSegmentDistance, HugeSegments) {
    // 4e155 squared is about 1.6e311, which exceeds the largest double. Ends at -1e308 and 1e308
    // differ by 2e308, which also overflows.
    struct Case {
        Segment2D s;
        Point2D p;
        double distance;
        Point2D nearest;
    };
    const Case cases[] = {
        {seg(0, 0, 4e155, 0), Point2D{{1e155, 3}}, 3, Point2D{{1e155, 0}}},
        {seg(0, 0, 4e155, 0), Point2D{{5e155, 0}}, 1e155, Point2D{{4e155, 0}}},
        {seg(0, 0, 4e155, 0), Point2D{{-2, 0}}, 2, Point2D{{0, 0}}},
        {seg(-1e308, 0, 1e308, 0), Point2D{{0, 1}}, 1, Point2D{{0, 0}}},
        // The dot product overflows, the squared length does not.
        {seg(0, 0, 5e153, 5e153), Point2D{{1e155, -1e155}}, std::sqrt(2.) * 1e155,
         Point2D{{0, 0}}},
        {seg(0, 0, 2, 0), Point2D{{1e308, 0}}, 1e308, Point2D{{2, 0}}},
        {seg(0, 0, 2, 0), Point2D{{-1e308, 1}}, 1e308, Point2D{{0, 0}}},
        {seg(-1e308, -1e308, 1e308, 1e308), Point2D{{-1e308, 1e308}},
         std::sqrt(2.) * 1e308, Point2D{{0, 0}}},
    };
    for (const auto& c : cases) {
        const auto [d, nearest] = point_segment_distance(c.p, c.s);
        // Tolerances are relative to the expected size, with an absolute floor of 1e-12 for values
        // near zero.
        EXPECT_NEAR(d, c.distance, 1e-12 * std::max(1., c.distance)) << c.p.string();
        // A finite nearest point rules out inf or NaN leaking out of an overflowed intermediate.
        EXPECT_TRUE(nearest.is_finite()) << c.p.string();
        EXPECT_NEAR(nearest.value(0), c.nearest.value(0),
                    1e-12 * std::abs(c.nearest.value(0)) + 1e-12)
            << c.p.string();
        EXPECT_NEAR(nearest.value(1), c.nearest.value(1),
                    1e-12 * std::abs(c.nearest.value(1)) + 1e-12)
            << c.p.string();
    }
}

// Each case gives the distance and the closest point on each segment. For collinear overlap, any
// shared point would do, and the table names (1, 0).
TEST(SegmentSegmentDistance, Table) {
    struct Case {
        const char* what;
        Segment2D s1, s2;
        double distance;
        Point2D p1, p2;
    };
    const Case cases[] = {
        {"crossing", seg(0, 0, 2, 2), seg(0, 2, 2, 0), 0, Point2D{{1, 1}},
         Point2D{{1, 1}}},
        {"parallel", seg(0, 0, 2, 0), seg(1, 1, 3, 1), 1, Point2D{{1, 0}},
         Point2D{{1, 1}}},
        {"endpoint to endpoint", seg(0, 0, 1, 0), seg(2, 1, 2, 3), std::sqrt(2.),
         Point2D{{1, 0}}, Point2D{{2, 1}}},
        {"endpoint to interior", seg(0, 0, 4, 0), seg(2, 3, 5, 9), 3, Point2D{{2, 0}},
         Point2D{{2, 3}}},
        {"interior to endpoint", seg(2, 3, 5, 9), seg(0, 0, 4, 0), 3, Point2D{{2, 3}},
         Point2D{{2, 0}}},
        {"collinear overlap", seg(0, 0, 2, 0), seg(1, 0, 3, 0), 0, Point2D{{1, 0}},
         Point2D{{1, 0}}},
        {"collinear apart", seg(0, 0, 1, 0), seg(3, 0, 4, 0), 2, Point2D{{1, 0}},
         Point2D{{3, 0}}},
    };
    for (const auto& c : cases) {
        const auto [d, p1, p2] = segment_segment_distance(c.s1, c.s2);
        EXPECT_DOUBLE_EQ(d, c.distance) << c.what;
        // inexact_equal allows rounding in computed points, so the table does not need exact
        // floating values.
        EXPECT_TRUE(p1.inexact_equal(c.p1)) << c.what << ": " << p1.string();
        EXPECT_TRUE(p2.inexact_equal(c.p2)) << c.what << ": " << p2.string();
    }
    // A NaN coordinate propagates to the distance and to both returned points.
    const auto [d, p1, p2] = segment_segment_distance(seg(0, 0, 1, nan), seg(0, 2, 2, 0));
    EXPECT_TRUE(std::isnan(d));
    EXPECT_TRUE(std::isnan(p1.value(0)));
    EXPECT_TRUE(std::isnan(p2.value(0)));
}

// Random pairs: the answer's points lie on their segments, are that far apart, and no
// sampled pair of points is closer.
TEST(SegmentSegmentDistance, InvariantsOnRandomPairs) {
    // A fixed seed makes every run test the same 500 pairs.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-10, 10);
    const auto random_segment = [&] {
        return seg(coord(rng), coord(rng), coord(rng), coord(rng));
    };
    for (int trial = 0; trial < 500; ++trial) {
        const Segment2D s1 = random_segment();
        const Segment2D s2 = random_segment();
        const auto [d, p1, p2] = segment_segment_distance(s1, s2);
        // Both returned points must lie on their own segments, within 1e-12.
        EXPECT_LT(std::get<0>(point_segment_distance(p1, s1)), 1e-12);
        EXPECT_LT(std::get<0>(point_segment_distance(p2, s2)), 1e-12);
        EXPECT_NEAR(point_point_distance(p1, p2), d, 1e-12);
        double sampled = std::numeric_limits<double>::infinity();
        // Samples 21 evenly spaced points on each segment, at parameters 0, 0.05, ..., 1, and
        // keeps the smallest of the 441 pairwise distances.
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 20; ++j) {
                const Point2D a = s1.vertex(0) + s1.direction() * (i / 20.);
                const Point2D b = s2.vertex(0) + s2.direction() * (j / 20.);
                sampled = std::min(sampled, point_point_distance(a, b));
            }
        }
        // The computed distance may not exceed any sampled one, beyond rounding.
        EXPECT_LE(d, sampled + 1e-12);
        // Any position other than outside means the segments touch, and then the distance must be
        // exactly 0.
        if (segment_segment_intersection_detection(s1, s2).first == POSITION::outside) {
            EXPECT_GT(d, 0);
        } else {
            EXPECT_EQ(d, 0);
        }
    }
}

// Right triangle with legs of 4. Points inside or on the border are their own nearest point at
// distance 0.
TEST(PointTriangleDistance, InsideBorderOutside) {
    const Triangle2D t{Point2D{{0, 0}}, Point2D{{4, 0}}, Point2D{{0, 4}}};
    struct Case {
        Point2D p, nearest;
        double distance;
    };
    // (3, 3) lies beyond the hypotenuse x + y = 4 and projects to (2, 2) at distance sqrt(2). (-3,
    // -4) is nearest the corner (0, 0), at distance 5.
    const Case cases[] = {
        {Point2D{{1, 1}}, Point2D{{1, 1}}, 0},
        {Point2D{{2, 0}}, Point2D{{2, 0}}, 0},
        {Point2D{{2, -3}}, Point2D{{2, 0}}, 3},
        {Point2D{{-3, -4}}, Point2D{{0, 0}}, 5},
        {Point2D{{3, 3}}, Point2D{{2, 2}}, std::sqrt(2.)},
    };
    for (const auto& c : cases) {
        const auto [d, nearest] = point_triangle_distance(c.p, t);
        EXPECT_DOUBLE_EQ(d, c.distance) << c.p.string();
        EXPECT_TRUE(nearest.inexact_equal(c.nearest)) << c.p.string();
    }
    EXPECT_TRUE(std::isnan(std::get<0>(point_triangle_distance(Point2D{{nan, 0}}, t))));
}

}  // namespace
}  // namespace orvane
