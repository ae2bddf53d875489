/*
 * Tests for a two-dimensional triangulated surface and its builder: local queries on triangles,
 * fans of polygons around a vertex, border walks, edge and adjacency lookups, records of vertices
 * where several fans meet, deletions with renumbering, numbering stamps, the edge map, and cloning
 * and moving. Each surface is built through the builder in a fixed order: points, then triangles,
 * then polygon adjacencies. Fan and edge queries are checked against reference walks that use only
 * public one-step queries. Random grids with holes, driven by seeded generators, supply many
 * border and pinched cases while staying reproducible.
 */
#include <orvane/kernel/mesh/surface_consistency.hpp>
#include <orvane/kernel/mesh/surface_mesh_impl.hpp>
#include <orvane/kernel/mesh/triangulated_surface.hpp>
#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;
using Triangles = std::vector<std::array<index_t, 3>>;

// Points come first so that triangle indices are in range, and adjacencies are computed last, once
// every triangle exists, so that shared edges can be paired. The caller owns the returned surface.
std::unique_ptr<TriangulatedSurface<2>> make_surface(const std::vector<Point2D>& points,
                                                     const Triangles& triangles) {
    auto surface = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> builder{*surface};
    builder.create_points(points);
    builder.create_triangles(triangles);
    // Every fan, border and adjacency query in the tests below depends on this pairing; the tests
    // that change adjacency later do so explicitly through the builder.
    builder.compute_polygon_adjacencies();
    return surface;
}

// nx x ny vertices; vertex (i, j) is j * nx + i at point (i, j); two counter-clockwise
// triangles per cell.
std::unique_ptr<TriangulatedSurface<2>> make_grid(index_t nx, index_t ny) {
    // Row-major vertex numbering: vertex (i, j) gets index j * nx + i, so for nx = 3 the point (1,
    // 1) is vertex 4.
    std::vector<Point2D> points;
    for (index_t j = 0; j < ny; ++j) {
        for (index_t i = 0; i < nx; ++i)
            points.push_back(Point2D{{double(i), double(j)}});
    }
    Triangles triangles;
    // Writing `j + 1 < ny` instead of `j < ny - 1` keeps the unsigned bound from wrapping when ny
    // is 0.
    for (index_t j = 0; j + 1 < ny; ++j) {
        for (index_t i = 0; i + 1 < nx; ++i) {
            // For nx = 3 and cell (0, 0), a = 0 gives triangles (0, 1, 4) and (0, 4, 3). The
            // diagonal 0-4 is edge 2 (4 -> 0) of the first triangle and edge 0 (0 -> 4) of the
            // second. Cell (i, j) yields polygons 2 * (j * (nx - 1) + i) and the next one.
            const index_t a = j * nx + i;
            triangles.push_back({{a, a + 1, a + 1 + nx}});
            triangles.push_back({{a, a + 1 + nx, a + nx}});
        }
    }
    return make_surface(points, triangles);
}

// Vertex 0 at the centre of `n_rim` rim vertices 1 to n_rim on the unit circle, one
// triangle per rim edge: closed, or open between vertices n_rim and 1.
std::unique_ptr<TriangulatedSurface<2>> make_hub_fan(index_t n_rim, bool closed) {
    // The hub is always local vertex 0 of each triangle, which the tests use when they write
    // PolygonVertex{t, 0}.
    std::vector<Point2D> points{Point2D{{0, 0}}};
    for (index_t k = 0; k < n_rim; ++k) {
        const double angle = 2 * M_PI * k / n_rim;
        points.push_back(Point2D{{std::cos(angle), std::sin(angle)}});
    }
    Triangles triangles;
    // For n_rim = 4 the closed fan is (0,1,2), (0,2,3), (0,3,4), (0,4,1). The open fan stops after
    // three triangles, so edge 4-1 is never created and vertices 4 and 1 lie on the border.
    for (index_t k = 0; k < (closed ? n_rim : n_rim - 1); ++k)
        triangles.push_back({{0, 1 + k, 1 + (k + 1) % n_rim}});
    return make_surface(points, triangles);
}

