// Simulations of local operations and the internal distances that judge their result.

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <orvane/kernel/geometry/predicates.hpp>
#include <orvane/toolkit/modifier/surface/internal_distances.hpp>
#include <orvane/toolkit/modifier/surface/surface_simulations.hpp>
#include <orvane/toolkit/modifier/surface/surface_topology.hpp>

#include "support/grid_surface.hpp"
#include "test_constraint_support.hpp"

namespace orvane::test {
namespace {

using Status = InternalDistance::ELEMENT_STATUS;

// Index of the grid vertex at column i, row j, for rows of 5 vertices as in the Grid{4, 4}
// surfaces below; for example gv(2, 1) = 1 * 5 + 2 = 7, and gv(4, 0) = 4 is the last vertex of the
// bottom row.
index_t gv(index_t i, index_t j) {
    return j * 5 + i;
}

// True when any vertex of the triangle equals the point under operator==, so a simulated point
// must be carried through bit for bit, not recomputed.
bool uses(const Triangle<2>& triangle, const Point<2>& point) {
    for (const auto& p : triangle.vertices()) {
        if (p == point)
            return true;
    }
    return false;
}

// ---- Internal distances
// ----------------------------------------------------------------

struct DistanceCase {
    // Also the gtest name of the instance, so each entry needs a distinct identifier-like value.
    const char* name;
    // Kept in this order; edge k of the triangle runs from point k to point k + 1 (modulo 3).
    std::array<Point<2>, 3> points;
    // Expected from triangle_status and from the first entry of the distance list.
    Status status;
    // Only checked when the status is not good.
    local_index_t edge;  // of the first configuration
};

// Each instance runs one row of the table below.
class InternalDistances : public ::testing::TestWithParam<DistanceCase> {};

// triangle_status must agree with the head of the fast distance list, which stays empty for a good
// triangle.
TEST_P(InternalDistances, StatusAndFirstConfiguration) {
    const auto& c = GetParam();
    const Triangle<2> triangle{c.points[0], c.points[1], c.points[2]};
    EXPECT_EQ(triangle_status(triangle), c.status);
    const auto distances = fast_triangle_internal_distances(triangle);
    if (c.status == Status::good) {
        EXPECT_TRUE(distances.empty());
        return;
    }
    // ASSERT rather than EXPECT, so front() is never reached on an empty list.
    ASSERT_FALSE(distances.empty());
    EXPECT_EQ(distances.front().status, c.status);
    EXPECT_EQ(distances.front().edge.edge_id, c.edge);
    // Any configuration that is reported lies within the global tolerance, whatever its kind.
    EXPECT_LE(distances.front().distance, GLOBAL_EPSILON);
}

// Edge numbers follow the points: in short_edge (1, 0) and (1, 5e-7) are 5e-7 apart, giving edge
// 1; in vertex_on_edge the apex is 5e-7 above edge 0; in inverted_sliver point 1 is 5e-7 below
// edge 2, from (1, 0) back to (0, 0); in coincident points 0 and 1 are equal, giving edge 0.
INSTANTIATE_TEST_SUITE_P(
    Table, InternalDistances,
    ::testing::Values(
        DistanceCase{"good",
                     {{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0, 1}}}},
                     Status::good,
                     0},
        // A height of 2e-6: just above the tolerance.
        DistanceCase{"thin_but_good",
                     {{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0.5, 2e-6}}}},
                     Status::good,
                     0},
        DistanceCase{"short_edge",
                     {{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{1, 5e-7}}}},
                     Status::vertex_vertex,
                     1},
        DistanceCase{"vertex_on_edge",
                     {{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0.5, 5e-7}}}},
                     Status::edge_vertex,
                     0},
        // Orientation does not matter for the distances.
        DistanceCase{"inverted_sliver",
                     {{Point<2>{{0, 0}}, Point<2>{{0.5, -5e-7}}, Point<2>{{1, 0}}}},
                     Status::edge_vertex,
                     2},
        DistanceCase{"coincident",
                     {{Point<2>{{2, 2}}, Point<2>{{2, 2}}, Point<2>{{3, 2}}}},
                     Status::vertex_vertex,
                     0}),
    [](const auto& info) { return std::string{info.param.name}; });

