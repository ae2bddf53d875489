// The constrained modifier: common constraints, the constraint predicates (table of
// cases on a grid and on small hand-made surfaces), and the operations keeping the
// constraints in step with the mesh.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <orvane/kernel/geometry/distance.hpp>
#include <orvane/kernel/geometry/segment.hpp>
#include <orvane/kernel/mesh/surface_consistency.hpp>
#include <orvane/toolkit/modifier/common/modifier_common_exception.hpp>
#include <orvane/toolkit/modifier/surface/surface_topology.hpp>
#include <orvane/toolkit/modifier/surface/triangulated_surface_constraint_modifier.hpp>

#include "support/grid_surface.hpp"
#include "test_constraint_support.hpp"

namespace orvane::test {
namespace {

using VV = ALLOWED_COLLAPSE_VERTEX_VERTEX;
using EV = ALLOWED_COLLAPSE_EDGE_VERTEX;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lists the surface's consistency problems as text. Only the triangles the modifier still reports
// active are counted, so triangles left inactive by a collapse, split or swap are not read. An
// empty list means the surface is consistent.
std::vector<std::string> problems(const ConstrainedSurface& s) {
    SurfaceConsistencyOptions options;
    options.is_polygon_active = [&s](index_t t) {
        return s.modifier.is_triangle_active(t);
    };
    return check_surface_consistency(*s.surface, options);
}

// A grid of 4 x 4 cells, handed to the caller. Its 5 x 5 vertices are addressed with gv below.
std::unique_ptr<TriangulatedSurface<2>> grid4() {
    return Grid{4, 4}.release();
}
// Row-major index of the vertex in column i, row j of grid4's 5 x 5 vertices. For example, gv(2,
// 1) = 1 * 5 + 2 = 7 and gv(4, 4) = 24, the last vertex. The splits below at (1.5, 1) and (1.5, 0)
// show that the point of gv(i, j) is (i, j).
index_t gv(index_t i, index_t j) {
    return j * 5 + i;
}

// Merging keeps the stronger border and takes the union of both vertex sets and both edge sets.
// Forbidden edges are unordered, so (2, 5) from b adds nothing to a's (5, 2).
TEST(CommonConstraints, UnionKeepsTheStrongerBorderAndRenumberingDropsDeletedVertices) {
    Constraints a{Border::none};
    a.immuable_vertices.add(3);
    a.forbidden_edges.add(5, 2);
    Constraints b{Border::fixed};
    b.immuable_vertices.add(7);
    b.forbidden_edges.add(2, 5);
    b.forbidden_edges.add(1, 7);
    a.add_constraints(b);
    EXPECT_EQ(a.border_constraint, Border::fixed);
    // The immutable vertices come back in ascending order.
    EXPECT_THAT(a.immuable_vertices.vertices(), ElementsAre(3, 7));
    EXPECT_TRUE(a.forbidden_edges.contains(5, 2));
    EXPECT_TRUE(a.forbidden_edges.contains(7, 1));
    // Two edges: (5, 2), shared by both sets, and (1, 7), which is found as (7, 1).
    EXPECT_EQ(a.forbidden_edges.size(), 2u);
    // Weaker border does not weaken.
    a.add_constraints(Constraints{Border::vertices});
    EXPECT_EQ(a.border_constraint, Border::fixed);

    // 0 1 2 3 4 5 6 7 -> 3 and 7 survive as 1 and 4; 2 is deleted.
    a.renumber_vertices(std::vector<index_t>{NO_ID, 0, NO_ID, 1, 2, 3, NO_ID, 4});
    EXPECT_THAT(a.immuable_vertices.vertices(), ElementsAre(1, 4));
    EXPECT_EQ(a.forbidden_edges.edges(),
              (std::vector<std::array<index_t, 2>>{{0, 4}}));  // (1, 7); (2, 5) dropped
}

// For every pair of values 0 to 3, both enums combine like two-bit masks. The combined verdict
// allows only what both verdicts allow, so combining with 0 allows nothing and combining with 3
// changes nothing.
TEST(CombinedAllowed, IsTheBitwiseAndOfBothVerdicts) {
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(static_cast<int>(
                          combined_allowed(static_cast<VV>(a), static_cast<VV>(b))),
                      a & b);
            EXPECT_EQ(static_cast<int>(
                          combined_allowed(static_cast<EV>(a), static_cast<EV>(b))),
                      a & b);
        }
    }
    // The pair is written {removed, kept}, as the collapse cases below show. So {4, 9} removes 4
    // and keeps 9, and opposite keeps 4 instead.
    const ConstraintModifier::OrientedEdgeVertices pair{4, 9};
    EXPECT_EQ(pair.opposite(), (ConstraintModifier::OrientedEdgeVertices{9, 4}));
}

// ---- Collapse predicate --------------------------------------------------------------

struct CollapseCase {
    // Used as the instance's name by the generator at the end of the instantiation.
    const char* name;
    Border border;
    std::array<index_t, 2> edge;  // polygon edge from -> to
    std::vector<index_t> immutable;
    std::vector<std::array<index_t, 2>> forbidden;
    // Verdict the collapse predicate must return for this case.
    VV expected;
};

class CollapseByConstraints : public ::testing::TestWithParam<CollapseCase> {};

// Builds grid4 under the case's border mode and adds the case's immutable vertices and forbidden
// edges. It then asks the collapse predicate about the polygon edge running from edge[0] to
// edge[1]. The direction picks which of the edge's triangles is asked.
TEST_P(CollapseByConstraints, Verdict) {
    const auto& c = GetParam();
    ConstrainedSurface s{grid4(), c.border};
    for (const index_t v : c.immutable)
        s.constraints().immuable_vertices.add(v);
    for (const auto& e : c.forbidden)
        s.constraints().forbidden_edges.add(e);
    EXPECT_EQ(allowed_collapse_edge_by_constraints(
                  s.modifiable(), s.edge(c.edge[0], c.edge[1]), s.constraints()),
              c.expected);
}