void expect_valid(const SurfaceMesh<2>& surface) {
    // The streamed message is evaluated by gtest only when the expectation fails, so front() is
    // read only when problems is non-empty.
    const auto problems = check_surface_consistency(surface);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// The polygons around `vertex` in all its fans, in increasing order.
std::vector<index_t> polygons_in_every_fan(const SurfaceMesh<2>& s, index_t vertex) {
    // The polygons are sorted so the comparison ignores both the order of the fans and the order
    // within each fan.
    std::vector<index_t> polygons;
    for (const auto& pv : s.polygons_around_vertex_in_every_fan(vertex))
        polygons.push_back(pv.polygon_id);
    std::sort(polygons.begin(), polygons.end());
    return polygons;
}

// atan2 returns the direction from center to other in (-pi, pi], and the wrap test below relies on
// that range.
double angle_of(const SurfaceMesh<2>& s, index_t center, index_t other) {
    const auto d = s.point(other) - s.point(center);
    return std::atan2(d.value(1), d.value(0));
}

// The fan's polygons in order must chain: each next polygon shares with the previous
// one the edge that ends at... i.e. the edge "previous vertex -> center" of polygon k is
// the edge "center -> next vertex" of polygon k + 1 (counter-clockwise turning).
void expect_counter_clockwise_chain(const SurfaceMesh<2>& s, index_t v,
                                    const PolygonsAroundVertex& fan, bool closed) {
    // An open fan of size n has n - 1 consecutive pairs. A closed fan also checks the pair last ->
    // first. An empty fan runs no iteration either way.
    for (std::size_t k = 0; k + 1 < fan.size() + (closed ? 1 : 0); ++k) {
        const auto& a = fan[k];
        const auto& b = fan[(k + 1) % fan.size()];
        // Every entry must be a corner at v itself, not merely some corner of a polygon that
        // contains v.
        EXPECT_EQ(s.polygon_vertex(a), v);
        // For a = (v, p, q) in counter-clockwise order, a_prev is q, and the next polygon
        // counter-clockwise must be (v, q, r). Example on the 3x3 grid at v = 4: polygon 0 = (0,
        // 1, 4) has a_prev = 1, and polygon 3 = (1, 5, 4) has b_next = 1.
        const index_t a_prev = s.polygon_vertex(s.previous_polygon_vertex(a));
        const index_t b_next = s.polygon_vertex(s.next_polygon_vertex(b));
        EXPECT_EQ(a_prev, b_next)
            << "polygons " << a.polygon_id << " and " << b.polygon_id;
    }
}

TEST(SurfaceMesh, SingleTriangleQueries) {
    // The right triangle (0,0), (2,0), (0,1) has legs 2 and 1, so its area is 1. It is
    // counter-clockwise, so its signed area is +1.
    auto s =
        make_surface({Point2D{{0, 0}}, Point2D{{2, 0}}, Point2D{{0, 1}}}, {{{0, 1, 2}}});
    expect_valid(*s);
    EXPECT_EQ(s->nb_vertices(), 3u);
    EXPECT_EQ(s->nb_polygons(), 1u);
    // Local edge e runs from local vertex e to local vertex e + 1 (mod 3), so edge 2 is 2 -> 0 and
    // the second vertex of edge 1 is vertex 2.
    EXPECT_EQ(s->polygon_vertex({0, 2}), 2u);
    EXPECT_EQ(s->polygon_edge_vertices({0, 2}), (std::array<index_t, 2>{{2, 0}}));
    EXPECT_EQ(s->polygon_edge_vertex({0, 1}, 1), 2u);
    EXPECT_EQ(s->next_polygon_edge({0, 2}), (PolygonEdge{0, 0}));
    EXPECT_EQ(s->previous_polygon_edge({0, 0}), (PolygonEdge{0, 2}));
    EXPECT_EQ(s->previous_polygon_vertex({0, 0}), (PolygonVertex{0, 2}));
    // With no neighbour, every edge is a border edge, and the border walk just cycles through the
    // triangle's own edges.
    for (local_index_t e = 0; e < 3; ++e) {
        EXPECT_TRUE(s->is_edge_on_border({0, e}));
        EXPECT_FALSE(s->polygon_adjacent({0, e}).has_value());
        EXPECT_FALSE(s->polygon_adjacent_edge({0, e}).has_value());
        EXPECT_EQ(s->next_on_border({0, e}),
                  (PolygonEdge{0, static_cast<local_index_t>((e + 1) % 3)}));
        EXPECT_EQ(s->previous_on_border({0, e}),
                  (PolygonEdge{0, static_cast<local_index_t>((e + 2) % 3)}));
    }
    EXPECT_EQ(s->polygons_around_vertex(1), (PolygonsAroundVertex{PolygonVertex{0, 1}}));
    // The neighbours come in the corner's next-then-previous order: 1 then 2.
    EXPECT_EQ(s->vertices_around_vertex(0), (VerticesAroundVertex{1, 2}));
    EXPECT_TRUE(s->is_vertex_on_border(0));
    EXPECT_DOUBLE_EQ(s->polygon_area(0), 1.0);
    EXPECT_DOUBLE_EQ(s->polygon_signed_area(0), 1.0);
    EXPECT_DOUBLE_EQ(s->edge_length({0, 0}), 2.0);
    EXPECT_EQ(s->edge_barycenter({0, 0}), (Point2D{{1, 0}}));
    // The barycenter is the mean of the three corners: ((0 + 2 + 0) / 3, (0 + 0 + 1) / 3) = (2/3,
    // 1/3).
    EXPECT_EQ(s->polygon_barycenter(0), (Point2D{{2. / 3., 1. / 3.}}));
    EXPECT_EQ(s->triangle(0).vertex(1), (Point2D{{2, 0}}));
    EXPECT_FALSE(s->is_polygon_degenerated(0));
    const auto box = s->bounding_box();
    EXPECT_EQ(box.min(), (Point2D{{0, 0}}));
    EXPECT_EQ(box.max(), (Point2D{{2, 1}}));
    // Edge lookup from vertices is oriented. 2 -> 0 is edge 2, but no polygon edge runs 0 -> 2.
    EXPECT_EQ(s->polygon_edge_from_vertices(2, 0), (PolygonEdge{0, 2}));
    EXPECT_FALSE(s->polygon_edge_from_vertices(0, 2).has_value());
    // There are only three vertices and one polygon, so index 3 and polygon 1 are out of range and
    // throw.
    EXPECT_THROW(s->point(3), VelmoraBasicException);
    EXPECT_THROW(s->polygon_vertices(1), VelmoraBasicException);
}

TEST(SurfaceMesh, InteriorVertexFanIsCounterClockwiseFromIncidentPolygon) {
    // In the 3x3 grid, the centre vertex 4 lies in the six triangles (0,1,4), (0,4,3), (1,5,4),
    // (3,4,7), (4,5,8) and (4,8,7). Its fan closes around it.
    auto s = make_grid(3, 3);
    expect_valid(*s);
    const index_t center = 4;
    const auto fan = s->polygons_around_vertex(center);
    ASSERT_EQ(fan.size(), 6u);
    // A closed fan starts at the polygon stored as the vertex's incident polygon.
    EXPECT_EQ(fan.front(), *s->polygon_around_vertex(center));
    expect_counter_clockwise_chain(*s, center, fan, true);
    EXPECT_FALSE(s->is_vertex_on_border(center));
    // Neighbours in strictly increasing angle (modulo one wrap).
    const auto around = s->vertices_around_vertex(center);
    ASSERT_EQ(around.size(), 6u);
    // Going counter-clockwise, the angle rises at every step except one, where it passes from near
    // pi back to near -pi. More than one drop would mean the neighbours are out of order.
    int wraps = 0;
    for (std::size_t k = 0; k < around.size(); ++k) {
        const double a = angle_of(*s, center, around[k]);
        const double b = angle_of(*s, center, around[(k + 1) % around.size()]);
        if (b < a)
            ++wraps;
    }
    EXPECT_EQ(wraps, 1);
}

TEST(SurfaceMesh, BorderVertexFanRunsFromBorderToBorder) {
    auto s = make_grid(3, 3);
    // Bottom middle vertex 1: polygons 0 (cell 0 upper... ) whatever the incident one,
    // the first polygon's edge starting at the vertex and the last polygon's edge ending
    // at it are on the border.
    for (const index_t v : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) {
        const auto fan = s->polygons_around_vertex(v);
        ASSERT_FALSE(fan.empty());
        // The edge with the corner's own local index starts at v. For the first polygon it must be
        // a border edge, and the edge just before the last polygon's corner, which ends at v, must
        // be one too.
        EXPECT_TRUE(s->is_edge_on_border(PolygonEdge{fan.front()})) << v;
        EXPECT_TRUE(
            s->is_edge_on_border(s->previous_polygon_edge(PolygonEdge{fan.back()})))
            << v;
        expect_counter_clockwise_chain(*s, v, fan, false);
        EXPECT_TRUE(s->is_vertex_on_border(v));
        const auto around = s->vertices_around_vertex(v);
        // An open fan of n triangles touches n + 1 neighbours, because its two end edges are not
        // shared.
        EXPECT_EQ(around.size(), fan.size() + 1);
        // First and last neighbours are the two border neighbours.
        EXPECT_EQ(around.front(), s->polygon_vertex(s->next_polygon_vertex(fan.front())));
        EXPECT_EQ(around.back(),
                  s->polygon_vertex(s->previous_polygon_vertex(fan.back())));
    }
    // Starting from any incident polygon gives the same order.
    TriangulatedSurfaceBuilder<2> builder{*s};
    // Vertex 1 lies in (0, 1, 4), (1, 2, 5) and (1, 5, 4). Each of these corners is made the
    // incident one in turn, and the fan must still begin at the same border.
    const auto reference = s->polygons_around_vertex(1);
    for (const auto& pv : reference) {
        builder.associate_polygon_vertex_to_vertex(pv, 1);
        EXPECT_EQ(s->polygons_around_vertex(1), reference);
    }
}

// One-way walks with the public queries: counter-clockwise from the incident polygon
// until it closes, else clockwise too, that part first.
PolygonsAroundVertex reference_fan(const SurfaceMesh<2>& s, index_t v) {
    PolygonsAroundVertex fan;
    const auto start = s.polygon_around_vertex(v);
    if (!start)
        return fan;
    // Crossing counter-clockwise uses the edge ending at v, local (vertex_id + 2) % 3. Crossing
    // clockwise uses the edge starting at v, local vertex_id. In both cases the corner of v is
    // then searched for in the neighbour.
    const auto cross = [&](const PolygonVertex& pv,
                           bool counter_clockwise) -> std::optional<PolygonVertex> {
        const local_index_t e = counter_clockwise
                                    ? static_cast<local_index_t>((pv.vertex_id + 2) % 3)
                                    : pv.vertex_id;
        const auto q = s.polygon_adjacent(PolygonEdge{pv.polygon_id, e});
        if (!q)
            return std::nullopt;
        const auto& qv = s.polygon_vertices(*q);
        for (local_index_t i = 0; i < 3; ++i) {
            if (qv[i] == v)
                return PolygonVertex{*q, i};
        }
        // If v is missing from the neighbour, the walk stops there instead of inventing a corner.
        return std::nullopt;
    };
    fan.push_back(*start);
    // The walk goes counter-clockwise until it either comes back to the start (a closed fan,
    // returned whole) or reaches a border.
    for (auto c = cross(*start, true); c; c = cross(*c, true)) {
        if (*c == *start)
            return fan;
        fan.push_back(*c);
    }
    PolygonsAroundVertex clockwise;
    // The clockwise part is prepended in reverse. From [s, c1, c2] and a clockwise walk w1, w2,
    // the fan becomes [w2, w1, s, c1, c2], so it starts at the polygon on the clockwise border.
    for (auto c = cross(*start, false); c && !(*c == *start); c = cross(*c, false))
        clockwise.push_back(*c);
    fan.insert(fan.begin(), clockwise.rbegin(), clockwise.rend());
    return fan;
}

// An n x n grid whose triangles are each kept with probability `keep` (border fans,
// vertices where two fans touch), each vertex's incident polygon one of its corners at
// random; `corners` receives the polygon vertices of each vertex.
std::unique_ptr<TriangulatedSurface<2>> grid_with_holes(
    index_t n, double keep, std::mt19937& rng,
    std::vector<std::vector<PolygonVertex>>& corners) {
    std::vector<Point2D> points;
    for (index_t j = 0; j < n; ++j) {
        for (index_t i = 0; i < n; ++i)
            points.push_back(Point2D{{double(i), double(j)}});
    }
    Triangles triangles;
    std::bernoulli_distribution kept(keep);
    for (index_t j = 0; j + 1 < n; ++j) {
        for (index_t i = 0; i + 1 < n; ++i) {
            const index_t a = j * n + i;
            // Each cell draws its two triangles in a fixed order, so a seed always yields the same
            // mesh.
            if (kept(rng))
                triangles.push_back({{a, a + 1, a + 1 + n}});
            if (kept(rng))
                triangles.push_back({{a, a + 1 + n, a + n}});
        }
    }
    auto s = make_surface(points, triangles);
    TriangulatedSurfaceBuilder<2> builder{*s};
    corners.assign(points.size(), {});
    // Every corner of every triangle is recorded under its vertex. A vertex with corners in
    // separate fans therefore lists corners from all of them.
    for (index_t t = 0; t < s->nb_polygons(); ++t) {
        for (local_index_t i = 0; i < 3; ++i)
            corners[s->polygon_vertex(PolygonVertex{t, i})].push_back({t, i});
    }
    for (index_t v = 0; v < points.size(); ++v) {
        // Isolated vertices are skipped. For an empty list, size() - 1 would wrap, and there is no
        // corner to choose anyway.
        if (corners[v].empty())
            continue;
        std::uniform_int_distribution<std::size_t> pick(0, corners[v].size() - 1);
        // The incident corner is chosen at random, so fan queries are exercised from arbitrary
        // starting polygons and, at pinched vertices, from either fan.
        builder.associate_polygon_vertex_to_vertex(corners[v][pick(rng)], v);
    }
    return s;
}

// Grids with random holes and random incident polygons: every fan matches the one-way
// reference walk, and a vertex is on the border when an edge of that fan at it is.
TEST(SurfaceMesh, FansMatchAOneWayWalkOnGridsWithHoles) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::vector<PolygonVertex>> corners;
        const auto s = grid_with_holes(12, 0.75, rng, corners);
        for (index_t v = 0; v < s->nb_vertices(); ++v) {
            // Only the fan holding the incident corner is compared. At a vertex where fans touch,
            // the other fans are not part of this result.
            const auto fan = reference_fan(*s, v);
            EXPECT_EQ(s->polygons_around_vertex(v), fan)
                << "seed " << seed << ", vertex " << v;
            bool on_border = false;
            // A vertex counts as on the border when any polygon of its fan has a border edge
            // leaving or entering it. An isolated vertex has an empty fan and so counts as off the
            // border.
            for (const auto& pv : fan) {
                on_border =
                    on_border || s->is_edge_on_border(PolygonEdge{pv}) ||
                    s->is_edge_on_border(s->previous_polygon_edge(PolygonEdge{pv}));
            }
            EXPECT_EQ(s->is_vertex_on_border(v), on_border)
                << "seed " << seed << ", vertex " << v;
        }
    }
}

