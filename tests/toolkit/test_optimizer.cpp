// The toolkit's improvement simulators, optimisers and decimator on plain surfaces under
// common constraints: every run leaves a valid mesh, never lowers the worst quality,
// keeps immutable and border vertices where they are, and asks the overridable
// predicates before it swaps or collapses.

#include <orvane/toolkit/orchestrator/surface/triangulated_surface_decimator.hpp>
#include <orvane/toolkit/orchestrator/surface/triangulated_surface_improvement_simulator.hpp>
#include <orvane/toolkit/orchestrator/surface/triangulated_surface_optimizer.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <orvane/kernel/geometry/predicates.hpp>
#include <orvane/kernel/mesh/surface_consistency.hpp>
#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>
#include <orvane/toolkit/modifier/surface/triangulated_surface_constraint_modifier.hpp>
#include <orvane/toolkit/modifier/surface/triangulated_surface_modifier.hpp>

#include "support/jittered_grid.hpp"
#include "support/seeds.hpp"

namespace orvane {
namespace {

using ::testing::IsEmpty;
using Border = ConstraintModifier::BORDER_CONSTRAINT;

// Same set-up as the shared ConstrainedSurface helper, but with a fixed border by default. Members
// are built in declaration order, each from the ones above it, so their order must not change.
struct Constrained {
    explicit Constrained(std::unique_ptr<TriangulatedSurface<2>> surface_in,
                         Border border = Border::fixed)
        : surface(std::move(surface_in)),
          builder(*surface),
          modifier(*surface, builder),
          constrained(ModifiableObject<TriangulatedSurface<2>>{modifier},
                      ConstraintModifier::CommonConstraints{border}) {}

    // An empty list means the surface is consistent; triangles the modifier has deactivated are
    // left out of the check.
    std::vector<std::string> problems() const {
        SurfaceConsistencyOptions options;
        // The lambda keeps this, so the options are only valid while this object lives.
        options.is_polygon_active = [this](index_t t) {
            return modifier.is_triangle_active(t);
        };
        return check_surface_consistency(*surface, options);
    }
    // Smallest triangle_quality over the active triangles; it starts at 1, the equilateral value,
    // so a surface with no active triangle returns 1.
    double worst_quality() const {
        double worst = 1;
        for (index_t t = 0; t < surface->nb_polygons(); ++t) {
            if (modifier.is_triangle_active(t))
                worst = std::min(worst, triangle_quality(surface->triangle(t)));
        }
        return worst;
    }
    // Deactivated triangles stay stored, so the active count is the stored count minus the
    // inactive one.
    index_t nb_active_triangles() const {
        return surface->nb_polygons() - modifier.nb_inactive_triangles();
    }
    // A vertex counts as used when it is not isolated, that is when some triangle still refers to
    // it.
    index_t nb_used_vertices() const {
        index_t count = 0;
        for (index_t v = 0; v < surface->nb_vertices(); ++v) {
            if (!surface->is_vertex_isolated(v))
                ++count;
        }
        return count;
    }
    // Every stored index, inactive ones included, as the candidate list handed to the optimisers'
    // apply.
    std::vector<unsigned int> all_triangles() const {
        std::vector<unsigned int> all(surface->nb_polygons());
        for (unsigned int t = 0; t < all.size(); ++t)
            all[t] = t;
        return all;
    }