// In the rows below, gv(1, 1) = 6 and gv(2, 1) = 7. One constrained end leaves only the verdict
// naming the other end; that end may be immutable, on a fixed or protected border, or carry
// another forbidden edge. Constraints at both ends, a forbidden edge itself, or a fixed border
// edge leave none. The last two rows are refused under Border::none by topology alone.
INSTANTIATE_TEST_SUITE_P(
    Table, CollapseByConstraints,
    ::testing::Values(
        CollapseCase{
            "free_interior", Border::fixed, {gv(1, 1), gv(2, 1)}, {}, {}, VV::both},
        CollapseCase{"first_immutable",
                     Border::fixed,
                     {gv(1, 1), gv(2, 1)},
                     {gv(1, 1)},
                     {},
                     VV::second},
        CollapseCase{"second_immutable",
                     Border::fixed,
                     {gv(1, 1), gv(2, 1)},
                     {gv(2, 1)},
                     {},
                     VV::first},
        CollapseCase{"both_immutable",
                     Border::none,
                     {gv(1, 1), gv(2, 1)},
                     {gv(1, 1), gv(2, 1)},
                     {},
                     VV::none},
        CollapseCase{"edge_forbidden",
                     Border::none,
                     {gv(1, 1), gv(2, 1)},
                     {},
                     {{gv(2, 1), gv(1, 1)}},
                     VV::none},
        // A forbidden edge at the first vertex would move with it.
        CollapseCase{"other_forbidden_edge_at_first",
                     Border::none,
                     {gv(1, 1), gv(2, 1)},
                     {},
                     {{gv(1, 1), gv(1, 2)}},
                     VV::second},
        CollapseCase{"border_vertex_fixed",
                     Border::fixed,
                     {gv(0, 1), gv(1, 1)},
                     {},
                     {},
                     VV::second},
        CollapseCase{"border_vertex_protected",
                     Border::vertices,
                     {gv(1, 1), gv(0, 1)},
                     {},
                     {},
                     VV::first},
        CollapseCase{
            "border_vertex_free", Border::none, {gv(0, 1), gv(1, 1)}, {}, {}, VV::both},
        CollapseCase{
            "border_edge_fixed", Border::fixed, {gv(0, 0), gv(1, 0)}, {}, {}, VV::none},
        CollapseCase{
            "border_edge_free", Border::none, {gv(0, 0), gv(1, 0)}, {}, {}, VV::both},
        // Interior edge joining two border vertices: the surface would be pinched.
        CollapseCase{"pinch", Border::none, {gv(0, 3), gv(1, 4)}, {}, {}, VV::none},
        // The corner (4, 0) has one triangle: it would vanish with it.
        CollapseCase{
            "apex_left_alone", Border::none, {gv(4, 1), gv(3, 0)}, {}, {}, VV::none}),
    [](const auto& info) { return std::string{info.param.name}; });

// The verdicts read the border from a vertex's incident triangle when they can: on
// grids with holes (border fans, pinched vertices), under every border mode and with
// random fixed vertices, pointing the vertices at other incident triangles changes no
// verdict.
TEST(CollapseByConstraints, VerdictsDoNotDependOnIncidentTriangles) {
    // Twelve seeds, each with its own generator, so any failure repeats. The border mode cycles
    // with the seed: seed 1 gives vertices, 2 gives fixed and 3 gives none.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        // Uniform index in [0, n - 1]; n must not be zero.
        const auto pick = [&rng](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
        };
        const Border border = std::array<Border, 3>{
            {Border::none, Border::vertices, Border::fixed}}[seed % 3];
        ConstrainedSurface s{Grid{7, 7}.release(), border};
        // Twenty random picks of triangles are made inactive. This cuts holes, leaves border fans
        // and may pinch vertices.
        for (index_t k = 0; k < 20; ++k)
            s.modifier.inactive_triangle(pick(s.surface->nb_polygons()));
        // Six random picks of vertices are made immutable.
        for (index_t k = 0; k < 6; ++k)
            s.constraints().immuable_vertices.add(pick(s.surface->nb_vertices()));
        // One verdict per polygon edge, inactive triangles included, in a fixed order. This lets
        // two runs be compared element by element.
        const auto verdicts = [&s] {
            std::vector<VV> all;
            for (index_t t = 0; t < s.surface->nb_polygons(); ++t) {
                for (local_index_t e = 0; e < 3; ++e) {
                    all.push_back(allowed_collapse_edge_by_constraints(
                        s.modifiable(), PolygonEdge{t, e}, s.constraints()));
                }
            }
            return all;
        };
        const auto before = verdicts();
        // Three rounds of reassignment. Each round is compared with the verdicts taken before any
        // reassignment, not with the previous round.
        for (index_t round = 0; round < 3; ++round) {
            for (index_t v = 0; v < s.surface->nb_vertices(); ++v) {
                // Isolated and pinched vertices keep the incident triangle they have.
                if (s.surface->is_vertex_isolated(v) || s.surface->is_vertex_pinched(v))
                    continue;
                const auto fan = s.surface->polygons_around_vertex(v);
                // Records a random triangle of v's fan as v's incident triangle. The triangles and
                // points are left as they are.
                s.builder.associate_polygon_vertex_to_vertex(fan[pick(fan.size())], v);
            }
            EXPECT_EQ(verdicts(), before) << "seed " << seed << ", round " << round;
        }
    }
}