// A vertex with many triangles, closed around it or cut open at the border, started
// from each of them: fans far above the usual valence keep the same order, and so do
// the neighbours (each once, in the order the fan names them).
TEST(SurfaceMesh, LargeFansMatchAOneWayWalk) {
    for (const index_t n : {3u, 47u, 95u, 96u, 97u, 150u, 301u}) {
        for (const bool closed : {true, false}) {
            // An open hub fan has n - 1 triangles, because one rim edge is left out.
            const index_t nb_triangles = closed ? n : n - 1;
            auto s = make_hub_fan(n, closed);
            TriangulatedSurfaceBuilder<2> builder{*s};
            for (index_t t = 0; t < nb_triangles; ++t) {
                // The hub is local vertex 0 of every triangle, so each iteration restarts the fan
                // from triangle t.
                builder.associate_polygon_vertex_to_vertex(PolygonVertex{t, 0}, 0);
                const auto fan = s->polygons_around_vertex(0);
                ASSERT_EQ(fan.size(), nb_triangles);
                EXPECT_EQ(fan, reference_fan(*s, 0))
                    << n << " triangles, closed " << closed << ", from " << t;
                EXPECT_EQ(s->is_vertex_on_border(0), !closed);
                VerticesAroundVertex neighbours;
                // Neighbours are collected in fan order, next vertex then previous vertex of each
                // corner, each kept only once. For n = 3 closed, starting at (0,1,2): 1, 2, then
                // (0,2,3) adds 3, and (0,3,1) adds nothing.
                for (const auto& pv : fan) {
                    const auto& v = s->polygon_vertices(pv.polygon_id);
                    for (const index_t x :
                         {v[(pv.vertex_id + 1) % 3], v[(pv.vertex_id + 2) % 3]}) {
                        if (std::find(neighbours.begin(), neighbours.end(), x) ==
                            neighbours.end())
                            neighbours.push_back(x);
                    }
                }
                EXPECT_EQ(s->vertices_around_vertex(0), neighbours);
                // A hub fan has no second fan, so the every-fan query must equal the single-fan
                // result.
                EXPECT_EQ(s->vertices_around_vertex_in_every_fan(0), neighbours);
            }
        }
    }
}

// The polygon edges between a and b as documented, from one-way walks: those of the
// fan of a running a -> b, then b -> a; failing both, the same from the fan of b.
PolygonEdgesAroundEdge reference_edge_polygons(const SurfaceMesh<2>& s, index_t a,
                                               index_t b) {
    PolygonEdgesAroundEdge forward;
    PolygonEdgesAroundEdge backward;
    // The fan of a is searched first. The fan of b is tried only when a's incident fan holds no
    // polygon on the pair, as at a vertex where fans touch.
    for (const index_t from : {a, b}) {
        for (const auto& pv : reference_fan(s, from)) {
            const auto& v = s.polygon_vertices(pv.polygon_id);
            // In a corner at a, next == b means the polygon's edge vertex_id runs a -> b. previous
            // == b means edge (vertex_id + 2) % 3 runs b -> a. Seen from b, the roles are swapped.
            const index_t next = v[(pv.vertex_id + 1) % 3];
            const index_t previous = v[(pv.vertex_id + 2) % 3];
            const auto before = static_cast<local_index_t>((pv.vertex_id + 2) % 3);
            if (from == a && next == b)
                forward.emplace_back(pv.polygon_id, pv.vertex_id);
            if (from == a && previous == b)
                backward.emplace_back(pv.polygon_id, before);
            if (from == b && previous == a)
                forward.emplace_back(pv.polygon_id, before);
            if (from == b && next == a)
                backward.emplace_back(pv.polygon_id, pv.vertex_id);
        }
        if (!forward.empty() || !backward.empty())
            break;
    }
    // Edges oriented from a to b come first, then the ones running from b to a.
    forward.insert(forward.end(), backward.begin(), backward.end());
    return forward;
}

// Both edge queries between a and b, either way round, against the reference.
void expect_edge_queries(const SurfaceMesh<2>& s, index_t a, index_t b) {
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        const auto expected = reference_edge_polygons(s, from, to);
        EXPECT_EQ(s.polygons_from_edge_vertices({{from, to}}), expected)
            << from << " " << to;
        std::optional<PolygonEdge> first;
        // The oriented lookup must return an edge only when the first expected edge actually
        // starts at `from`. Otherwise it must return nothing, as in the single-triangle test where
        // 0 -> 2 is absent.
        if (!expected.empty() && s.polygon_edge_vertex(expected.front(), 0) == from)
            first = expected.front();
        EXPECT_EQ(s.polygon_edge_from_vertices(from, to), first) << from << " " << to;
    }
}

// Random grids with holes (so with vertices where separate fans meet, recorded as the
// modifier records them) and random incident polygons: two vertices are joined exactly
// when a polygon uses both. Large fans are searched from the rim as well as the hub,
// and so are the polygon edges between two vertices.
TEST(SurfaceMesh, JoinedVerticesShareAPolygon) {
    constexpr index_t n = 9;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        std::vector<std::vector<PolygonVertex>> corners;
        const auto s = grid_with_holes(n, 0.7, rng, corners);
        TriangulatedSurfaceBuilder<2> builder{*s};
        for (index_t v = 0; v < s->nb_vertices(); ++v) {
            std::vector<index_t> fans;
            std::vector<index_t> seen;
            // For each corner not yet covered, its whole fan is listed and one polygon is kept per
            // fan. fans thus names each separate fan of v exactly once.
            for (const auto& corner : corners[v]) {
                if (std::find(seen.begin(), seen.end(), corner.polygon_id) != seen.end())
                    continue;
                fans.push_back(corner.polygon_id);
                for (const auto& pv : s->polygons_around_vertex(corner))
                    seen.push_back(pv.polygon_id);
            }
            // Only vertices with two or more fans are recorded, in the same way the builder's own
            // records are made.
            if (fans.size() > 1)
                builder.set_pinched_fan_polygons(v, fans);
        }
        // This brute-force scan over all polygons is the ground truth for whether two vertices are
        // joined.
        const auto share = [&s](index_t a, index_t b) {
            for (index_t t = 0; t < s->nb_polygons(); ++t) {
                const auto& v = s->polygon_vertices(t);
                const bool has_a = v[0] == a || v[1] == a || v[2] == a;
                if (has_a && (v[0] == b || v[1] == b || v[2] == b))
                    return true;
            }
            return false;
        };
        for (index_t a = 0; a < s->nb_vertices(); ++a) {
            for (index_t b = 0; b < s->nb_vertices(); ++b) {
                // Vertex index a sits at column a % n and row a / n. Every triangle spans a single
                // cell, so pairs more than two steps apart can never share one and are skipped.
                const int di = int(a % n) - int(b % n);
                const int dj = int(a / n) - int(b / n);
                if (std::abs(di) > 2 || std::abs(dj) > 2)
                    continue;
                // A vertex is never joined to itself, even though it shares its own polygons.
                EXPECT_EQ(s->are_vertices_joined(a, b), a != b && share(a, b))
                    << "seed " << seed << ", vertices " << a << " and " << b;
            }
        }
    }
    for (const index_t n_rim : {47u, 301u}) {
        for (const bool closed : {true, false}) {
            auto s = make_hub_fan(n_rim, closed);
            TriangulatedSurfaceBuilder<2> builder{*s};
            // The incident corner sits in the middle triangle, so every rim vertex is reached only
            // after a long walk through the fan.
            builder.associate_polygon_vertex_to_vertex(PolygonVertex{n_rim / 2, 0}, 0);
            for (index_t k = 1; k <= n_rim; ++k) {
                EXPECT_TRUE(s->are_vertices_joined(0, k));
                EXPECT_TRUE(s->are_vertices_joined(k, 0));
                // next wraps from n_rim back to 1. In the open fan, n_rim and 1 share no triangle,
                // so they are not joined.
                const index_t next = 1 + k % n_rim;
                EXPECT_EQ(s->are_vertices_joined(k, next), closed || k != n_rim);
                // Rim vertices two steps apart share no triangle, since every triangle holds only
                // adjacent rim vertices.
                EXPECT_FALSE(s->are_vertices_joined(k, 1 + next % n_rim));
                expect_edge_queries(*s, 0, k);
                expect_edge_queries(*s, k, next);
            }
        }
    }
    {
        // Two hubs of large fans (half-disks of m triangles, closed by four triangles
        // between them) joined only by the two triangles of their common edge, both
        // far from the incident triangles in each fan.
        constexpr index_t m = 200;
        const index_t h1 = 0;
        const index_t h2 = 1;
        // h1 = (0,0) gets a left half-circle from (0,1) at k = 0 to (0,-1) at k = m. h2 = (1,0)
        // gets a right half-circle from (1,-1) to (1,1). left(k) runs from 2 to 2 + m, and
        // right(k) from 3 + m to 3 + 2m.
        std::vector<Point2D> points{Point2D{{0, 0}}, Point2D{{1, 0}}};
        for (index_t k = 0; k <= m; ++k) {
            const double angle = M_PI / 2 + M_PI * k / m;
            points.push_back(Point2D{{std::cos(angle), std::sin(angle)}});
        }
        for (index_t k = 0; k <= m; ++k) {
            const double angle = -M_PI / 2 + M_PI * k / m;
            points.push_back(Point2D{{1 + std::cos(angle), std::sin(angle)}});
        }
        const auto left = [](index_t k) { return 2 + k; };
        const auto right = [](index_t k) { return 3 + m + k; };
        Triangles triangles;
        // Triangle 2k belongs to h1's half-disk and triangle 2k + 1 to h2's, with each hub at
        // local 0.
        for (index_t k = 0; k < m; ++k) {
            triangles.push_back({{h1, left(k), left(k + 1)}});
            triangles.push_back({{h2, right(k), right(k + 1)}});
        }
        // All four closing triangles are counter-clockwise and all contain h1, which closes h1's
        // fan. Only the first and the last contain h2, and together they close h2's fan across
        // edge h1-h2.
        triangles.push_back({{h1, h2, right(m)}});
        triangles.push_back({{h1, right(m), left(0)}});
        triangles.push_back({{h1, left(m), right(0)}});
        triangles.push_back({{h1, right(0), h2}});
        auto s = make_surface(points, triangles);
        expect_valid(*s);
        TriangulatedSurfaceBuilder<2> builder{*s};
        // Moving through the half-disks in steps of 7 and in opposite directions places the two
        // incident triangles at varying distances from the two triangles on the shared edge.
        for (index_t k = 0; k < m; k += 7) {
            builder.associate_polygon_vertex_to_vertex(PolygonVertex{2 * k, 0}, h1);
            builder.associate_polygon_vertex_to_vertex(
                PolygonVertex{2 * (m - 1 - k) + 1, 0}, h2);
            EXPECT_TRUE(s->are_vertices_joined(h1, h2)) << "from " << k;
            EXPECT_TRUE(s->are_vertices_joined(h2, h1)) << "from " << k;
            // right(m / 2) is in h2's half-disk only, and left(m / 2) in h1's. Neither shares a
            // triangle with the other hub.
            EXPECT_FALSE(s->are_vertices_joined(h1, right(m / 2))) << "from " << k;
            EXPECT_FALSE(s->are_vertices_joined(left(m / 2), h2)) << "from " << k;
            expect_edge_queries(*s, h1, h2);
            expect_edge_queries(*s, h1, right(m / 2));
            expect_edge_queries(*s, h1, left(m / 2));
            expect_edge_queries(*s, h1, left(0));
        }
    }
    auto s = make_grid(3, 3);
    EXPECT_FALSE(s->are_vertices_joined(4, 4));
    // The 3x3 grid has vertices 0 to 8, so 9 is out of range on either side.
    EXPECT_THROW(s->are_vertices_joined(4, 9), VelmoraBasicException);
    EXPECT_THROW(s->are_vertices_joined(9, 4), VelmoraBasicException);
}