// The status is the first configuration of the full list, also around the tolerance:
// short edges, apexes near their edge, both, and coincident points.
TEST(InternalDistances, StatusIsTheFirstConfigurationOnNearDegenerateTriangles) {
    // A fixed seed makes the 20000 random triangles the same on every run.
    std::mt19937 rng{5};
    std::uniform_real_distribution<double> unit{0., 1.};
    // Perturbations from 1e-9 to 1e-4, so cases fall on both sides of the tolerance.
    std::uniform_int_distribution<int> exponent{-9, -4};
    // Moves each coordinate of p by a uniform amount in [-scale, scale], drawing a new scale for
    // each call.
    const auto near = [&](const Point<2>& p) {
        const double scale = std::pow(10., exponent(rng));
        return Point<2>{{p.value(0) + (2 * unit(rng) - 1) * scale,
                         p.value(1) + (2 * unit(rng) - 1) * scale}};
    };
    // i % 4 picks one of four kinds of near-degenerate triangle with a and b random in the unit
    // square.
    for (int i = 0; i < 20000; ++i) {
        const Point<2> a{{unit(rng), unit(rng)}};
        const Point<2> b{{unit(rng), unit(rng)}};
        Point<2> c;
        switch (i % 4) {
            case 0:  // a short edge
                c = near(a);
                break;
            case 1:  // on or near the edge
                // A random point of the segment ab, then perturbed: c lies on, or close to, the
                // edge.
                c = near(a + (b - a) * unit(rng));
                break;
            case 2:  // just beyond an end, along the edge
                // Exactly collinear, past b by at most 2e-6 of the length of ab: a flat triangle
                // with a short edge bc.
                c = b + (b - a) * (unit(rng) * 2e-6);
                break;
            default:  // a short edge, or two points in one
                // i % 4 == 3 leaves i % 8 as 3 or 7: 3 repeats a exactly, 7 puts c close to b.
                c = i % 8 == 3 ? a : near(b);
                break;
        }
        // All three rotations of the same triangle, so agreement cannot depend on the vertex that
        // comes first.
        for (int r = 0; r < 3; ++r) {
            const std::array<Point<2>, 3> p{{a, b, c}};
            const Triangle<2> triangle{p[r], p[(r + 1) % 3], p[(r + 2) % 3]};
            const auto distances = fast_triangle_internal_distances(triangle);
            // An empty list stands for good, otherwise its first configuration gives the status.
            EXPECT_EQ(triangle_status(triangle),
                      distances.empty() ? Status::good : distances.front().status)
                << "case " << i;
        }
    }
}

// Only a vertex whose two triangles share both its edges, from either incident one:
// not a border vertex of two triangles, an interior one of six, or an isolated one.
TEST(InternalDistances, DoubleAdjacencyIsTwoTrianglesSharingBothEdges) {
    // Vertex 0 sits at (1, 0), the midpoint of a and b, so both fold triangles are also flat.
    auto fold = make_fold(Point<2>{{1, 0}});
    // Used only to change which incident triangle vertex 0 is reached from.
    TriangulatedSurfaceBuilder<2> builder{*fold};
    for (const index_t start : {0u, 1u}) {
        const auto& v = fold->polygon_vertices(start);
        // Position of vertex 0 in triangle start; it is 0 for both triangles here, but it is found
        // rather than assumed.
        const auto local =
            static_cast<local_index_t>(std::find(v.begin(), v.end(), 0u) - v.begin());
        // Makes start the entry triangle of vertex 0, so detection is checked from each of its two
        // triangles.
        builder.associate_polygon_vertex_to_vertex(PolygonVertex{start, local}, 0);
        EXPECT_TRUE(detail::is_double_adjacency(*fold, 0)) << start;
    }
    // The fold's other vertices have four triangles.
    EXPECT_FALSE(detail::is_double_adjacency(*fold, 1));
    // Vertices 0 and 2 share only the diagonal between the two triangles, 1 is on a single
    // triangle, and 4 is isolated.
    const auto quad = make_surface({Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{1, 1}},
                                    Point<2>{{0, 1}}, Point<2>{{5, 5}}},
                                   {{0, 1, 2}, {0, 2, 3}});
    for (const index_t v : {0u, 1u, 2u, 4u})
        EXPECT_FALSE(detail::is_double_adjacency(*quad, v)) << v;
    // Every vertex of a plain grid, on the border or inside, must be rejected.
    const auto grid = Grid{3, 3}.release();
    for (index_t v = 0; v < grid->nb_vertices(); ++v)
        EXPECT_FALSE(detail::is_double_adjacency(*grid, v)) << v;
}