TEST(CollapseByConstraints, LinkConditionAndFoldsAreRefused) {
    ConstrainedSurface ring{make_ring()};
    // Hole edge (b, a): a and b also share x.
    EXPECT_EQ(allowed_collapse_edge_by_constraints(ring.modifiable(), ring.edge(4, 3),
                                                   ring.constraints()),
              VV::none);
    // Both ends of valence three: the merged vertex would be a fold.
    ConstrainedSurface s{grid4()};
    // Splitting the diagonal from (1, 1) to (2, 2) at its midpoint links m to both ends and to the
    // two apexes (2, 1) and (1, 2).
    const auto split =
        s.constrained.split_edge(s.edge(gv(1, 1), gv(2, 2)), Point<2>{{1.5, 1.5}});
    const index_t m = split.vertex;
    // m has four triangles; collapsing one of its edges keeps a valid fan.
    EXPECT_EQ(allowed_collapse_edge_by_constraints(s.modifiable(), s.edge(m, gv(2, 1)),
                                                   s.constraints()),
              VV::both);
}

// Splitting the edge leaves its original triangle inactive, as the assertion checks. Each
// predicate then refuses that edge: none for collapse and split-collapse, false for swap.
TEST(Predicates, InactiveTrianglesAllowNothingAndBadLocalEdgesThrow) {
    ConstrainedSurface s{grid4()};
    const PolygonEdge edge = s.edge(gv(1, 1), gv(2, 1));
    s.constrained.split_edge(edge, Point<2>{{1.5, 1}});
    ASSERT_FALSE(s.modifier.is_triangle_active(edge.polygon_id));
    EXPECT_EQ(allowed_collapse_edge_by_constraints(s.modifiable(), edge, s.constraints()),
              VV::none);
    EXPECT_FALSE(is_swap_edge_allowed_by_constraints(s.modifiable(), edge, std::nullopt,
                                                     s.constraints()));
    EXPECT_EQ(allowed_split_collapse_edge_by_constraints(s.modifiable(), edge,
                                                         std::nullopt, s.constraints()),
              EV::none);
    // Beyond the mesh: nothing allowed either.
    const PolygonEdge beyond{s.surface->nb_polygons() + 5, 0};
    EXPECT_EQ(
        allowed_collapse_edge_by_constraints(s.modifiable(), beyond, s.constraints()),
        VV::none);
    EXPECT_THROW(allowed_collapse_edge_by_constraints(s.modifiable(), PolygonEdge{0, 3},
                                                      s.constraints()),
                 OrvaneCommonModifierCommonException);
}

// Without the triangles right of and above (2, 2) in the cells below and left of it,
// its fan falls into two that meet only there. Collapses there and split-collapses
// moving it are turned down; a swap making an edge to it that neither fan has is not.
TEST(Predicates, PinchedVertexIsNeitherCollapsedNorMoved) {
    ConstrainedSurface s{grid4()};
    // A second grid of the same size, used only for its triangle numbering, which the test takes
    // to match grid4's.
    test::Grid layout{4, 4};
    const index_t pinched = gv(2, 2);
    const PolygonEdge to_corner = s.edge(pinched, gv(3, 3));
    const PolygonEdge opposite = s.edge(gv(3, 2), gv(3, 3));
    // Collapse towards the corner, swap of the opposite edge, re-routing it through
    // the pinched apex: allowed or not.
    const auto verdicts = [&] {
        // In order: collapse towards the corner (3, 3), swap of the opposite edge, and
        // split-collapse of that edge through the pinched apex.
        return std::array<bool, 3>{
            allowed_collapse_edge_by_constraints(s.modifiable(), to_corner,
                                                 s.constraints()) != VV::none,
            is_swap_edge_allowed_by_constraints(s.modifiable(), opposite, std::nullopt,
                                                s.constraints()),
            allowed_split_collapse_edge_by_constraints(
                s.modifiable(), opposite, std::nullopt, s.constraints()) != EV::none};
    };
    // Before the pinch, all three operations are allowed.
    ASSERT_EQ(verdicts(), (std::array<bool, 3>{true, true, true}));
    // Making these two triangles inactive splits the fan of (2, 2) into two parts that touch only
    // at it, as the next assertion checks.
    s.modifier.inactive_triangle(layout.upper_triangle(2, 1));
    s.modifier.inactive_triangle(layout.lower_triangle(1, 2));
    ASSERT_TRUE(s.modifier.is_vertex_pinched(pinched));
    // Only the swap stays allowed, since it leaves the pinched vertex where it is.
    EXPECT_EQ(verdicts(), (std::array<bool, 3>{false, true, false}));
    // Nor is an edge from it re-routed from a triangle outside its incident fan.
    const auto incident_fan = s.surface->polygons_around_vertex(pinched);
    index_t nb_outside = 0;
    // Walks the corners of the pinched vertex in both fans. Those in the fan it is recorded with
    // are skipped.
    for (const auto& pv : s.surface->polygons_around_vertex_in_every_fan(pinched)) {
        if (std::find(incident_fan.begin(), incident_fan.end(), pv) != incident_fan.end())
            continue;
        ++nb_outside;
        EXPECT_FALSE(
            detail::is_split_collapse_topologically_valid(*s.surface, PolygonEdge{pv}))
            << pv.string();
    }
    // Keeps the loop from passing vacuously: the other fan has at least one corner.
    EXPECT_GT(nb_outside, 0u);
}

// ---- Swap predicate ------------------------------------------------------------------