TEST(SurfaceMesh, BorderWalksCloseTheLoop) {
    auto s = make_grid(5, 4);
    // Find a border edge.
    PolygonEdge start;
    // The outer loop stops once start holds a found edge. It relies on a default PolygonEdge
    // having polygon_id NO_ID.
    for (index_t p = 0; p < s->nb_polygons() && start.polygon_id == NO_ID; ++p) {
        for (local_index_t e = 0; e < 3; ++e) {
            if (s->is_edge_on_border({p, e})) {
                start = PolygonEdge{p, e};
                break;
            }
        }
    }
    // A 5x4 grid's boundary has 4 edges on each horizontal side and 3 on each vertical side: 2 * 4
    // + 2 * 3 = 14 edges, and as many vertices.
    const index_t nb_border_edges = 2 * (5 - 1) + 2 * (4 - 1);
    PolygonEdge current = start;
    std::set<index_t> visited_vertices;
    for (index_t k = 0; k < nb_border_edges; ++k) {
        const auto next = s->next_on_border(current);
        EXPECT_TRUE(s->is_edge_on_border(next));
        // Consecutive border edges chain head to tail, and previous_on_border undoes
        // next_on_border.
        EXPECT_EQ(s->polygon_edge_vertex(next, 0), s->polygon_edge_vertex(current, 1));
        EXPECT_EQ(s->previous_on_border(next), current);
        visited_vertices.insert(s->polygon_edge_vertex(current, 0));
        current = next;
        // The walk may only return to its start on the last step, so it forms a single loop of
        // exactly 14 edges.
        if (k + 1 < nb_border_edges) {
            EXPECT_NE(current, start);
        }
    }
    EXPECT_EQ(current, start);
    EXPECT_EQ(visited_vertices.size(), nb_border_edges);
    // Edge 1 of triangle 0 = (0, 1, 6) runs 1 -> 6 and is shared with (1, 7, 6), so it is not on
    // the border and the walk refuses it.
    EXPECT_THROW(s->next_on_border(PolygonEdge{0, 1}),
                 VelmoraBasicException);  // interior
}

TEST(SurfaceMesh, AdjacencyAndEdgeVertexQueriesOnAGrid) {
    auto s = make_grid(4, 4);
    // Interior diagonal of cell 0: triangles 0 and 1 share vertices 0 and 5.
    EXPECT_EQ(s->polygon_adjacent({0, 2}), 1u);
    EXPECT_EQ(s->polygon_adjacent_edge({0, 2}), (PolygonEdge{1, 0}));
    const auto both = s->polygons_from_edge_vertices({{0, 5}});
    ASSERT_EQ(both.size(), 2u);
    // The edge oriented from the first queried vertex comes first, so the query for 5 -> 0 starts
    // with the edge that 0 -> 5 listed second.
    EXPECT_EQ(s->polygon_edge_vertices(both[0]), (std::array<index_t, 2>{{0, 5}}));
    EXPECT_EQ(s->polygon_edge_vertices(both[1]), (std::array<index_t, 2>{{5, 0}}));
    const auto reversed = s->polygons_from_edge_vertices({{5, 0}});
    ASSERT_EQ(reversed.size(), 2u);
    EXPECT_EQ(reversed[0], both[1]);
    EXPECT_EQ(s->polygons_from_edge_vertices({{0, 1}}).size(), 1u);  // border edge
    EXPECT_TRUE(s->polygons_from_edge_vertices({{0, 6}}).empty());   // not an edge
    // Adjacency must be symmetric: crossing an edge and crossing back returns to the same polygon
    // and local edge.
    for (index_t p = 0; p < s->nb_polygons(); ++p) {
        for (local_index_t e = 0; e < 3; ++e) {
            const auto back = s->polygon_adjacent_edge({p, e});
            if (!back)
                continue;
            EXPECT_EQ(s->polygon_adjacent(*back), p);
            EXPECT_EQ(s->polygon_adjacent_edge(*back), (PolygonEdge{p, e}));
        }
    }
}

TEST(SurfaceMesh, FanWithABorderAroundACenterVertex) {
    // Center 0 with four triangles over a half disc: a border vertex of valence 4.
    auto s = make_surface({Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{0.7, 0.7}},
                           Point2D{{0, 1}}, Point2D{{-0.7, 0.7}}, Point2D{{-1, 0}}},
                          {{{0, 1, 2}}, {{0, 3, 4}}, {{0, 2, 3}}, {{0, 4, 5}}});
    expect_valid(*s);
    const auto fan = s->polygons_around_vertex(0);
    std::vector<index_t> order;
    for (const auto& pv : fan)
        order.push_back(pv.polygon_id);
    EXPECT_EQ(order, (std::vector<index_t>{0, 2, 1, 3}));
    EXPECT_EQ(s->vertices_around_vertex(0), (VerticesAroundVertex{1, 2, 3, 4, 5}));
    // Edge 2 of triangle 3 runs 5 -> 0 along the diameter. The border continues through the hub
    // onto edge 0 of triangle 0, which runs 0 -> 1.
    EXPECT_EQ(s->next_on_border(PolygonEdge{3, 2}), (PolygonEdge{0, 0}));
}

TEST(SurfaceMesh, NonManifoldVertexExposesTheFanOfItsIncidentPolygon) {
    // Two triangles touching only at vertex 0 (a bow tie).
    auto s = make_surface({Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{1, 1}},
                           Point2D{{-1, 0}}, Point2D{{-1, -1}}},
                          {{{0, 1, 2}}, {{0, 3, 4}}});
    expect_valid(*s);
    const auto fan = s->polygons_around_vertex(0);
    ASSERT_EQ(fan.size(), 1u);
    // With two fans and no record, only the fan of the incident corner is returned.
    EXPECT_EQ(fan[0], *s->polygon_around_vertex(0));
    EXPECT_TRUE(s->is_vertex_on_border(0));
    // The border walk stays inside triangle 0's fan and does not jump to triangle 1, even though
    // triangle 1 also touches vertex 0.
    EXPECT_EQ(s->next_on_border(PolygonEdge{0, 2}), (PolygonEdge{0, 0}));
    // Edges of the other fan are still found, from their other end.
    EXPECT_EQ(s->polygons_from_edge_vertices({{0, 3}}),
              (PolygonEdgesAroundEdge{PolygonEdge{1, 0}}));
    EXPECT_EQ(s->polygons_from_edge_vertices({{4, 0}}),
              (PolygonEdgesAroundEdge{PolygonEdge{1, 2}}));
    // Triangle 1 holds edge 0 -> 3 as its edge 0, so only the oriented lookup 0 -> 3 succeeds.
    EXPECT_EQ(s->polygon_edge_from_vertices(0, 3), (PolygonEdge{1, 0}));
    EXPECT_FALSE(s->polygon_edge_from_vertices(3, 0).has_value());
    // Each fan is reached from one of its polygons.
    const PolygonVertex other{fan[0].polygon_id == 0 ? 1u : 0u, 0};
    EXPECT_EQ(s->polygons_around_vertex(other), (PolygonsAroundVertex{other}));
    EXPECT_EQ(s->polygons_around_vertex(fan[0]), fan);
    // There are only two polygons, so polygon 2 is out of range.
    EXPECT_THROW(s->polygons_around_vertex(PolygonVertex{2, 0}), VelmoraBasicException);
}