// Double adjacency is reported only when the option asks for it, and then it leads the list.
TEST(InternalDistances, DoubleAdjacencyNeedsTheSwitchAndComesFirst) {
    const auto surface = make_fold(Point<2>{{1, 0}});
    InternalDistance::Options options;
    // Default options only see the flatness: v at (1, 0) lies on the edge from a to b.
    EXPECT_EQ(triangle_status(*surface, 0, options), Status::edge_vertex);
    options.detect_double_adjacency = true;
    const auto distances = fast_triangle_internal_distances(*surface, 0, options);
    ASSERT_FALSE(distances.empty());
    EXPECT_EQ(distances.front().status, Status::double_adjacency);
    EXPECT_EQ(distances.front().vertex, 0u);
    // Edge 0 of T1 runs from v to a, one of the two edges shared with T2.
    EXPECT_EQ(distances.front().edge, (PolygonEdge{0, 0}));
    // The triangles across the fold are good.
    EXPECT_EQ(triangle_status(*surface, 2, options), Status::good);
}

// For the unit right triangle the smallest internal distance is from (0, 0) to the hypotenuse,
// sqrt(0.5) ≈ 0.707, below the edge lengths 1, 1 and 1.414.
TEST(InternalDistances, MinimalDistanceAndItsKind) {
    const auto right = minimal_triangle_internal_distance(
        Triangle<2>{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0, 1}}});
    EXPECT_EQ(right.status, Status::edge_vertex);
    EXPECT_NEAR(right.distance, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(right.edge.edge_id, 1);  // (1, 0) -> (0, 1), opposite the right angle
    const auto coincident = minimal_triangle_internal_distance(
        Triangle<2>{Point<2>{{0, 0}}, Point<2>{{0, 0}}, Point<2>{{1, 0}}});
    EXPECT_EQ(coincident.status, Status::vertex_vertex);
    // Coincident vertices give exactly zero, a vertex to vertex configuration.
    EXPECT_EQ(coincident.distance, 0.);
}

// ---- Simulations
// ------------------------------------------------------------------------

TEST(Simulations, CollapseGivesTheReshapedFansOfBothEnds) {
    // Grid coordinates are used as points below: vertex gv(i, j) is expected at (i, j).
    const auto surface = Grid{4, 4}.release();
    surface->enable_edges();
    // Interior horizontal edge between vertices 6 and 7.
    const PolygonEdge edge =
        surface->polygon_edge_from_vertices(gv(1, 1), gv(2, 1)).value();
    const Point<2> middle{{1.5, 1}};
    // The result lists the reshaped triangles around both ends, leaving out the two triangles on
    // the edge.
    const auto both = triangles_after_collapse_edge(*surface, edge, middle);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->size(), 8u);  // 6 + 6 around the ends, minus the edge's 2 twice
    for (const auto& triangle : *both)
        EXPECT_TRUE(uses(triangle, middle));
    // At the first vertex's point only the second vertex's fan changes.
    const auto first =
        triangles_after_collapse_edge(*surface, edge, surface->point(gv(1, 1)));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 4u);
    // Zero, and not an empty optional: none of the four is inverted or flat.
    EXPECT_EQ(compute_number_of_negative_triangles(*first), 0u);

    // Link condition.
    const auto ring = make_ring();
    // Collapsing the hole edge 4 -> 3 would merge vertices that already share vertex 5, so no
    // triangles are returned.
    EXPECT_FALSE(
        triangles_after_collapse_edge(
            *ring, ring->polygon_edge_from_vertices(4, 3).value(), Point<2>{{2, 1}})
            .has_value());
}