TEST(SwapByConstraints, TopologyForbiddenEdgesAndApexes) {
    // Fixed border, so nothing may change the grid's outer edges.
    ConstrainedSurface s{grid4(), Border::fixed};
    const auto& ms = s.modifiable();
    auto& constraints = s.constraints();
    EXPECT_TRUE(is_swap_edge_allowed_by_constraints(ms, s.edge(gv(1, 1), gv(2, 2)),
                                                    std::nullopt, constraints));
    // The border edge from (0, 0) to (1, 0) is refused.
    EXPECT_FALSE(is_swap_edge_allowed_by_constraints(ms, s.edge(gv(0, 0), gv(1, 0)),
                                                     std::nullopt, constraints));
    constraints.forbidden_edges.add(gv(1, 1), gv(2, 2));
    const PolygonEdge diagonal = s.edge(gv(1, 1), gv(2, 2));
    EXPECT_FALSE(
        is_swap_edge_allowed_by_constraints(ms, diagonal, std::nullopt, constraints));
    // An apex far from the forbidden edge does not carry it.
    const PolygonVertex apex{diagonal.polygon_id,
                             static_cast<local_index_t>((diagonal.edge_id + 2) % 3)};
    EXPECT_FALSE(is_swap_edge_allowed_by_constraints(ms, diagonal, apex, constraints));
    // A vertex that is not opposite the edge is bad input.
    const PolygonVertex on_edge{diagonal.polygon_id, diagonal.edge_id};
    EXPECT_THROW(is_swap_edge_allowed_by_constraints(ms, diagonal, on_edge, constraints),
                 OrvaneCommonModifierCommonException);

    // A valence-three vertex would be folded by a swap of one of its edges.
    ConstrainedSurface t{grid4()};
    // Splitting triangle 0 at an inner point adds a vertex with exactly three triangles. Swapping
    // one of its edges would leave it with two.
    const auto split = t.modifier.split_triangle(0, Point<2>{{0.7, 0.3}});
    EXPECT_FALSE(is_swap_edge_allowed_by_constraints(t.modifiable(),
                                                     t.edge(split.new_vertex, gv(1, 0)),
                                                     std::nullopt, t.constraints()));
}

// A closed surface (topology only) where the apexes 2 and 3 of the edge (0, 1) are
// joined already, elsewhere, and both ends of the edge keep four triangles: a swap or a
// re-route of the edge would make a second edge (2, 3). Asked with the surface's edge
// set and, first, without it.
TEST(SwapByConstraints, ApexesJoinedElsewhereAreRefused) {
    // Vertex 4 is in no triangle, and vertices 0 and 1 each have four triangles. The edge (0, 1)
    // has apexes 2 and 3 in triangles 0 and 1. The triangles (2, 6, 3) and (2, 3, 5) already hold
    // an edge (2, 3).
    auto surface = make_surface(
        {Point<2>{{0, 0}}, Point<2>{{2, 0}}, Point<2>{{1, 1}}, Point<2>{{1, -1}},
         Point<2>{{9, 9}}, Point<2>{{-1, 0}}, Point<2>{{3, 0}}},
        {{0, 1, 2},
         {1, 0, 3},
         {0, 2, 5},
         {0, 5, 3},
         {1, 3, 6},
         {1, 6, 2},
         {2, 6, 3},
         {2, 3, 5}});
    // Polygon edge 0 of triangle (0, 1, 2) runs from 0 to 1.
    const PolygonEdge edge{0, 0};
    // The first pass runs without the surface's edge set and the second with it. The enable_edges
    // call at the end of the first pass switches the set on, as the assertion checks.
    for (const bool with_edges : {false, true}) {
        ASSERT_EQ(surface->are_edges_enabled(), with_edges);
        EXPECT_FALSE(detail::is_swap_topologically_valid(*surface, edge)) << with_edges;
        EXPECT_FALSE(detail::is_split_collapse_topologically_valid(*surface, edge))
            << with_edges;
        surface->enable_edges();
    }
    // Without the edge (2, 3) both are fine.
    auto open = make_surface(
        {Point<2>{{0, 0}}, Point<2>{{2, 0}}, Point<2>{{1, 1}}, Point<2>{{1, -1}},
         Point<2>{{9, 9}}, Point<2>{{-1, 0}}, Point<2>{{3, 0}}},
        {{0, 1, 2}, {1, 0, 3}, {0, 2, 5}, {0, 5, 3}, {1, 3, 6}, {1, 6, 2}});
    open->enable_edges();
    EXPECT_TRUE(detail::is_swap_topologically_valid(*open, edge));
    EXPECT_TRUE(detail::is_split_collapse_topologically_valid(*open, edge));
}

// The link condition at vertices of high valence (neighbour lists beyond the length
// searched by scanning), asked from either end of the edge: hub 0 with a closed fan of
// 40 rim vertices 1..40. Outside the rim, rim vertex 1 is joined to rim vertex 20
// through vertex 41, or is itself the hub of an outer fan from rim vertex 2 round to
// rim vertex 40 (42 neighbours), whose outer vertices may include rim vertex 20.
// Collapsing (0, 1) is refused exactly when 20 is a common neighbour.
TEST(CollapseTopology, LinkConditionAtVerticesOfHighValence) {
    // Triangle i is (0, 1 + i, 1 + (i + 1) % 40), so triangle 39 closes the fan as (0, 40, 1). Rim
    // points lie on the unit circle.
    const index_t n = 40;
    std::vector<Point<2>> points{Point<2>{{0, 0}}};
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t i = 0; i < n; ++i) {
        points.push_back(
            Point<2>{{std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n)}});
        triangles.push_back({0, 1 + i, 1 + (i + 1) % n});
    }
    // Copies the fan, appends the extra triangles, and adds nb_points extra points numbered from
    // 41, placed on the x axis beyond the rim.
    const auto with = [&](std::vector<std::array<index_t, 3>> more, index_t nb_points) {
        auto all_points = points;
        for (index_t k = 0; k < nb_points; ++k)
            all_points.push_back(Point<2>{{2. + k, 0}});
        auto all = triangles;
        all.insert(all.end(), more.begin(), more.end());
        return make_surface(all_points, all);
    };
    // outer holds 2, then 41 to 79, then 40, giving 40 triangles around vertex 1. With 0, 2 and 40
    // from the hub fan, vertex 1 has 42 neighbours. With through_20, outer vertex 60 is replaced
    // by rim vertex 20, so point 60 is added but no triangle uses it.
    const auto outer_fan = [](bool through_20) {
        // Outer vertices 41.. in order, from rim vertex 2 round to rim vertex 40.
        std::vector<index_t> outer{2};
        for (index_t k = 1; k < 40; ++k)
            outer.push_back(through_20 && k == 20 ? 20 : 40 + k);
        outer.push_back(40);
        std::vector<std::array<index_t, 3>> fan;
        for (std::size_t k = 0; k + 1 < outer.size(); ++k)
            fan.push_back({1, outer[k + 1], outer[k]});
        return fan;
    };
    const struct {
        const char* name;
        std::unique_ptr<TriangulatedSurface<2>> surface;
        bool valid;
    } cases[] = {
        {"fan", with({}, 0), true},
        {"rim joined to 20", with({{2, 1, 41}, {41, 1, 20}}, 1), false},
        {"two hubs", with(outer_fan(false), 39), true},
        {"two hubs sharing 20", with(outer_fan(true), 39), false},
    };
    // (0, 1) in triangle 0, and (1, 0) in triangle 39 = (0, 40, 1).
    for (const auto& c : cases) {
        // Both directions must agree, whichever end holds the long neighbour list.
        EXPECT_EQ(detail::is_collapse_topologically_valid(*c.surface, PolygonEdge{0, 0}),
                  c.valid)
            << c.name;
        EXPECT_EQ(detail::is_collapse_topologically_valid(*c.surface, PolygonEdge{39, 2}),
                  c.valid)
            << c.name;
    }
}