// Vertex 1 is where two triangles touch; vertex 0 is isolated. The record of its fans
// follows deletions and copies, and recomputed adjacencies drop it.
TEST(SurfaceMesh, PinchedFanRecordsFollowTheMesh) {
    // Vertex 0 at (5,5) is used by no triangle, and vertex 1 is the only point the two triangles
    // share.
    auto s = make_surface({Point2D{{5, 5}}, Point2D{{0, 0}}, Point2D{{1, 0}},
                           Point2D{{1, 1}}, Point2D{{-1, 0}}, Point2D{{-1, -1}}},
                          {{{1, 2, 3}}, {{1, 4, 5}}});
    TriangulatedSurfaceBuilder<2> builder{*s};
    EXPECT_FALSE(s->has_pinched_vertices());
    // Polygon 1 does not use vertex 2, so a record naming it for vertex 2 is rejected.
    EXPECT_THROW(builder.set_pinched_fan_polygons(2, std::vector<index_t>{0, 1}),
                 VelmoraBasicException);
    builder.set_pinched_fan_polygons(1, std::vector<index_t>{0, 1});
    EXPECT_TRUE(s->has_pinched_vertices());
    EXPECT_THAT(s->pinched_fan_polygons(1), ElementsAre(0u, 1u));
    auto sorted = s->vertices_around_vertex_in_every_fan(1);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_THAT(sorted, ElementsAre(2u, 3u, 4u, 5u));
    // Without the every-fan variant, only the incident triangle's two other vertices are seen.
    EXPECT_EQ(s->vertices_around_vertex(1).size(), 2u);

    // Removing isolated vertex 0 shifts every other index down by one. The record moves with its
    // vertex from index 1 to index 0.
    builder.delete_isolated_vertices();
    EXPECT_TRUE(s->pinched_fan_polygons(1).empty());
    EXPECT_THAT(s->pinched_fan_polygons(0), ElementsAre(0u, 1u));
    // The clone carries the record along with the rest of the mesh.
    const auto copy = s->clone();
    EXPECT_THAT(copy->pinched_fan_polygons(0), ElementsAre(0u, 1u));
    // One fan left: nothing to record.
    builder.delete_polygons({true, false});
    EXPECT_FALSE(s->has_pinched_vertices());
    TriangulatedSurfaceBuilder<2> copy_builder{*copy};
    // Recomputing adjacencies on the copy clears the record there too.
    copy_builder.compute_polygon_adjacencies();
    EXPECT_FALSE(copy->has_pinched_vertices());
}

// Vertex 0 has two fans, {0, 1} (adjacent across edge (0, 2)) and {2}. A record names
// each fan once, follows a deletion to the rest of its fan, and may be read from
// another record.
TEST(SurfaceMeshBuilder, PinchedFanRecordsNameEachFanOnce) {
    auto s = make_surface({Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{1, 1}},
                           Point2D{{0, 1}}, Point2D{{-1, 0}}, Point2D{{-1, -1}}},
                          {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 4, 5}}});
    TriangulatedSurfaceBuilder<2> builder{*s};
    ASSERT_EQ(s->polygon_adjacent(PolygonEdge{0, 2}), std::optional<index_t>{1});
    // Polygons 0 and 1 are glued across edge (0, 2), so they form one fan. A record of a single
    // fan stores nothing.
    builder.set_pinched_fan_polygons(0, std::vector<index_t>{0, 1});
    EXPECT_FALSE(s->has_pinched_vertices());
    // The duplicate 2 and the second polygon of fan {0, 1} are dropped, leaving one polygon per
    // fan: 0 and 2.
    builder.set_pinched_fan_polygons(0, std::vector<index_t>{0, 1, 2, 2});
    EXPECT_THAT(s->pinched_fan_polygons(0), ElementsAre(0u, 2u));

    // Polygon 0 goes, and polygons 1 and 2 are renumbered 0 and 1. The record keeps the surviving
    // polygon of the first fan (now 0) and the second fan (now 1).
    builder.delete_polygons({true, false, false});
    EXPECT_THAT(s->pinched_fan_polygons(0), ElementsAre(0u, 1u));
    EXPECT_THAT(polygons_in_every_fan(*s, 0), ElementsAre(0u, 1u));
}

// A polygon that leaves a vertex where fans meet: the record moves to the rest of its
// fan (or goes with the fan), and the incident pointer to a polygon of any fan left.
TEST(SurfaceMeshBuilder, PinchedFanRecordsFollowAPolygonLeavingTheVertex) {
    {
        // Fans {0, 1} and {2} at vertex 0; polygon 0 moves to the new vertex 6.
        auto s = make_surface(
            {Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{1, 1}}, Point2D{{0, 1}},
             Point2D{{-1, 0}}, Point2D{{-1, -1}}, Point2D{{0.5, 0.1}}},
            {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 4, 5}}});
        TriangulatedSurfaceBuilder<2> builder{*s};
        builder.set_pinched_fan_polygons(0, std::vector<index_t>{0, 2});
        // Making polygon 0 the incident corner first means the corner that leaves is the one
        // vertex 0 points to.
        builder.associate_polygon_vertex_to_vertex(PolygonVertex{0, 0}, 0);
        builder.set_polygon_vertex(PolygonVertex{0, 0}, 6);
        // Fan {0, 1} loses polygon 0 and is left as {1}, so the record becomes {1, 2}.
        EXPECT_THAT(s->pinched_fan_polygons(0), ElementsAre(1u, 2u));
        EXPECT_THAT(polygons_in_every_fan(*s, 0), ElementsAre(1u, 2u));
    }
    {
        // Fans {0} and {1} at vertex 1; polygon 0 moves to the isolated vertex 0, and
        // vertex 1 keeps polygon 1.
        auto s = make_surface({Point2D{{0.1, 0.1}}, Point2D{{0, 0}}, Point2D{{1, 0}},
                               Point2D{{1, 1}}, Point2D{{-1, 0}}, Point2D{{-1, -1}}},
                              {{{1, 2, 3}}, {{1, 4, 5}}});
        TriangulatedSurfaceBuilder<2> builder{*s};
        builder.set_pinched_fan_polygons(1, std::vector<index_t>{0, 1});
        // Vertex 1 starts out pointing to the corner that leaves.
        builder.associate_polygon_vertex_to_vertex(PolygonVertex{0, 0}, 1);
        builder.set_polygon_vertex(PolygonVertex{0, 0}, 0);
        // After the move only fan {1} remains, so there is no record, and the incident corner
        // switches to polygon 1, whose local vertex 0 is vertex 1.
        EXPECT_FALSE(s->is_vertex_pinched(1));
        ASSERT_FALSE(s->is_vertex_isolated(1));
        EXPECT_EQ(s->polygon_around_vertex(1), (PolygonVertex{1, 0}));
        EXPECT_TRUE(check_surface_consistency(*s).empty());
    }
}

// Two triangles sharing the edge (0, 2) without being glued: both ends have two fans.
// One record is set straight from the other (which may move as the records change).
TEST(SurfaceMeshBuilder, PinchedFanRecordReadFromAnother) {
    auto s = make_surface(
        {Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{0, 1}}, Point2D{{-1, 0}}},
        {{{0, 1, 2}}, {{0, 2, 3}}});
    TriangulatedSurfaceBuilder<2> builder{*s};
    // With adjacency removed on both sides, the shared edge (0, 2) glues nothing, so both of its
    // ends have two one-triangle fans.
    builder.unset_polygon_adjacents(0);
    builder.unset_polygon_adjacents(1);
    builder.set_pinched_fan_polygons(0, std::vector<index_t>{0, 1});
    // Vertex 0's record is read and passed straight back in while vertex 2's record is being set.
    builder.set_pinched_fan_polygons(2, s->pinched_fan_polygons(0));
    EXPECT_THAT(s->pinched_fan_polygons(2), ElementsAre(0u, 1u));
}

TEST(SurfaceMesh, NonManifoldEdgeGetsNoAdjacency) {
    // Three triangles on edge (0, 1): no pair is adjacent across it.
    auto s = make_surface({Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{0.5, 1}},
                           Point2D{{0.5, -1}}, Point2D{{0.5, 2}}, Point2D{{2, 0}}},
                          {{{0, 1, 2}}, {{1, 0, 3}}, {{0, 1, 4}}, {{1, 5, 2}}});
    EXPECT_FALSE(s->polygon_adjacent({0, 0}).has_value());
    EXPECT_FALSE(s->polygon_adjacent({1, 0}).has_value());
    EXPECT_FALSE(s->polygon_adjacent({2, 0}).has_value());
    // The manifold edge (1, 2) still pairs triangles 0 and 3.
    EXPECT_EQ(s->polygon_adjacent({0, 1}), 3u);
    EXPECT_EQ(s->polygon_adjacent({3, 2}), 0u);
    SurfaceConsistencyOptions no_orientation;
    no_orientation.check_orientation = false;
    // The consistency check is run here without its orientation test.
    EXPECT_TRUE(check_surface_consistency(*s, no_orientation).empty());
    EXPECT_NO_THROW(s->polygons_around_vertex(0));
}

TEST(SurfaceMesh, IsolatedVertexAndEmptySurface) {
    auto empty = TriangulatedSurface<2>::create();
    EXPECT_EQ(empty->nb_polygons(), 0u);
    // With no points, the bounding box is left invalid rather than holding a default extent.
    EXPECT_FALSE(empty->bounding_box().is_valid());
    empty->enable_edges();
    EXPECT_EQ(empty->edges().nb_edges(), 0u);
    expect_valid(*empty);

    auto s =
        make_surface({Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{0, 1}}, Point2D{{5, 5}}},
                     {{{0, 1, 2}}});
    // Vertex 3 at (5, 5) is used by no triangle. Every fan-based query gives an empty or false
    // answer for it, yet the point still widens the bounding box.
    EXPECT_TRUE(s->is_vertex_isolated(3));
    EXPECT_FALSE(s->polygon_around_vertex(3).has_value());
    EXPECT_TRUE(s->polygons_around_vertex(3).empty());
    EXPECT_TRUE(s->vertices_around_vertex(3).empty());
    EXPECT_FALSE(s->is_vertex_on_border(3));
    EXPECT_TRUE(s->polygons_from_edge_vertices({{3, 0}}).empty());
    EXPECT_EQ(s->bounding_box().max(), (Point2D{{5, 5}}));
    expect_valid(*s);
}

TEST(SurfaceMesh, DegeneratedPolygons) {
    // The areas are 2.5e-7 for triangle 0, 5e-4 for triangle 1 and 5e-15 for triangle 2. The
    // expectations mark the first and third as degenerated, but not the second.
    auto s = make_surface({Point2D{{0, 0}}, Point2D{{1, 0}}, Point2D{{0.5, 5e-7}},
                           Point2D{{0.5, 1e-3}}, Point2D{{1e-7, 0}}, Point2D{{0, 1e-7}}},
                          {{{0, 1, 2}}, {{0, 1, 3}}, {{0, 4, 5}}});
    EXPECT_TRUE(s->is_polygon_degenerated(0));
    EXPECT_FALSE(s->is_polygon_degenerated(1));
    EXPECT_TRUE(s->is_polygon_degenerated(2));
}