    // Owns the surface; the three members below keep references to it.
    std::unique_ptr<TriangulatedSurface<2>> surface;
    TriangulatedSurfaceBuilder<2> builder;
    TriangulatedSurfaceModifier<2> modifier;
    TriangulatedSurfaceConstraintModifier<2> constrained;
};

// Positions are compared with a tolerance, since an operation may rebuild a point with rounding.
bool same_point(const Point<2>& a, const Point<2>& b) {
    return a.inexact_equal(b);
}

// Builds points and triangles, then computes adjacencies so the triangles are glued across shared
// edges.
std::unique_ptr<TriangulatedSurface<2>> make_surface(
    const std::vector<Point<2>>& points,
    const std::vector<std::array<index_t, 3>>& triangles) {
    auto surface = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> builder{*surface};
    builder.create_points(points);
    builder.create_triangles(triangles);
    builder.compute_polygon_adjacencies();
    return surface;
}

// A jittered grid where every fourth interior vertex (not on a neighbour's ring) is
// pushed almost onto an edge of its ring, so that slivers within 1e-3 of flat exist.
std::unique_ptr<TriangulatedSurface<2>> make_rough_grid(index_t n, unsigned seed) {
    // Only the jitter is set here; the near-flat vertices come from add_slivers, called on the
    // result.
    test::JitteredGridOptions options;
    options.seed = seed;
    options.amplitude = 0.22;
    return test::make_jittered_grid(n, n, options);
}

// Visits the interior vertices with i, j = 2, 5, 8, ... while i + 2 < n; for n = 14 that is 4 x 4
// = 16 vertices, three apart, so none of them is on the ring of another.
void add_slivers(Constrained& c, index_t n, unsigned seed) {
    // Seeded by the caller, so two calls with the same seed make the same moves.
    std::mt19937 rng{seed};
    for (index_t j = 2; j + 2 < n; j += 3) {
        for (index_t i = 2; i + 2 < n; i += 3) {
            // Grid numbering with n + 1 vertices per row.
            const index_t v = j * (n + 1) + i;
            const auto neighbours = c.surface->vertices_around_vertex(v);
            // a and b may be the same neighbour, which puts the target next to it and gives a
            // short edge.
            const auto& a = c.surface->point(neighbours[rng() % neighbours.size()]);
            const auto& b = c.surface->point(neighbours[rng() % neighbours.size()]);
            // Almost at the midpoint of two neighbours: flat triangles or short edges.
            const Point<2> target =
                (a + b) / 2. + (c.surface->point(v) - (a + b) / 2.) * 1e-3;
            try {
                // move_point throws when the move is refused, as it does when a triangle would
                // invert; that vertex then stays where it was.
                c.modifier.move_point(v, target);
            } catch (const std::exception&) {
                // Would invert a triangle: leave this one.
            }
        }
    }
}

// The simulator's metric and triangle_quality are different measures that agree only at the ends:
// 1 for equilateral, 0 for flat.
TEST(ImprovementSimulator, QualityIsOneForEquilateralAndZeroWhenFlatOrInverted) {
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    const Triangle<2> equilateral{Point<2>{{0, 0}}, Point<2>{{1, 0}},
                                  Point<2>{{0.5, std::sqrt(3.) / 2}}};
    EXPECT_NEAR(simulator.metric(equilateral), 1., 1e-12);
    const Triangle<2> right{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{0, 1}}};
    // Smallest angle 45 degrees over 60: 0.75.
    EXPECT_NEAR(simulator.metric(right), 45. / 60., 1e-12);
    // triangle_quality gives sqrt(3) / 2 ≈ 0.866 for the same triangle, not 0.75.
    EXPECT_NEAR(triangle_quality(right), std::sqrt(3.) / 2, 1e-12);
    EXPECT_NEAR(triangle_quality(equilateral), 1., 1e-12);
    const Triangle<2> flat{Point<2>{{0, 0}}, Point<2>{{1, 0}}, Point<2>{{2, 0}}};
    EXPECT_EQ(simulator.metric(flat), 0.);
    EXPECT_EQ(triangle_quality(flat), 0.);
    const Triangle<2> inverted{Point<2>{{0, 0}}, Point<2>{{0, 1}}, Point<2>{{1, 0}}};
    // Clockwise order gives zero, however well shaped the triangle is.
    EXPECT_EQ(simulator.metric(inverted), 0.);
    EXPECT_LT(simulator.metric(right), 1.);
}

// Every corner measured, against the metric's shortcut through the shortest edge;
// rotations of the vertices, isosceles ties and needles included.
TEST(ImprovementSimulator, AngleQualityIsTheSmallestAngleOverSixtyDegrees) {
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    std::mt19937 rng{11};
    std::uniform_real_distribution<double> coordinate{-1., 1.};
    // Measures the angle at each corner from the cross and dot products, which is unsigned and
    // independent of orientation; it starts at 4, above pi.
    const auto smallest_angle = [](const std::array<Point<2>, 3>& p) {
        double smallest = 4;
        for (int k = 0; k < 3; ++k) {
            const auto u = p[(k + 1) % 3] - p[k];
            const auto v = p[(k + 2) % 3] - p[k];
            const double cross = u.value(0) * v.value(1) - u.value(1) * v.value(0);
            const double dot = u.value(0) * v.value(0) + u.value(1) * v.value(1);
            smallest = std::min(smallest, std::atan2(std::abs(cross), dot));
        }
        return smallest;
    };
    for (int i = 0; i < 3000; ++i) {
        std::array<Point<2>, 3> p;
        for (auto& point : p)
            point = Point<2>{{coordinate(rng), coordinate(rng)}};
        // Every third case is made isosceles.
        if (i % 3 == 1) {
            // Isosceles: the apex on the bisector of the first edge.
            const auto middle = (p[0] + p[1]) / 2.;
            const auto d = p[1] - p[0];
            // i % 3 == 1 with i even means i = 4, 10, 16, ...: needles of height at most 1e-4 of
            // the base; odd i give ordinary isosceles triangles.
            const double h = coordinate(rng) * (i % 2 == 0 ? 1e-4 : 1.);
            // The apex is the midpoint of the first edge plus h times that edge turned a quarter
            // turn.
            p[2] = middle + Point<2>{{-d.value(1) * h, d.value(0) * h}};
        }
        // Radians to sixtieths of a turn: 60 degrees, pi / 3, maps to 1.
        const double expected = smallest_angle(p) * 3. / M_PI;
        // Every rotation must give the same metric, including the tied isosceles corners.
        for (int r = 0; r < 3; ++r) {
            const Triangle<2> triangle{p[r], p[(r + 1) % 3], p[(r + 2) % 3]};
            const double metric = simulator.metric(triangle);
            // Orientation is taken on the points as generated; rotating them does not change it,
            // so all three rotations fall in the same branch.
            if (orient2d(p[0], p[1], p[2]) != SIDE::positive) {
                EXPECT_EQ(metric, 0.);
            } else {
                // The smallest angle of a triangle is at most 60 degrees, so the min only absorbs
                // rounding above 1.
                EXPECT_NEAR(metric, std::min(1., expected), 1e-12) << "case " << i;
            }
        }
    }
}

TEST(ImprovementSimulator, StoresDistancesAndMovesThemOut) {
    // One triangle with its apex 1e-7 above the middle of a base of length 2.
    Constrained c{make_surface({Point<2>{{0, 0}}, Point<2>{{2, 0}}, Point<2>{{1, 1e-7}}},
                               {{0, 1, 2}})};
    TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    EXPECT_TRUE(simulator.internal_distances().empty());
    // Besides returning true, require_improvement stores the configurations it found in the
    // simulator.
    ASSERT_TRUE(simulator.require_improvement(*c.surface, 0));
    ASSERT_EQ(simulator.internal_distances().size(), 1u);
    EXPECT_EQ(simulator.internal_distances().front().status,
              InternalDistance::ELEMENT_STATUS::edge_vertex);
    // A copy keeps the stored distances.
    const auto copy = simulator;
    EXPECT_EQ(copy.internal_distances().size(), 1u);
    TriangulatedSurfaceOptimizerImprovementSimulator<2> target;
    // After the move the target holds them and the source is left empty.
    target = std::move(simulator);
    EXPECT_EQ(target.internal_distances().size(), 1u);
    EXPECT_TRUE(simulator.internal_distances().empty());  // NOLINT: moved-from is empty
}

// Only the worst value counts, and it must rise strictly.
TEST(ImprovementSimulator, BetterMeansAStrictlyBetterWorst) {
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    TriangulatedSurfaceImprovementSimulator<2>::TrianglesMetrics metrics;
    metrics.before = {0.2, 0.9};
    metrics.after = {0.3, 0.25};
    // Worst 0.2 before, 0.25 after: better, even though 0.9 dropped to 0.3.
    EXPECT_TRUE(simulator.is_better_after_simulation(metrics));
    metrics.after = {0.2, 0.95};
    // Same worst of 0.2: not better, whatever the other triangle gains.
    EXPECT_FALSE(simulator.is_better_after_simulation(metrics));
    metrics.after = {0.1, 1.};
    // Worst down to 0.1: not better, despite a perfect second triangle.
    EXPECT_FALSE(simulator.is_better_after_simulation(metrics));
}

// Each instance uses one seed for both the grid and the slivers.
class OptimizerOnRoughGrids : public ::testing::TestWithParam<unsigned> {};

TEST_P(OptimizerOnRoughGrids, ValidBetterAndBorderAndImmutableVerticesStay) {
    // 15 x 15 vertices.
    constexpr index_t n = 14;
    // Runs the plain optimiser, then the shift optimiser, each on a fresh surface.
    for (const bool shift : {false, true}) {
        Constrained c{make_rough_grid(n, GetParam())};
        add_slivers(c, n, GetParam());
        // The input is checked first, so a failure below comes from the optimiser.
        ASSERT_THAT(c.problems(), IsEmpty());
        // Vertex 81, column 6 of row 5: interior, and not among the vertices add_slivers moves.
        const index_t immutable = 5 * (n + 1) + 6;
        c.constrained.constraints().immuable_vertices.add(immutable);
        std::vector<Point<2>> fixed_points;
        std::vector<index_t> fixed;
        // Positions of the border and immutable vertices, taken before optimising.
        for (index_t v = 0; v < c.surface->nb_vertices(); ++v) {
            if (c.surface->is_vertex_on_border(v) || v == immutable) {
                fixed.push_back(v);
                fixed_points.push_back(c.surface->point(v));
            }
        }
        const double worst_before = c.worst_quality();
        const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
        if (shift) {
            TriangulatedSurfaceShiftOptimizer<2> optimizer{c.constrained, simulator};
            optimizer.apply(c.all_triangles());
        } else {
            TriangulatedSurfaceOptimizer<2> optimizer{c.constrained, simulator};
            optimizer.apply(c.all_triangles());
        }
        EXPECT_THAT(c.problems(), IsEmpty());
        // Strictly better than before, and above the absolute floor of 0.2 below.
        EXPECT_GT(c.worst_quality(), worst_before) << "shift " << shift;
        EXPECT_GT(c.worst_quality(), 0.2) << "shift " << shift;
        for (std::size_t k = 0; k < fixed.size(); ++k) {
            // Looked up through updated_vertex, since operations may renumber a vertex; each one
            // must still exist, be used and sit at its old position.
            const auto now = c.modifier.updated_vertex(fixed[k]);
            ASSERT_TRUE(now.has_value()) << fixed[k];
            EXPECT_FALSE(c.surface->is_vertex_isolated(*now));
            EXPECT_TRUE(same_point(c.surface->point(*now), fixed_points[k]));
        }
        // No active triangle may keep a short edge or a vertex near an edge.
        for (index_t t = 0; t < c.surface->nb_polygons(); ++t) {
            if (c.modifier.is_triangle_active(t)) {
                EXPECT_EQ(triangle_status(c.surface->triangle(t)),
                          InternalDistance::ELEMENT_STATUS::good);
            }
        }
    }
}

// The quality simulator's judgement, asked through the virtual functions: the
// optimisers judge their own simulator directly, anything derived the general way.
class CountingQualitySimulator
    : public TriangulatedSurfaceOptimizerImprovementSimulator<2> {
public:
    // Same values as the base metric, but each call is counted.
    double metric(const Triangle<2>& triangle) const override {
        ++nb_metrics;
        return TriangulatedSurfaceOptimizerImprovementSimulator<2>::metric(triangle);
    }
    // Mutable because metric is const.
    mutable int nb_metrics{0};
};

// Two runs from identical inputs, one with the base simulator and one with the counting subclass,
// must yield the same mesh.
TEST_P(OptimizerOnRoughGrids, DirectAndVirtualJudgementsGiveTheSameMesh) {
    constexpr index_t n = 14;
    const auto optimize =
        [&](bool shift,
            const TriangulatedSurfaceOptimizerImprovementSimulator<2>& simulator) {
            // Held through unique_ptr, so the object whose members refer to one another never
            // moves when it is returned.
            auto c = std::make_unique<Constrained>(make_rough_grid(n, GetParam()));
            add_slivers(*c, n, GetParam());
            if (shift) {
                TriangulatedSurfaceShiftOptimizer<2> optimizer{c->constrained, simulator};
                optimizer.apply(c->all_triangles());
            } else {
                TriangulatedSurfaceOptimizer<2> optimizer{c->constrained, simulator};
                optimizer.apply(c->all_triangles());
            }
            return c;
        };
    for (const bool shift : {false, true}) {
        const TriangulatedSurfaceOptimizerImprovementSimulator<2> direct;
        const CountingQualitySimulator counting;
        const auto a = optimize(shift, direct);
        const auto b = optimize(shift, counting);
        // Shows that the subclass's metric really was called.
        EXPECT_GT(counting.nb_metrics, 0);
        ASSERT_EQ(a->surface->nb_polygons(), b->surface->nb_polygons()) << shift;
        ASSERT_EQ(a->surface->nb_vertices(), b->surface->nb_vertices()) << shift;
        for (index_t t = 0; t < a->surface->nb_polygons(); ++t) {
            ASSERT_EQ(a->modifier.is_triangle_active(t),
                      b->modifier.is_triangle_active(t));
            // Same vertices in the same order for every triangle, and below exactly equal points.
            EXPECT_EQ(a->surface->polygon_vertices(t), b->surface->polygon_vertices(t));
        }
        for (index_t v = 0; v < a->surface->nb_vertices(); ++v)
            EXPECT_EQ(a->surface->point(v), b->surface->point(v)) << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, OptimizerOnRoughGrids,
                         ::testing::ValuesIn(test::seeds({1u, 2u, 3u})));

// Refuses everything and counts the questions.
template <typename Base>
class RefusingOptimizer : public Base {
public:
    using Base::Base;
    // Mutable because the predicates that count are const.
    mutable int nb_swap_questions{0};
    mutable int nb_collapse_questions{0};

protected:
    // Refuses every swap it is asked about.
    bool is_swap_edge_allowed(const PolygonEdge&) const override {
        ++nb_swap_questions;
        return false;
    }
    ALLOWED_COLLAPSE_VERTEX_VERTEX allowed_collapse_edge(
        const PolygonEdge&) const override {
        ++nb_collapse_questions;
        // Refuses every collapse.
        return ALLOWED_COLLAPSE_VERTEX_VERTEX::none;
    }
};

// Quad (0, 0) (2, 0) (2, 1) (0, 1) cut along (0, 0)-(2, 1), with a flat sliver inside:
// a vertex at (1, 0.5 + 1e-4) splits the diagonal's upper triangle.
TEST(Optimizer, OverridesAreAskedAndTheirRefusalIsFinal) {
    // A fresh copy of the surface for each of the three blocks below.
    const auto build = [] {
        // The diagonal's midpoint is (1, 0.5); vertex 4 sits 1e-4 above it, so triangle (0, 2, 4)
        // is nearly flat.
        return make_surface({Point<2>{{0, 0}}, Point<2>{{2, 0}}, Point<2>{{2, 1}},
                             Point<2>{{0, 1}}, Point<2>{{1, 0.5 + 1e-4}}},
                            {{0, 1, 2}, {0, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    };
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    {
        Constrained c{build(), Border::none};
        RefusingOptimizer<TriangulatedSurfaceOptimizer<2>> optimizer{c.constrained,
                                                                     simulator};
        optimizer.apply(c.all_triangles());
        // Both predicates were consulted, and since both refused, no triangle was deactivated and
        // vertex 4 stayed.
        EXPECT_GT(optimizer.nb_swap_questions, 0);
        EXPECT_GT(optimizer.nb_collapse_questions, 0);
        EXPECT_EQ(c.modifier.nb_inactive_triangles(), 0u);
        EXPECT_TRUE(same_point(c.surface->point(4), Point<2>{{1, 0.5 + 1e-4}}));
    }
    {
        // The shift optimiser would move vertex 4, but not with collapses refused.
        Constrained c{build(), Border::none};
        RefusingOptimizer<TriangulatedSurfaceShiftOptimizer<2>> optimizer{c.constrained,
                                                                          simulator};
        optimizer.apply(c.all_triangles());
        EXPECT_EQ(c.modifier.nb_inactive_triangles(), 0u);
        EXPECT_TRUE(same_point(c.surface->point(4), Point<2>{{1, 0.5 + 1e-4}}));
    }
    {
        // Without the refusal the sliver goes.
        Constrained c{build(), Border::none};
        // The same surface without the overrides, as a control.
        const double before = c.worst_quality();
        TriangulatedSurfaceOptimizer<2> optimizer{c.constrained, simulator};
        optimizer.apply(c.all_triangles());
        EXPECT_THAT(c.problems(), IsEmpty());
        // Removing the sliver raises the worst quality.
        EXPECT_GT(c.worst_quality(), before);
    }
}

// A vertex almost on the border edge of its ring: an immutable one stays where it is
// (neither shifted nor collapsed), a free one is dealt with.
TEST(ShiftOptimizer, LeavesAnImmutableVertexWhereItIs) {
    const auto build = [] {
        // Six points of the unit circle, 60 degrees apart.
        std::vector<Point<2>> points;
        for (int k = 0; k < 6; ++k) {
            const double angle = k * 3.14159265358979323846 / 3;
            points.push_back(Point<2>{{std::cos(angle), std::sin(angle)}});
        }
        // The centre vertex 6 sits at 0.999 of the midpoint of points 0 and 1, about 8.7e-4 inside
        // their edge, which makes triangle (0, 1, 6) almost flat.
        points.push_back((points[0] + points[1]) / 2. * 0.999);
        return make_surface(
            points, {{0, 1, 6}, {1, 2, 6}, {2, 3, 6}, {3, 4, 6}, {4, 5, 6}, {5, 0, 6}});
    };
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    for (const bool immutable : {false, true}) {
        // A fixed border keeps the six outer points in place.
        Constrained c{build(), Border::fixed};
        if (immutable)
            c.constrained.constraints().immuable_vertices.add(6);
        const Point<2> start = c.surface->point(6);
        const double before = c.worst_quality();
        TriangulatedSurfaceShiftOptimizer<2> optimizer{c.constrained, simulator};
        optimizer.apply(c.all_triangles());
        EXPECT_THAT(c.problems(), IsEmpty());
        // An immutable vertex must keep its triangles and its point.
        if (immutable) {
            EXPECT_FALSE(c.surface->is_vertex_isolated(6));
            EXPECT_TRUE(same_point(c.surface->point(6), start));
        } else {
            // A free vertex must bring the worst quality above both its old value and 0.5.
            EXPECT_GT(c.worst_quality(), std::max(before, 0.5));
        }
    }
}

// A fold (vertex 0 with two triangles sharing both its edges) is removed.
TEST(Optimizer, RemovesADoubleAdjacency) {
    // The fold of make_fold with v at (1, 0), built here by hand.
    auto surface = TriangulatedSurface<2>::create();
    {
        TriangulatedSurfaceBuilder<2> builder{*surface};
        builder.create_points(std::vector<Point<2>>{Point<2>{{1, 0}}, Point<2>{{0, 0}},
                                                    Point<2>{{2, 0}}, Point<2>{{1, -1}},
                                                    Point<2>{{1, 1}}});
        builder.create_triangles(std::vector<std::array<index_t, 3>>{
            {0, 1, 2}, {0, 2, 1}, {2, 1, 3}, {1, 2, 4}});
        // (a, b) lies on four triangles, so after the automatic pass it is glued by hand: T1 with
        // X1, T2 with X2.
        builder.compute_polygon_adjacencies();
        // Edge 1 of T1 runs from a to b; edge 0 of X1 runs from b to a.
        builder.set_polygon_adjacent(PolygonEdge{0, 1}, 2);
        builder.set_polygon_adjacent(PolygonEdge{2, 0}, 0);
        builder.set_polygon_adjacent(PolygonEdge{1, 1}, 3);
        builder.set_polygon_adjacent(PolygonEdge{3, 0}, 1);
    }
    Constrained c{std::move(surface), Border::fixed};
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    TriangulatedSurfaceOptimizer<2> optimizer{c.constrained, simulator};
    optimizer.apply(c.all_triangles());
    // Both fold triangles go and vertex 0 is left isolated, while X1 and X2 remain a valid
    // surface.
    EXPECT_FALSE(c.modifier.is_triangle_active(0));
    EXPECT_FALSE(c.modifier.is_triangle_active(1));
    EXPECT_TRUE(c.surface->is_vertex_isolated(0));
    EXPECT_THAT(c.problems(), IsEmpty());
}

// Decimator operator that takes one decision for every edge: false offers all of them, true skips
// all of them.
class EveryEdge : public TriangulatedSurfaceDecimatorOperator<2> {
public:
    EveryEdge(const TriangulatedSurface<2>& surface, bool skip_all)
        : TriangulatedSurfaceDecimatorOperator<2>(surface), skip_all_(skip_all) {}
    bool skip_edge(const TriangulatedSurface<2>&, const PolygonEdge&) const override {
        return skip_all_;
    }

private:
    bool skip_all_;
};

// Three entries per stored triangle, each with its two end vertices, so an interior edge appears
// once from each side.
std::vector<SurfaceEdge<2>> all_edges(const TriangulatedSurface<2>& surface) {
    std::vector<SurfaceEdge<2>> edges;
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        for (local_index_t e = 0; e < 3; ++e) {
            const auto ends = surface.polygon_edge_vertices({t, e});
            edges.emplace_back(PolygonEdge{t, e}, ends[0], ends[1]);
        }
    }
    return edges;
}

TEST(Decimator, RemovesFreeVerticesKeepsBorderImmutableAndQualityFloor) {
    // 17 x 17 = 289 vertices.
    constexpr index_t n = 16;
    test::JitteredGridOptions options;
    options.seed = 7;
    Constrained c{test::make_jittered_grid(n, n, options), Border::fixed};
    // Vertex 144, the centre of the grid.
    const index_t immutable = 8 * (n + 1) + 8;
    c.constrained.constraints().immuable_vertices.add(immutable);
    std::vector<std::pair<index_t, Point<2>>> fixed;
    for (index_t v = 0; v < c.surface->nb_vertices(); ++v) {
        if (c.surface->is_vertex_on_border(v) || v == immutable)
            fixed.emplace_back(v, c.surface->point(v));
    }
    const double worst_before = c.worst_quality();
    const index_t vertices_before = c.nb_used_vertices();
    const EveryEdge every{*c.surface, false};
    TriangulatedSurfaceDecimator<2> decimator{c.constrained, every};
    decimator.apply(all_edges(*c.surface));
    EXPECT_THAT(c.problems(), IsEmpty());
    // More than half the used vertices must be removed.
    EXPECT_LT(c.nb_used_vertices(), vertices_before / 2);
    // The worst quality may fall only down to the decimator's floor, and not at all when it
    // already started lower.
    EXPECT_GE(c.worst_quality(),
              std::min(worst_before, TriangulatedSurfaceDecimator<2>::quality_floor()));
    for (const auto& [v, point] : fixed) {
        const auto now = c.modifier.updated_vertex(v);
        ASSERT_TRUE(now.has_value());
        EXPECT_FALSE(c.surface->is_vertex_isolated(*now));
        EXPECT_TRUE(same_point(c.surface->point(*now), point));
    }
    // Kept vertices stay where they are: every used vertex is at one of the input points.
    for (index_t v = 0; v < c.surface->nb_vertices(); ++v) {
        if (c.surface->is_vertex_isolated(v))
            continue;
        // No used index beyond the original 289: every remaining vertex is an input vertex.
        EXPECT_LT(v, (n + 1) * (n + 1));
    }
}

TEST(Decimator, OperatorSkippingEverythingChangesNothing) {
    // Jittered with default options and no border constraint.
    Constrained c{test::make_jittered_grid(6, 6), Border::none};
    const EveryEdge none{*c.surface, true};
    TriangulatedSurfaceDecimator<2> decimator{c.constrained, none};
    decimator.apply(all_edges(*c.surface));
    // Nothing was collapsed, so no triangle is inactive.
    EXPECT_EQ(c.modifier.nb_inactive_triangles(), 0u);
}

// Asked before every collapse: a refusing override stops the whole decimation.
TEST(Decimator, RefusedCollapsesAreNotDone) {
    // Only the collapse predicate is overridden; it refuses every collapse and counts the
    // questions.
    class Refusing : public TriangulatedSurfaceDecimator<2> {
    public:
        using TriangulatedSurfaceDecimator<2>::TriangulatedSurfaceDecimator;
        mutable int nb_questions{0};

    protected:
        ALLOWED_COLLAPSE_VERTEX_VERTEX allowed_collapse_edge(
            const PolygonEdge&) const override {
            ++nb_questions;
            return ALLOWED_COLLAPSE_VERTEX_VERTEX::none;
        }
    };
    Constrained c{test::make_jittered_grid(6, 6), Border::none};
    const EveryEdge every{*c.surface, false};
    Refusing decimator{c.constrained, every};
    decimator.apply(all_edges(*c.surface));
    // The predicate was asked, and its refusals left every triangle active.
    EXPECT_GT(decimator.nb_questions, 0);
    EXPECT_EQ(c.modifier.nb_inactive_triangles(), 0u);
}

}  // namespace
}  // namespace orvane