TEST(SwapByConstraints, ForbiddenEdgeReRoutedThroughAnApexLyingOnIt) {
    ConstrainedSurface s{make_flat_quad()};
    s.constraints().forbidden_edges.add(0, 1);
    const PolygonEdge edge = s.edge(0, 1);
    const PolygonVertex apex{edge.polygon_id,
                             static_cast<local_index_t>((edge.edge_id + 2) % 3)};
    // The corner off (0, 1) in its own triangle is vertex 2.
    ASSERT_EQ(s.surface->polygon_vertex(apex), 2u);
    // Re-routing through vertex 2 is allowed: the forbidden route can follow as (0, 2) and (2, 1).
    EXPECT_TRUE(
        is_swap_edge_allowed_by_constraints(s.modifiable(), edge, apex, s.constraints()));
    // The apex across (far below) does not.
    const auto across = s.surface->polygon_adjacent_edge(edge).value();
    const PolygonVertex far{across.polygon_id,
                            static_cast<local_index_t>((across.edge_id + 2) % 3)};
    EXPECT_FALSE(
        is_swap_edge_allowed_by_constraints(s.modifiable(), edge, far, s.constraints()));

    // The swap through vertex 2 returns two triangles. It replaces the forbidden (0, 1) by its two
    // halves and leaves the mesh consistent.
    const auto triangles = s.constrained.swap_edge(edge, apex);
    EXPECT_EQ(triangles.size(), 2u);
    EXPECT_FALSE(s.constraints().forbidden_edges.contains(0, 1));
    EXPECT_TRUE(s.constraints().forbidden_edges.contains(0, 2));
    EXPECT_TRUE(s.constraints().forbidden_edges.contains(2, 1));
    EXPECT_THAT(problems(s), IsEmpty());
}

// ---- Split-collapse predicate
// ----------------------------------------------------------

struct SplitCollapseCase {
    const char* name;
    Border border;
    std::array<index_t, 2> edge;
    bool with_apex;
    std::vector<index_t> immutable;
    std::vector<std::array<index_t, 2>> forbidden;
    EV expected;
};

class SplitCollapseByConstraints : public ::testing::TestWithParam<SplitCollapseCase> {};

TEST_P(SplitCollapseByConstraints, OnGrid) {
    const auto& c = GetParam();
    ConstrainedSurface s{grid4(), c.border};
    for (const index_t v : c.immutable)
        s.constraints().immuable_vertices.add(v);
    for (const auto& e : c.forbidden)
        s.constraints().forbidden_edges.add(e);
    const PolygonEdge edge = s.edge(c.edge[0], c.edge[1]);
    std::optional<PolygonVertex> apex;
    // The apex is the corner off the edge in the edge's own triangle.
    if (c.with_apex)
        apex = PolygonVertex{edge.polygon_id,
                             static_cast<local_index_t>((edge.edge_id + 2) % 3)};
    EXPECT_EQ(allowed_split_collapse_edge_by_constraints(s.modifiable(), edge, apex,
                                                         s.constraints()),
              c.expected);
}

// Edge (1, 1) -> (2, 1) has apex (2, 2); border edge (1, 0) -> (2, 0) has apex (2, 1).
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCollapseByConstraints,
    ::testing::Values(
        SplitCollapseCase{
            "free", Border::fixed, {gv(1, 1), gv(2, 1)}, false, {}, {}, EV::both},
        SplitCollapseCase{"apex_immutable",
                          Border::fixed,
                          {gv(1, 1), gv(2, 1)},
                          false,
                          {gv(2, 2)},
                          {},
                          EV::edge},
        SplitCollapseCase{"forbidden",
                          Border::none,
                          {gv(1, 1), gv(2, 1)},
                          false,
                          {},
                          {{gv(1, 1), gv(2, 1)}},
                          EV::vertex},
        // The apex is far from the edge: the forbidden edge cannot follow it.
        SplitCollapseCase{"forbidden_far_apex",
                          Border::none,
                          {gv(1, 1), gv(2, 1)},
                          true,
                          {},
                          {{gv(1, 1), gv(2, 1)}},
                          EV::vertex},
        SplitCollapseCase{"border_fixed",
                          Border::fixed,
                          {gv(1, 0), gv(2, 0)},
                          false,
                          {},
                          {},
                          EV::vertex},
        SplitCollapseCase{"border_vertices",
                          Border::vertices,
                          {gv(1, 0), gv(2, 0)},
                          false,
                          {},
                          {},
                          EV::both},
        SplitCollapseCase{
            "border_free", Border::none, {gv(1, 0), gv(2, 0)}, false, {}, {}, EV::both},
        // Border edge whose triangle has another border edge: impossible.
        SplitCollapseCase{
            "corner", Border::none, {gv(3, 0), gv(4, 0)}, false, {}, {}, EV::none}),
    [](const auto& info) { return std::string{info.param.name}; });