TEST(SurfaceEdges, EnabledLazilyAndKeptInStepByTheBuilder) {
    auto s = make_grid(4, 3);
    EXPECT_FALSE(s->are_edges_enabled());
    // Edges stay unavailable until they are enabled, and reading them before that throws.
    EXPECT_THROW(s->edges(), VelmoraBasicException);
    s->enable_edges();
    const auto& edges = s->edges();
    // A 4x3 grid has 3 horizontal edges in each of 3 rows, 4 vertical edges in each of 2 rows of
    // cells, and 3 diagonals in each of 2 rows: 9 + 8 + 6 = 23.
    EXPECT_EQ(edges.nb_edges(), 3u * 3 + 4u * 2 + 3u * 2);
    expect_valid(*s);
    const auto e = edges.edge_from_vertices({{5, 0}});
    ASSERT_TRUE(e.has_value());
    // Lookup ignores orientation, and edge_vertices gives the pair in increasing order.
    EXPECT_EQ(edges.edge_from_vertices({{0, 5}}), e);
    EXPECT_EQ(edges.edge_vertices(*e), (std::array<index_t, 2>{{0, 5}}));
    EXPECT_FALSE(edges.edge_from_vertices({{0, 6}}).has_value());
    const std::array<std::array<index_t, 2>, 3> pairs{{{{5, 0}}, {{0, 6}}, {{1, 0}}}};
    std::array<index_t, 3> found{};
    // The batch lookup writes one result per pair and NO_ID where no edge exists.
    edges.edges_from_vertices(pairs, absl::MakeSpan(found));
    EXPECT_EQ(found,
              (std::array<index_t, 3>{{*e, NO_ID, *edges.edge_from_vertices({{0, 1}})}}));
    // An output span shorter than the pair list is rejected.
    EXPECT_THROW(edges.edges_from_vertices(pairs, absl::MakeSpan(found).subspan(1)),
                 VelmoraBasicException);

    TriangulatedSurfaceBuilder<2> builder{*s};
    auto attribute =
        edges.edge_attribute_manager().find_or_create_attribute<VariableAttribute, int>(
            "mark", 0);
    attribute->set_value(*e, 7);
    const index_t before = edges.nb_edges();
    const index_t v = builder.create_point(Point2D{{-1, 0}});
    // Edge 0-4 already exists on the grid's left side, so the triangle (v, 0, 4) adds only v-0 and
    // 4-v. The edge attribute grows with the edges and keeps the value set on e.
    builder.create_triangle({{v, 0, 4}});
    EXPECT_EQ(edges.nb_edges(), before + 2);
    EXPECT_EQ(attribute->nb_elements(), before + 2);
    EXPECT_EQ(builder.find_or_create_edge({{4, 0}}), *edges.edge_from_vertices({{0, 4}}));
    EXPECT_EQ(edges.nb_edges(), before + 2);
    EXPECT_EQ(attribute->value(*e), 7);
    // A pair with the same vertex twice is not an edge.
    EXPECT_THROW(builder.find_or_create_edge({{1, 1}}), VelmoraBasicException);
}

TEST(SurfaceMeshBuilder, CreatePolygonsWithEdgesReportsTheProbedEdges) {
    auto s = make_grid(3, 3);
    s->enable_edges();
    const auto& edges = s->edges();
    TriangulatedSurfaceBuilder<2> builder{*s};
    auto attribute =
        edges.edge_attribute_manager().find_or_create_attribute<VariableAttribute, int>(
            "mark", 0);
    const index_t before = edges.nb_edges();
    const index_t v = builder.create_point(Point2D{{-1, 0}});
    // (v, 0, 3) and (v, 3, 6): edge (0, 3) exists and is skipped, (v, 3) is shared.
    const Triangles triangles{{{v, 0, 3}}, {{v, 3, 6}}};
    // Bit i flags local edge i as already existing. 0b010 marks edge 1 (0 -> 3 and 3 -> 6) to be
    // skipped, leaving v-0, 3-v and 6-v as new, since v-3 is shared between the two triangles.
    const std::array<std::uint8_t, 2> existing{{0b010, 0b010}};
    std::array<std::array<index_t, 3>, 2> created{};
    const index_t first =
        builder.create_polygons_with_edges(triangles, existing, absl::MakeSpan(created));
    // The call returns the index of the first triangle it created.
    EXPECT_EQ(first, s->nb_polygons() - 2);
    EXPECT_EQ(edges.nb_edges(), before + 3);
    EXPECT_EQ(attribute->nb_elements(), before + 3);
    for (index_t p = 0; p < 2; ++p) {
        for (local_index_t i = 0; i < 3; ++i) {
            const std::array<index_t, 2> pair{
                {triangles[p][i], triangles[p][i == 2 ? 0 : i + 1]}};
            // Edge i runs triangles[p][i] -> triangles[p][(i + 1) % 3]. Skipped edges report NO_ID
            // and all the others report their edge index.
            if (i == 1) {
                EXPECT_EQ(created[p][i], NO_ID);
            } else {
                EXPECT_EQ(created[p][i], edges.edge_from_vertices(pair));
            }
        }
    }
    // Edge 2 of the first triangle (3 -> v) and edge 0 of the second (v -> 3) are the same edge,
    // created once.
    EXPECT_EQ(created[0][2], created[1][0]);
    const std::array<std::uint8_t, 1> one_flag{{0}};
    EXPECT_THROW(
        builder.create_polygons_with_edges(triangles, one_flag, absl::MakeSpan(created)),
        VelmoraBasicException);
    EXPECT_EQ(first, s->nb_polygons() - 2);
}

TEST(SurfaceMeshBuilder, RejectsRepeatedOrOutOfRangeVerticesWithoutChange) {
    auto s = make_grid(2, 2);
    TriangulatedSurfaceBuilder<2> builder{*s};
    // The 2x2 grid has vertices 0 to 3 and triangles (0, 1, 3) and (0, 3, 2). Each case repeats a
    // vertex or uses one out of range. In the last case only the second triangle is bad, and even
    // so the whole batch must leave the polygon count and the attributes unchanged.
    const Triangles bad_cases[] = {{{{0, 0, 1}}},
                                   {{{0, 1, 1}}},
                                   {{{2, 1, 2}}},
                                   {{{0, 1, 4}}},
                                   {{{0, 1, 3}}, {{0, 1, 9}}}};
    for (const auto& triangles : bad_cases) {
        EXPECT_THROW(builder.create_triangles(triangles), VelmoraBasicException);
        EXPECT_EQ(s->nb_polygons(), 2u);
        EXPECT_EQ(s->polygon_attribute_manager().nb_elements(), 2u);
    }
    // Putting vertex 1 at local 0 of (0, 1, 3) would repeat vertex 1, so the call throws and the
    // triangle stays unchanged.
    EXPECT_THROW(builder.set_polygon_vertex({0, 0}, 1), VelmoraBasicException);
    EXPECT_EQ(s->polygon_vertices(0), (std::array<index_t, 3>{{0, 1, 3}}));
    EXPECT_THROW(builder.set_point(9, Point2D{}), VelmoraBasicException);
    EXPECT_THROW(builder.set_polygon_adjacent({0, 0}, 5), VelmoraBasicException);
    // Local 0 of polygon 0 is vertex 0, not vertex 3, so the association is refused.
    EXPECT_THROW(builder.associate_polygon_vertex_to_vertex({0, 0}, 3),
                 VelmoraBasicException);
    expect_valid(*s);
}

TEST(SurfaceMeshBuilder, SetPolygonVertexKeepsIncidentPointersAndEdges) {
    // Triangle 0 is (0, 1, 4).
    auto s = make_grid(3, 2);  // vertices 0..5, triangles 0..3
    s->enable_edges();
    TriangulatedSurfaceBuilder<2> builder{*s};
    const index_t v = builder.create_point(Point2D{{1, -1}});
    // Move vertex 1 of triangle 0 (0, 1, 4) to the new vertex: (0, v, 4).
    builder.associate_polygon_vertex_to_vertex({0, 1}, 1);
    builder.set_polygon_vertex({0, 1}, v);
    EXPECT_EQ(s->polygon_around_vertex(v), (PolygonVertex{0, 1}));
    const auto incident = s->polygon_around_vertex(1);
    ASSERT_TRUE(incident.has_value());
    EXPECT_EQ(s->polygon_vertex(*incident), 1u);
    // Moving the corner creates edges 0-v and v-4 but does not remove edge 0-1.
    EXPECT_TRUE(s->edges().edge_from_vertices({{0, v}}).has_value());
    EXPECT_TRUE(s->edges().edge_from_vertices({{v, 4}}).has_value());
    // The old edge stays until it is cleaned.
    EXPECT_TRUE(s->edges().edge_from_vertices({{0, 1}}).has_value());
    builder.compute_polygon_adjacencies();
    SurfaceConsistencyOptions options;
    options.check_orientation = false;
    EXPECT_TRUE(check_surface_consistency(*s, options).empty());
}

// A point read from a vertex attribute of the same mesh: creating the vertex grows the
// attribute (and may move it) before the point is copied in. Enough vertices for the
// attribute to be reallocated many times; the sanitizers see a read of freed storage.
TEST(SurfaceMeshBuilder, CreatePointFromOwnVertexAttribute) {
    auto s = make_grid(2, 2);
    auto where = s->vertex_attribute_manager()
                     .find_or_create_attribute<VariableAttribute, Point<2>>(
                         "where", Point<2>{{0.25, 0.75}});
    TriangulatedSurfaceBuilder<2> builder{*s};
    for (int k = 0; k < 20000; ++k) {
        // Vertex 0's value is the attribute default, and every new vertex gets that default too.
        // The point must still equal it after the attribute has grown.
        const index_t v = builder.create_point(where->value(0));
        ASSERT_EQ(s->point(v), (Point<2>{{0.25, 0.75}})) << k;
    }
}