TEST(Simulations, SwapAndSplitCollapse) {
    const auto surface = Grid{4, 4}.release();
    // The grid diagonal, expected to run from (1, 1) to (2, 2) here.
    const PolygonEdge diagonal =
        surface->polygon_edge_from_vertices(gv(1, 1), gv(2, 2)).value();
    // After the swap the new diagonal joins gv(2, 1) and gv(1, 2), so both triangles use those two
    // points and keep a positive orientation.
    const auto swapped = triangles_after_swap_edge(*surface, diagonal);
    ASSERT_TRUE(swapped.has_value());
    ASSERT_EQ(swapped->size(), 2u);
    for (const auto& triangle : *swapped) {
        EXPECT_EQ(triangle_area_sign(triangle), SIDE::positive);
        EXPECT_TRUE(uses(triangle, surface->point(gv(2, 1))));
        EXPECT_TRUE(uses(triangle, surface->point(gv(1, 2))));
    }
    const PolygonEdge border =
        surface->polygon_edge_from_vertices(gv(1, 0), gv(2, 0)).value();
    // A border edge has a single triangle, so there is nothing to swap with.
    EXPECT_FALSE(triangles_after_swap_edge(*surface, border).has_value());

    // Border re-routing removes the triangle and replaces it by nothing.
    const auto rerouted = triangles_after_split_collapse_edge(*surface, border);
    ASSERT_TRUE(rerouted.has_value());
    EXPECT_TRUE(rerouted->empty());
    // Interior: the triangle across is cut in two; moving the apex reshapes its fan too.
    const auto interior = triangles_after_split_collapse_edge(*surface, diagonal);
    ASSERT_TRUE(interior.has_value());
    EXPECT_EQ(interior->size(), 2u);
    // (1, 1) -> (2, 2) runs in the upper triangle, apex (1, 2) of valence 6: the two new
    // triangles and the five others around the apex.
    const auto moved =
        triangles_after_split_collapse_edge(*surface, diagonal, Point<2>{{1.6, 1.4}});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->size(), 7u);
    // A corner triangle cannot be re-routed.
    const PolygonEdge corner =
        surface->polygon_edge_from_vertices(gv(3, 0), gv(4, 0)).value();
    // The bottom right corner triangle touches the border on two edges.
    EXPECT_FALSE(triangles_after_split_collapse_edge(*surface, corner).has_value());
}

TEST(Simulations, DetachedTrianglesAreTopologicallyImpossible) {
    // Built from the shared test helper, which owns the surface, builder and modifiers.
    ConstrainedSurface s{Grid{4, 4}.release()};
    const PolygonEdge edge = s.edge(gv(1, 1), gv(2, 1));
    // The split replaces the triangles on edge, so the handle afterwards names a detached
    // triangle.
    s.constrained.split_edge(edge, Point<2>{{1.5, 1}});
    // Each of the three simulations reports that it cannot be done, rather than computing
    // triangles for a detached one.
    EXPECT_FALSE(
        triangles_after_collapse_edge(*s.surface, edge, Point<2>{{1, 1}}).has_value());
    EXPECT_FALSE(triangles_after_swap_edge(*s.surface, edge).has_value());
    EXPECT_FALSE(triangles_after_split_collapse_edge(*s.surface, edge).has_value());
}

// The sliver is positively oriented but within 5e-7 of flat, so it counts as negative; an inverted
// or exactly flat triangle makes the whole count empty instead.
TEST(Simulations, NegativeTrianglesCountBadOnesAndRefuseInvertedOrFlat) {
    const Triangle<2> good{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0, 1}}};
    const Triangle<2> sliver{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0.5, 5e-7}}};
    const Triangle<2> inverted{Point<2>{{0, 0}}, Point<2>{{0, 1}}, Point<2>{{1, 0}}};
    const Triangle<2> flat{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{2, 0}}};
    // An empty list counts zero and still gives a value.
    EXPECT_EQ(compute_number_of_negative_triangles(std::vector<Triangle<2>>{}), 0u);
    EXPECT_EQ(
        compute_number_of_negative_triangles(std::vector<Triangle<2>>{good, sliver}), 1u);
    EXPECT_FALSE(
        compute_number_of_negative_triangles(std::vector<Triangle<2>>{good, inverted})
            .has_value());
    EXPECT_FALSE(
        compute_number_of_negative_triangles(std::vector<Triangle<2>>{flat}).has_value());
}

}  // namespace
}  // namespace orvane::test