// Fixed border with the border edge (0, 1) forbidden. Only a route through its own apex, vertex 2,
// lets the forbidden edge follow the split-collapse.
TEST(SplitCollapseByConstraints, FixedBorderReRoutedThroughAnApexWithinTheTolerance) {
    ConstrainedSurface s{make_border_sliver(), Border::fixed};
    s.constraints().forbidden_edges.add(0, 1);
    const PolygonEdge edge = s.edge(0, 1);
    const PolygonVertex apex{edge.polygon_id,
                             static_cast<local_index_t>((edge.edge_id + 2) % 3)};
    EXPECT_EQ(allowed_split_collapse_edge_by_constraints(s.modifiable(), edge, apex,
                                                         s.constraints()),
              EV::both);
    // Without the apex the forbidden edge could not follow.
    EXPECT_EQ(allowed_split_collapse_edge_by_constraints(s.modifiable(), edge,
                                                         std::nullopt, s.constraints()),
              EV::vertex);
    // The split-collapse ends on vertex 2 with triangles 1 and 2 around it. The forbidden (0, 1)
    // becomes (0, 2) and (1, 2).
    const auto info = s.constrained.split_collapse_edge(edge, apex);
    EXPECT_EQ(info.vertex, 2u);
    EXPECT_THAT(info.triangles, ::testing::UnorderedElementsAre(1, 2));
    EXPECT_EQ(s.constraints().forbidden_edges.edges(),
              (std::vector<std::array<index_t, 2>>{{0, 2}, {1, 2}}));
    EXPECT_THAT(problems(s), IsEmpty());
    // An apex that is not the edge's own is bad input.
    ConstrainedSurface q{make_flat_quad()};
    const PolygonEdge quad_edge = q.edge(0, 1);
    // The edge across (0, 1), whose off corner belongs to the other triangle and so is refused as
    // an apex.
    const auto across = q.surface->polygon_adjacent_edge(quad_edge).value();
    EXPECT_THROW(q.constrained.split_collapse_edge(
                     quad_edge,
                     PolygonVertex{across.polygon_id,
                                   static_cast<local_index_t>((across.edge_id + 2) % 3)}),
                 OrvaneCommonModifierCommonException);
}

// ---- Operations keep the constraints in step ----------------------------------------

bool fan_of(const TriangulatedSurface<2>& surface,
            const TriangulatedSurfaceModifier<2>& modifier,
            const std::vector<index_t>& triangles, index_t vertex) {
    // True only if the list is non-empty, every listed triangle is active and holds the vertex,
    // and the list is as long as the vertex's fan.
    if (triangles.empty())
        return false;
    for (const index_t t : triangles) {
        if (!modifier.is_triangle_active(t) || !surface.vertex_in_polygon(t, vertex))
            return false;
    }
    return triangles.size() == surface.polygons_around_vertex(vertex).size();
}

TEST(ConstrainedCollapse, ImmutabilityAndForbiddenEdgesFollowTheMerge) {
    ConstrainedSurface s{grid4()};
    // k = gv(1, 1) = 6 and r = gv(2, 1) = 7.
    const index_t k = gv(1, 1);
    const index_t r = gv(2, 1);
    s.constraints().immuable_vertices.add(r);
    s.constraints().forbidden_edges.add(r, gv(3, 1));
    s.constraints().forbidden_edges.add(k, r);
    // Collapse at k's point: k survives and r is merged into it.
    const auto info = s.constrained.collapse_edge(s.edge(k, r), s.surface->point(k));
    EXPECT_EQ(info.vertex, k);
    EXPECT_TRUE(fan_of(*s.surface, s.modifier, info.triangles, k));
    // r's immutability passes to k. The forbidden (r, (3, 1)) follows as (k, (3, 1)). The
    // forbidden (k, r) shrinks to a point and is dropped.
    EXPECT_TRUE(s.constraints().immuable_vertices.contains(k));
    EXPECT_FALSE(s.constraints().immuable_vertices.contains(r));
    EXPECT_EQ(s.constraints().forbidden_edges.edges(),
              (std::vector<std::array<index_t, 2>>{{k, gv(3, 1)}}));
    EXPECT_THAT(problems(s), IsEmpty());
}