TEST(SurfaceMeshBuilder, DeletionsRenumberEverythingAndAttributesFollow) {
    auto s = make_grid(4, 3);  // 12 vertices, 12 triangles
    s->enable_edges();
    auto& vertex_attributes = s->vertex_attribute_manager();
    auto& polygon_attributes = s->polygon_attribute_manager();
    auto& edge_attributes = s->edges().edge_attribute_manager();
    auto vx =
        vertex_attributes.find_or_create_attribute<VariableAttribute, double>("x", 0.0);
    auto py = polygon_attributes.find_or_create_attribute<SparseAttribute, index_t>(
        "id", NO_ID);
    auto ez = edge_attributes
                  .find_or_create_attribute<VariableAttribute, std::array<index_t, 2>>(
                      "ends", {});
    for (index_t v = 0; v < s->nb_vertices(); ++v)
        vx->set_value(v, s->point(v).value(0));
    for (index_t p = 0; p < s->nb_polygons(); ++p)
        py->set_value(p, p);
    for (index_t e = 0; e < s->edges().nb_edges(); ++e) {
        const auto& ends = s->edges().edge_vertices(e);
        // Each edge records its own vertex pair, to be compared with the pair after edges are
        // renumbered.
        ez->set_value(e, {{vx->value(ends[0]) == 0 ? ends[0] : ends[0], ends[1]}});
    }
    // Remove the triangles of the first column of cells: vertices 0, 4, 8 become
    // isolated.
    TriangulatedSurfaceBuilder<2> builder{*s};
    std::vector<bool> to_delete(s->nb_polygons(), false);
    // The first column of cells is (0, 0) with polygons 0 and 1, and (0, 1) with polygons 6 and 7.
    for (const index_t p : {0u, 1u, 6u, 7u})
        to_delete[p] = true;
    const auto polygon_map = builder.delete_polygons(to_delete);
    EXPECT_EQ(s->nb_polygons(), 8u);
    EXPECT_EQ(polygon_map[0], NO_ID);
    // The map goes from old index to new index. Deleted polygons map to NO_ID, and the rest close
    // up in order, so polygon 2 becomes 0.
    EXPECT_EQ(polygon_map[2], 0u);
    for (index_t p = 0; p < 12; ++p) {
        if (polygon_map[p] != NO_ID) {
            EXPECT_EQ(py->value(polygon_map[p]), p);
        }
    }
    EXPECT_TRUE(s->is_vertex_isolated(0));
    EXPECT_FALSE(s->is_vertex_isolated(1));
    EXPECT_FALSE(s->is_vertex_isolated(5));

    // Edges of the isolated vertices remain, so vertices cannot go first.
    EXPECT_THROW(builder.delete_isolated_vertices(), VelmoraBasicException);
    EXPECT_EQ(s->nb_vertices(), 12u);
    const index_t nb_edges_before = s->edges().nb_edges();
    const auto edge_map = builder.delete_isolated_edges();
    // Edges (0,1) (0,4) (0,5) (4,5) (4,8) (4,9) (8,9) lose their last triangle; (1,5) and
    // (5,9) are still used.
    EXPECT_EQ(s->edges().nb_edges(), nb_edges_before - 7);
    for (index_t e = 0; e < nb_edges_before; ++e) {
        if (edge_map[e] == NO_ID)
            continue;
        EXPECT_EQ(ez->value(edge_map[e]), s->edges().edge_vertices(edge_map[e]));
    }
    const auto vertex_map = builder.delete_isolated_vertices();
    EXPECT_EQ(s->nb_vertices(), 9u);
    // Vertices 0, 4 and 8 go. Vertex 1 becomes 0, and vertex 5 becomes 3 because two removed
    // vertices precede it.
    EXPECT_EQ(vertex_map[0], NO_ID);
    EXPECT_EQ(vertex_map[1], 0u);
    for (index_t v = 0; v < 12; ++v) {
        if (vertex_map[v] == NO_ID)
            continue;
        EXPECT_EQ(vx->value(vertex_map[v]), s->point(vertex_map[v]).value(0));
    }
    // Edge pairs are renumbered (and still sorted).
    EXPECT_TRUE(
        s->edges().edge_from_vertices({{vertex_map[1], vertex_map[5]}}).has_value());
    expect_valid(*s);
}

// The map is the identity only when every index kept its value, which the stamp test equates with
// no renumbering.
bool is_identity(const std::vector<index_t>& mapping) {
    for (index_t i = 0; i < mapping.size(); ++i) {
        if (mapping[i] != i)
            return false;
    }
    return true;
}

// Random deletions (some deleting nothing) and edge resets: the stamps change exactly
// when indices were renumbered, the vertex stamp only when vertices were.
TEST(SurfaceMeshBuilder, NumberingStampsChangeExactlyWhenIndicesAreRenumbered) {
    for (unsigned seed = 0; seed < 30; ++seed) {
        std::mt19937 rng{seed};
        auto s = make_grid(6, 5);
        s->enable_edges();
        TriangulatedSurfaceBuilder<2> builder{*s};
        const auto random_mask = [&rng](index_t size) {
            // A share of 0 gives an empty mask, so some deletions remove nothing and must leave
            // the stamps alone.
            const double share = std::uniform_int_distribution<int>{0, 2}(rng)*0.1;
            std::bernoulli_distribution pick{share};
            std::vector<bool> mask(size);
            for (index_t i = 0; i < size; ++i)
                mask[i] = pick(rng);
            return mask;
        };
        for (int step = 0; step < 12; ++step) {
            const index_t stamp = s->numbering_stamp();
            const index_t vertex_stamp = s->vertex_numbering_stamp();
            bool renumbered = false;
            bool vertices_renumbered = false;
            switch (std::uniform_int_distribution<int>{0, 4}(rng)) {
                case 0:
                    renumbered = !is_identity(
                        builder.delete_polygons(random_mask(s->nb_polygons())));
                    break;
                case 1:
                    renumbered = !is_identity(
                        builder.delete_edges(random_mask(s->edges().nb_edges())));
                    break;
                case 2:
                    renumbered = !is_identity(builder.delete_isolated_edges());
                    break;
                case 3:
                    // Vertex deletion throws while an edge still uses an isolated vertex. Nothing
                    // is renumbered then, so both flags stay false.
                    try {
                        vertices_renumbered =
                            !is_identity(builder.delete_isolated_vertices());
                    } catch (const VelmoraBasicException&) {
                        // An edge still uses an isolated vertex: nothing changed.
                    }
                    renumbered = vertices_renumbered;
                    break;
                default:
                    // Enabled again, the edges are numbered afresh.
                    s->disable_edges();
                    s->enable_edges();
                    renumbered = true;
                    break;
            }
            // The general stamp must change for any renumbering. The vertex stamp changes only
            // when vertices themselves were renumbered.
            EXPECT_EQ(s->numbering_stamp() != stamp, renumbered) << seed << " " << step;
            EXPECT_EQ(s->vertex_numbering_stamp() != vertex_stamp, vertices_renumbered)
                << seed << " " << step;
        }
    }
}

// Content moved in or out replaces every index of the object.
TEST(SurfaceMesh, MovesChangeTheNumberingStamps) {
    auto target = make_grid(3, 3);
    auto source = make_grid(2, 2);
    const index_t target_stamps[] = {target->numbering_stamp(),
                                     target->vertex_numbering_stamp()};
    const index_t source_stamps[] = {source->numbering_stamp(),
                                     source->vertex_numbering_stamp()};
    *target = std::move(*source);
    EXPECT_NE(target->numbering_stamp(), target_stamps[0]);
    EXPECT_NE(target->vertex_numbering_stamp(), target_stamps[1]);
    EXPECT_NE(source->numbering_stamp(), source_stamps[0]);
    EXPECT_NE(source->vertex_numbering_stamp(), source_stamps[1]);
    const index_t moved_out[] = {target->numbering_stamp(),
                                 target->vertex_numbering_stamp()};
    // Move construction also counts as a renumbering for the object moved from.
    TriangulatedSurface<2> taken{std::move(*target)};
    EXPECT_NE(target->numbering_stamp(), moved_out[0]);
    EXPECT_NE(target->vertex_numbering_stamp(), moved_out[1]);
}