TEST(ConstrainedCollapse, OrientedPairKeepsTheKeptVertexWhereItIs) {
    struct Case {
        const char* name;
        std::array<index_t, 2> edge;
        ConstraintModifier::OrientedEdgeVertices pair;
        index_t survivor;
    };
    // The kept vertex's point always survives, but the surviving index may be the removed one.
    // Keeping gv(1, 0) = 1 leaves index gv(0, 0) = 0 at point (1, 0).
    const std::vector<Case> cases{
        {"interior_keep_second", {gv(1, 1), gv(2, 1)}, {gv(1, 1), gv(2, 1)}, gv(2, 1)},
        {"interior_keep_first", {gv(1, 1), gv(2, 1)}, {gv(2, 1), gv(1, 1)}, gv(1, 1)},
        // Border edge (4, 4) -> (3, 4) keeping its second, smaller vertex.
        {"border_keep_smaller", {gv(4, 4), gv(3, 4)}, {gv(4, 4), gv(3, 4)}, gv(3, 4)},
        // Border edge (0, 0) -> (1, 0) keeping its second, larger vertex: the removed
        // index survives at the kept vertex's point.
        {"border_keep_larger", {gv(0, 0), gv(1, 0)}, {gv(0, 0), gv(1, 0)}, gv(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConstrainedSurface s{grid4()};
        const Point<2> kept_point = s.surface->point(c.pair.kept);
        // Marks the kept vertex immutable, so the check below shows immutability moving to the
        // survivor.
        s.constraints().immuable_vertices.add(c.pair.kept);
        const auto info =
            s.constrained.collapse_edge(s.edge(c.edge[0], c.edge[1]), c.pair);
        EXPECT_EQ(info.vertex, c.survivor);
        EXPECT_EQ(s.surface->point(info.vertex), kept_point);
        // Both old indices now lead to the survivor.
        EXPECT_EQ(s.modifier.updated_vertex(c.pair.kept), c.survivor);
        EXPECT_EQ(s.modifier.updated_vertex(c.pair.removed), c.survivor);
        EXPECT_THAT(s.constraints().immuable_vertices.vertices(),
                    ElementsAre(c.survivor));
        EXPECT_TRUE(fan_of(*s.surface, s.modifier, info.triangles, c.survivor));
        EXPECT_THAT(problems(s), IsEmpty());
    }
    ConstrainedSurface s{grid4()};
    // The pair keeps gv(3, 3), which is not an end of the edge, so the call throws.
    EXPECT_THROW(
        s.constrained.collapse_edge(s.edge(gv(1, 1), gv(2, 1)), {gv(1, 1), gv(3, 3)}),
        OrvaneCommonModifierCommonException);
}

// An interior edge has two triangles, each split in two, giving 4. A border edge has one, giving
// 2.
TEST(ConstrainedSplit, ForbiddenEdgeBecomesItsTwoHalves) {
    for (const bool border : {false, true}) {
        SCOPED_TRACE(border ? "border" : "interior");
        ConstrainedSurface s{grid4(), Border::fixed};
        const index_t a = gv(1, border ? 0 : 1);
        const index_t b = gv(2, border ? 0 : 1);
        s.constraints().forbidden_edges.add(a, b);
        // Split at the edge's midpoint; the grid's points are (i, j).
        const auto info =
            s.constrained.split_edge(s.edge(a, b), Point<2>{{1.5, border ? 0. : 1.}});
        EXPECT_EQ(info.triangles.size(), border ? 2u : 4u);
        for (const index_t t : info.triangles) {
            EXPECT_TRUE(s.modifier.is_triangle_active(t));
            EXPECT_TRUE(s.surface->vertex_in_polygon(t, info.vertex));
        }
        // The forbidden edge is replaced by its two halves through the new vertex.
        EXPECT_FALSE(s.constraints().forbidden_edges.contains(a, b));
        EXPECT_TRUE(s.constraints().forbidden_edges.contains(a, info.vertex));
        EXPECT_TRUE(s.constraints().forbidden_edges.contains(info.vertex, b));
        EXPECT_THAT(problems(s), IsEmpty());
    }
}

// With no apex to re-route through, the swap drops the forbidden diagonal, and nothing takes its
// place. The new diagonal joins (2, 1) and (1, 2), as both triangles show.
TEST(ConstrainedSwap, WithoutApexAForbiddenEdgeIsGone) {
    ConstrainedSurface s{grid4()};
    s.constraints().forbidden_edges.add(gv(1, 1), gv(2, 2));
    const auto triangles =
        s.constrained.swap_edge(s.edge(gv(1, 1), gv(2, 2)), std::nullopt);
    ASSERT_EQ(triangles.size(), 2u);
    for (const index_t t : triangles) {
        EXPECT_TRUE(s.surface->vertex_in_polygon(t, gv(2, 1)));
        EXPECT_TRUE(s.surface->vertex_in_polygon(t, gv(1, 2)));
    }
    EXPECT_TRUE(s.constraints().forbidden_edges.empty());
}

TEST(ConstrainedClean, ConstraintsFollowTheRenumbering) {
    ConstrainedSurface s{grid4()};
    const index_t watched = gv(3, 3);
    const Point<2> watched_point = s.surface->point(watched);
    s.constraints().immuable_vertices.add(watched);
    s.constraints().forbidden_edges.add(watched, gv(4, 4));
    // Collapsing at gv(1, 1)'s point removes gv(2, 1) = 7. clean then compacts the ids, so later
    // vertices such as gv(3, 3) = 18 move down.
    s.constrained.collapse_edge(s.edge(gv(1, 1), gv(2, 1)), s.surface->point(gv(1, 1)));
    // The mapping is indexed by old vertex id and gives the new id.
    const auto mappings = s.constrained.clean();
    const index_t now = mappings.vertices[watched];
    // The renumbering must move the watched vertex, so the checks below test real renumbering.
    ASSERT_NE(now, watched);  // a vertex before it was deleted
    EXPECT_THAT(s.constraints().immuable_vertices.vertices(), ElementsAre(now));
    EXPECT_EQ(s.surface->point(now), watched_point);
    EXPECT_TRUE(
        s.constraints().forbidden_edges.contains(now, mappings.vertices[gv(4, 4)]));
    EXPECT_EQ(s.constraints().forbidden_edges.size(), 1u);
}

// ---- Double adjacency ----------------------------------------------------------------

TEST(ConstrainedDoubleAdjacency, PlainRemovalJoinsTheTrianglesAcrossTheFold) {
    // Fold whose vertex 0 lies at the given point.
    ConstrainedSurface s{make_fold(Point<2>{{1, 0}})};
    s.constraints().forbidden_edges.add(0, 1);
    // Vertex 0 carries no constraint, so it is deleted: no vertex is returned, and triangles 2 and
    // 3 become neighbours across edge 0 of triangle 2.
    const auto info = s.constrained.remove_double_adjacency(0);
    EXPECT_FALSE(info.vertex.has_value());
    EXPECT_THAT(info.triangles, ::testing::UnorderedElementsAre(2, 3));
    EXPECT_EQ(s.surface->polygon_adjacent(PolygonEdge{2, 0}), 3u);
    // The forbidden route through the removed vertex passes to the edge left.
    EXPECT_EQ(s.constraints().forbidden_edges.edges(),
              (std::vector<std::array<index_t, 2>>{{1, 2}}));
    EXPECT_THAT(problems(s), IsEmpty());
}

TEST(ConstrainedDoubleAdjacency, ImmutableVertexIsReplacedAtItsPoint) {
    ConstrainedSurface s{make_fold(Point<2>{{1, 0}})};
    // Immutable, so the call must keep a vertex at (1, 0).
    s.constraints().immuable_vertices.add(0);
    s.constraints().forbidden_edges.add(0, 2);
    const auto info = s.constrained.remove_double_adjacency(0);
    ASSERT_TRUE(info.vertex.has_value());
    // u replaces vertex 0 at its point, takes over its immutability, and carries the forbidden (0,
    // 2) as (2, u).
    const index_t u = *info.vertex;
    EXPECT_EQ(s.surface->point(u), (Point<2>{{1, 0}}));
    EXPECT_EQ(s.modifier.updated_vertex(0), u);
    EXPECT_EQ(info.triangles.size(), 4u);
    EXPECT_THAT(s.constraints().immuable_vertices.vertices(), ElementsAre(u));
    EXPECT_EQ(s.constraints().forbidden_edges.edges(),
              (std::vector<std::array<index_t, 2>>{{2, u}}));
    EXPECT_THAT(problems(s), IsEmpty());
}

// Points whose rounded distance to the slanted segment (a, b) is within the tolerance
// measured from one end and beyond it from the other, with the fold built either way
// round, and with a triangle across one side only: whichever way the split would
// measure, the call is refused before anything changes.
TEST(ConstrainedDoubleAdjacency, KeptVertexAtTheToleranceIsRefusedBeforeAnyChange) {
    const Point<2> a{{0, 0}};
    const Point<2> b{{2, 0.7}};
    for (const auto& v : {Point<2>{{0.0099996696495752886, 0.0035009438583563186}},
                          Point<2>{{0.0099996696495752851, 0.0035009438583563277}},
                          Point<2>{{0.03999966964957527, 0.014000943858356365}},
                          Point<2>{{0.059999669649575267, 0.021000943858356363}}}) {
        // The distance is measured with the segment taken from each end.
        const double from_a = std::get<0>(point_segment_distance(v, Segment<2>{a, b}));
        const double from_b = std::get<0>(point_segment_distance(v, Segment<2>{b, a}));
        // The assertion checks that exactly one of the two measurements is within GLOBAL_EPSILON,
        // so the answer depends on the direction measured.
        ASSERT_NE(from_a <= GLOBAL_EPSILON, from_b <= GLOBAL_EPSILON) << v.string();
        for (const int variant : {0, 1, 2, 3}) {
            // Odd variants build the fold with a and b swapped. Variants 2 and 3 also make
            // triangle 3 inactive.
            const bool reversed = variant % 2 == 1;
            const bool one_side = variant >= 2;
            SCOPED_TRACE(v.string() + (reversed ? " (b, a)" : " (a, b)") +
                         (one_side ? ", one side" : ""));
            ConstrainedSurface s{reversed ? make_fold(v, b, a) : make_fold(v, a, b)};
            if (one_side)
                s.modifier.inactive_triangle(3);
            s.constraints().immuable_vertices.add(0);
            const index_t before = s.surface->nb_polygons();
            // The call must throw before changing anything: same triangle count, same inactive
            // triangles, and vertex 0 still immutable.
            EXPECT_THROW(s.constrained.remove_double_adjacency(0),
                         OrvaneCommonModifierCommonException);
            EXPECT_EQ(s.surface->nb_polygons(), before);
            EXPECT_EQ(s.modifier.nb_inactive_triangles(), one_side ? 1u : 0u);
            EXPECT_TRUE(s.constraints().immuable_vertices.contains(0));
        }
    }
}

TEST(ConstrainedDoubleAdjacency, VertexThatCannotBeKeptIsRefusedBeforeAnyChange) {
    // Vertex 0 at (1, 0.5), marked immutable, cannot be kept. The call throws and the surface and
    // constraints stay as they were.
    ConstrainedSurface s{make_fold(Point<2>{{1, 0.5}})};
    s.constraints().immuable_vertices.add(0);
    const index_t before = s.surface->nb_polygons();
    EXPECT_THROW(s.constrained.remove_double_adjacency(0),
                 OrvaneCommonModifierCommonException);
    EXPECT_EQ(s.surface->nb_polygons(), before);
    EXPECT_EQ(s.modifier.nb_inactive_triangles(), 0u);
    EXPECT_TRUE(s.constraints().immuable_vertices.contains(0));
    // Not a fold at all.
    ConstrainedSurface g{grid4()};
    g.constraints().immuable_vertices.add(gv(1, 1));
    // A grid vertex that is not a fold is refused with an exception too.
    EXPECT_THROW(g.constrained.remove_double_adjacency(gv(1, 1)),
                 OrvaneCommonModifierCommonException);
}

TEST(ConstrainedModifier, MovesTakeOverTheConstraints) {
    ConstrainedSurface s{grid4()};
    s.constraints().immuable_vertices.add(7);
    // The moved-to modifier takes over the constraints and still refers to s.modifier itself, as
    // the address check shows.
    TriangulatedSurfaceConstraintModifier<2> moved{std::move(s.constrained)};
    EXPECT_TRUE(moved.constraints().immuable_vertices.contains(7));
    EXPECT_EQ(&moved.modifiable_surface().modifier, &s.modifier);
}

}  // namespace
}  // namespace orvane::test