// Deletions leave the edge map to be rebuilt by the first lookup; lookups are const and
// may come from several threads at once.
TEST(SurfaceMeshBuilder, ConcurrentLookupsAfterDeletionsAgree) {
    auto s = make_grid(30, 30);
    s->enable_edges();
    TriangulatedSurfaceBuilder<2> builder{*s};
    std::vector<bool> to_delete(s->nb_polygons(), false);
    // Removing every seventh polygon, then the edges and vertices left isolated, renumbers all
    // three element kinds before the concurrent lookups begin.
    for (index_t p = 0; p < s->nb_polygons(); p += 7)
        to_delete[p] = true;
    builder.delete_polygons(to_delete);
    builder.delete_isolated_edges();
    builder.delete_isolated_vertices();
    const auto& edges = s->edges();
    std::vector<std::thread> threads;
    std::vector<index_t> nb_wrong(4, 0);
    for (index_t k = 0; k < 4; ++k) {
        // Each thread captures k by value and counts only into its own slot, so the only shared
        // state is the const edge set being read.
        threads.emplace_back([&edges, &nb_wrong, k]() {
            for (index_t e = 0; e < edges.nb_edges(); ++e) {
                // Looking up an edge by its own vertex pair must return that same edge.
                if (edges.edge_from_vertices(edges.edge_vertices(e)) != e)
                    ++nb_wrong[k];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(nb_wrong, std::vector<index_t>(4, 0));
    expect_valid(*s);
}

// The edge map grows from empty through many rehashes, shrinks on deletions and grows
// again; every lookup, present or absent, must agree with a plain set of pairs.
TEST(SurfaceEdges, LookupsAgreeWithAReferenceThroughGrowthAndDeletions) {
    constexpr index_t nb_vertices = 3000;
    for (unsigned seed = 0; seed < 4; ++seed) {
        std::mt19937 rng{seed};
        std::uniform_int_distribution<index_t> random_vertex(0, nb_vertices - 1);
        auto s = TriangulatedSurface<2>::create();
        TriangulatedSurfaceBuilder<2> builder{*s};
        // All points coincide because only the vertex indices matter to the edge set.
        builder.create_points(std::vector<Point2D>(nb_vertices, Point2D{{0, 0}}));
        s->enable_edges();
        const auto& edges = s->edges();
        std::map<std::array<index_t, 2>, index_t> reference;
        const auto random_pair = [&]() {
            index_t a = random_vertex(rng);
            index_t b = random_vertex(rng);
            // Pairs with the same vertex twice are redrawn, since the edge set refuses them.
            while (b == a)
                b = random_vertex(rng);
            return std::array<index_t, 2>{{a, b}};
        };
        // The reference is keyed by the sorted pair, matching the increasing order that
        // edge_vertices returns.
        const auto sorted = [](std::array<index_t, 2> v) {
            if (v[1] < v[0])
                std::swap(v[0], v[1]);
            return v;
        };
        const auto create = [&](index_t nb) {
            for (index_t k = 0; k < nb; ++k) {
                const auto pair = random_pair();
                const auto it = reference.find(sorted(pair));
                // Either orientation of a known pair must return the existing edge, and a new pair
                // must get a fresh index recorded in the reference.
                const index_t edge = builder.find_or_create_edge(pair);
                if (it == reference.end())
                    reference.emplace(sorted(pair), edge);
                else
                    ASSERT_EQ(edge, it->second);
            }
        };
        const auto check = [&]() {
            ASSERT_EQ(edges.nb_edges(), reference.size());
            for (const auto& [pair, edge] : reference) {
                ASSERT_EQ(edges.edge_vertices(edge), pair);
                // Each edge is also looked up reversed, to check that lookups ignore orientation.
                ASSERT_EQ(edges.edge_from_vertices({{pair[1], pair[0]}}), edge);
            }
            // Random probes, most of them pairs without an edge, check that absent pairs give
            // NO_ID in the batch lookup.
            std::vector<std::array<index_t, 2>> probes(2000);
            for (auto& probe : probes)
                probe = random_pair();
            std::vector<index_t> found(probes.size());
            edges.edges_from_vertices(probes, absl::MakeSpan(found));
            for (std::size_t k = 0; k < probes.size(); ++k) {
                const auto it = reference.find(sorted(probes[k]));
                ASSERT_EQ(found[k], it == reference.end() ? NO_ID : it->second);
            }
        };
        check();
        create(6000);
        check();
        std::vector<bool> to_delete(edges.nb_edges());
        for (index_t e = 0; e < to_delete.size(); ++e)
            to_delete[e] = rng() % 4 != 0;
        const auto old2new = builder.delete_edges(to_delete);
        std::map<std::array<index_t, 2>, index_t> kept;
        // The reference is rewritten through old2new, dropping deleted edges and renumbering the
        // rest.
        for (const auto& [pair, edge] : reference) {
            if (old2new[edge] != NO_ID)
                kept.emplace(pair, old2new[edge]);
        }
        reference = std::move(kept);
        check();
        create(3000);
        check();
    }
}

// Small maps, so that probe runs often wrap around the end when the map grows, by
// one doubling or (reserving) several at once; now and then the map is rebuilt, as a
// deletion does, and grows from there.
TEST(EdgeMap, GrowsInPlaceWithoutLosingAnEntry) {
    // With 41 vertices there are only 820 possible pairs, so 400 steps often hit existing entries
    // and keep the map small.
    constexpr index_t nb_vertices = 41;
    for (unsigned seed = 0; seed < 300; ++seed) {
        std::mt19937 rng{seed};
        std::uniform_int_distribution<index_t> random_vertex(0, nb_vertices - 1);
        internal::EdgeMap map;
        std::map<std::pair<index_t, index_t>, index_t> reference;
        const auto check = [&]() {
            ASSERT_EQ(map.size(), reference.size()) << "seed " << seed;
            for (index_t a = 0; a < nb_vertices; ++a) {
                for (index_t b = a + 1; b < nb_vertices; ++b) {
                    const auto it = reference.find({a, b});
                    const auto* slot = map.find(a, b);
                    if (it == reference.end()) {
                        ASSERT_EQ(slot, nullptr) << "seed " << seed;
                    } else {
                        ASSERT_NE(slot, nullptr) << "seed " << seed;
                        ASSERT_EQ(slot->edge, it->second) << "seed " << seed;
                    }
                }
            }
        };
        for (index_t step = 0; step < 400; ++step) {
            if (rng() % 64 == 0) {
                // Reserving far beyond the current size can grow the map by several doublings at
                // once.
                map.reserve(reference.size() + rng() % 300);
                check();
            }
            if (rng() % 128 == 0) {
                // A reset followed by insert_new of every entry rebuilds the map from its
                // reference, as a deletion does.
                map.reset(reference.size());
                for (const auto& [pair, edge] : reference)
                    map.insert_new(pair.first, pair.second, edge);
                check();
            }
            index_t a = random_vertex(rng);
            index_t b = random_vertex(rng);
            if (a == b)
                continue;
            // Pairs are passed with the smaller vertex first.
            if (b < a)
                std::swap(a, b);
            const std::size_t capacity = map.capacity();
            const auto next = static_cast<index_t>(reference.size());
            // The factory runs only when the pair is new and then yields the next sequential id.
            // emplace keeps an existing value, so both sides agree on old and new pairs alike.
            const index_t edge = map.find_or_insert(a, b, [next] { return next; });
            const auto it = reference.emplace(std::make_pair(a, b), next).first;
            ASSERT_EQ(edge, it->second) << "seed " << seed;
            // A full check runs after every growth, because entries are moved when the capacity
            // changes.
            if (map.capacity() != capacity)
                check();
        }
        check();
    }
}

// Large enough for the table to have a mapping of its own, which grows by moving it.
TEST(EdgeMap, GrowsThroughItsOwnMapping) {
    constexpr index_t nb = 450000;
    internal::EdgeMap map;
    // Pairs (i, i + 1) get edge i in insertion order. A pair (i, i + 2) is never inserted and must
    // not be found.
    for (index_t i = 0; i < nb; ++i)
        ASSERT_EQ(map.find_or_insert(i, i + 1, [i] { return i; }), i);
    ASSERT_EQ(map.size(), nb);
    for (index_t i = 0; i < nb; ++i) {
        const auto* slot = map.find(i, i + 1);
        ASSERT_NE(slot, nullptr) << i;
        ASSERT_EQ(slot->edge, i);
        ASSERT_EQ(map.find(i, i + 2), nullptr) << i;
    }
}

TEST(SurfaceMesh, CloneCopiesEverythingAndIsIndependent) {
    auto s = make_grid(3, 3);
    s->enable_edges();
    auto h =
        s->vertex_attribute_manager().find_or_create_attribute<VariableAttribute, double>(
            "h", 0.0, {false, false, true});
    h->set_value(4, 2.5);
    s->polygon_attribute_manager().find_or_create_attribute<ConstantAttribute, int>("c",
                                                                                    3);
    // Only edge 2 holds a value in the sparse edge attribute.
    s->edges()
        .edge_attribute_manager()
        .find_or_create_attribute<SparseAttribute, int>("m", 0)
        ->set_value(2, 9);

    auto copy = s->clone();
    expect_valid(*copy);
    ASSERT_EQ(copy->nb_vertices(), s->nb_vertices());
    ASSERT_EQ(copy->nb_polygons(), s->nb_polygons());
    for (index_t p = 0; p < s->nb_polygons(); ++p) {
        EXPECT_EQ(copy->polygon_vertices(p), s->polygon_vertices(p));
        for (local_index_t e = 0; e < 3; ++e) {
            EXPECT_EQ(copy->polygon_adjacent({p, e}), s->polygon_adjacent({p, e}));
        }
    }
    ASSERT_TRUE(copy->are_edges_enabled());
    EXPECT_EQ(copy->edges().nb_edges(), s->edges().nb_edges());
    auto copied_h = copy->vertex_attribute_manager().find_attribute<double>("h");
    EXPECT_EQ(copied_h->value(4), 2.5);
    EXPECT_TRUE(copied_h->properties().transferable);
    EXPECT_EQ(copy->polygon_attribute_manager().find_attribute<int>("c")->value(0), 3);
    EXPECT_EQ(copy->edges().edge_attribute_manager().find_attribute<int>("m")->value(2),
              9);

    // Changes on either side stay there.
    TriangulatedSurfaceBuilder<2> builder{*copy};
    // The copy gets a moved point and a tenth vertex, and the original gets a new value at vertex
    // 4. Neither change may show up in the other mesh.
    builder.set_point(0, Point2D{{-3, -3}});
    builder.create_point(Point2D{{9, 9}});
    h->set_value(4, 7.0);
    EXPECT_EQ(s->point(0), (Point2D{{0, 0}}));
    EXPECT_EQ(s->nb_vertices(), 9u);
    EXPECT_EQ(copied_h->value(4), 2.5);
    // The copy's attribute grew with the copy's new vertex, while the original's stays at nine
    // elements.
    EXPECT_EQ(copied_h->nb_elements(), 10u);
    EXPECT_EQ(h->nb_elements(), 9u);
}

TEST(SurfaceMesh, MoveKeepsDataAndAttributes) {
    auto s = make_grid(2, 2);
    s->vertex_attribute_manager().find_or_create_attribute<VariableAttribute, int>("a",
                                                                                   1);
    // Move construction must carry along both the geometry and the attributes, leaving a mesh that
    // passes the consistency check.
    TriangulatedSurface<2> moved{std::move(*s)};
    EXPECT_EQ(moved.nb_polygons(), 2u);
    EXPECT_TRUE(moved.vertex_attribute_manager().attribute_exists("a"));
    expect_valid(moved);
}

}  // namespace
}  // namespace orvane
