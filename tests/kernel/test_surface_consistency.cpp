/*
 * Tests check_surface_consistency on a small 2D triangulated surface. Each test builds a valid
 * fixture, damages one part of it through the builder (adjacencies, vertex-to-polygon links,
 * points or edges), and looks for a keyword in the returned problem strings. The options switch
 * the orientation and manifold-edge checks, exclude inactive polygons and cap the number of
 * problems reported. A valid fixture must produce an empty list.
 */
#include <orvane/kernel/mesh/surface_consistency.hpp>
#include <orvane/kernel/mesh/triangulated_surface.hpp>
#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Square 0 (0,0) 1 (1,0) 2 (1,1) 3 (0,1) cut into triangles 0 = (0,1,2), 1 = (0,2,3),
// plus a third triangle 2 = (1,4,2) on the right; edges enabled.
std::unique_ptr<TriangulatedSurface<2>> make_fixture() {
    // Adjacencies are computed after the triangles exist and before edges are enabled, so the edge
    // set reflects the full connectivity.
    auto s = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> builder{*s};
    builder.create_points(std::vector<Point2D>{Point2D{{0, 0}}, Point2D{{1, 0}},
                                               Point2D{{1, 1}}, Point2D{{0, 1}},
                                               Point2D{{2, 0.5}}});
    builder.create_triangles(
        std::vector<std::array<index_t, 3>>{{{0, 1, 2}}, {{0, 2, 3}}, {{1, 4, 2}}});
    builder.compute_polygon_adjacencies();
    s->enable_edges();
    return s;
}

// Substring search, so a test ties only to a keyword, not to a full message.
bool mentions(const std::vector<std::string>& problems, const std::string& word) {
    for (const auto& p : problems) {
        if (p.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// One way to damage the fixture, and the word its report must contain.
struct Fault {
    const char* name;
    std::function<void(TriangulatedSurface<2>&, TriangulatedSurfaceBuilder<2>&)> break_it;
    const char* expected_word;
};

TEST(SurfaceConsistency, ValidFixturePasses) {
    const auto s = make_fixture();
    EXPECT_TRUE(check_surface_consistency(*s).empty());
}

TEST(SurfaceConsistency, DetectsEachFaultKind) {
    const Fault faults[] = {
        {"asymmetric adjacency",
         [](auto&, auto& b) {
             // Clearing only one side of the link between triangles 1 and 0 leaves triangle 0
             // still naming triangle 1.
             b.unset_polygon_adjacent({1, 0});
         },
         "not symmetric"},
        {"adjacent without the edge",
         [](auto&, auto& b) {
             // Triangle 2 (1, 4, 2) shares only vertex 2 with triangle 1 (0, 2, 3), so no edge of
             // triangle 1 can border it.
             b.set_polygon_adjacent({1, 1}, 2);
         },
         "does not have that edge"},
        {"self adjacency",
         [](auto&, auto& b) {
             b.set_polygon_adjacent({0, 0}, 0);
         },
         "its own polygon"},
        {"isolated but used",
         [](auto&, auto& b) { b.disassociate_polygon_vertex_from_vertex(3); },
         "isolated"},
        {"inverted triangle",
         [](auto&, auto& b) {
             // With vertex 4 at (0.5, 0.5), triangle (1, 4, 2) turns clockwise. The cross product
             // of (-0.5, 0.5) and (0, 1) is -0.5.
             b.set_point(4, Point2D{{0.5, 0.5}});
         },
         "inverted"},
        {"flat triangle",
         [](auto&, auto& b) {
             // (0.5, 0.5) lies on the line from (0, 0) to (1, 1), so triangle (0, 2, 3) has zero
             // area.
             b.set_point(3, Point2D{{0.5, 0.5}});
         },
         "flat"},
        {"crack: both sides of a shared edge record a border",
         [](auto&, auto& b) {
             // These two calls clear both sides of the edge between vertices 0 and 2, which
             // triangles 0 and 1 share.
             b.unset_polygon_adjacent({0, 2});
             b.unset_polygon_adjacent({1, 0});
         },
         "crack"},
        {"edge missing from the edge set",
         [](auto& s, auto& b) {
             std::vector<bool> mask(s.edges().nb_edges(), false);
             // Marks only edge (1, 4) for deletion, although triangle 2 still uses it.
             mask[*s.edges().edge_from_vertices({{1, 4}})] = true;
             b.delete_edges(mask);
         },
         "missing from the edge set"},
    };
    // Each fault gets a fresh fixture, so damage from one fault never reaches another.
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        auto s = make_fixture();
        TriangulatedSurfaceBuilder<2> builder{*s};
        fault.break_it(*s, builder);
        const auto problems = check_surface_consistency(*s);
        EXPECT_TRUE(mentions(problems, fault.expected_word))
            << fault.name << ": "
            << (problems.empty() ? "no problem found" : problems[0]);
    }
}

TEST(SurfaceConsistency, NonManifoldEdgesOnRequest) {
    // A fourth triangle on edge (0, 2), which then has no adjacency on any side.
    auto s = make_fixture();
    TriangulatedSurfaceBuilder<2> builder{*s};
    // Triangle (0, 2, apex) winds counterclockwise but overlaps triangle 1, making three triangles
    // on edge (0, 2).
    const index_t apex = builder.create_point(Point2D{{0.4, 0.6}});
    builder.create_triangles(std::vector<std::array<index_t, 3>>{{{0, 2, apex}}});
    builder.compute_polygon_adjacencies();
    SurfaceConsistencyOptions options;
    options.check_orientation = false;
    // With the orientation check off, the default checks pass. Only the manifold-edge check
    // reports the extra triangle.
    EXPECT_TRUE(check_surface_consistency(*s, options).empty());
    options.check_manifold_edges = true;
    EXPECT_TRUE(mentions(check_surface_consistency(*s, options), "non-manifold"));
}

TEST(SurfaceConsistency, DetectsAWalkAroundAVertexThatNeverCloses) {
    // Fan around vertex 0: T0 (0,1,2), T1 (0,2,3), T2 (0,3,4). Corrupted adjacencies make
    // T1 and T2 point at each other across both their edges at vertex 0, so a walk that
    // enters them never gets back to T0.
    auto s = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> builder{*s};
    builder.create_points(std::vector<Point2D>{Point2D{{0, 0}}, Point2D{{1, 0}},
                                               Point2D{{1, 1}}, Point2D{{0, 1}},
                                               Point2D{{-1, 1}}});
    builder.create_triangles(
        std::vector<std::array<index_t, 3>>{{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 4}}});
    builder.compute_polygon_adjacencies();
    // The fan starts out valid, so the failure below comes only from the two altered links.
    ASSERT_TRUE(check_surface_consistency(*s).empty());
    builder.set_polygon_adjacent({1, 0}, 2);
    builder.set_polygon_adjacent({2, 2}, 1);
    // polygons_around_vertex itself throws on the loop, while the checker reports it as a problem
    // instead.
    EXPECT_THROW(s->polygons_around_vertex(0), VelmoraBasicException);
    EXPECT_TRUE(mentions(check_surface_consistency(*s), "never close"));
}

TEST(SurfaceConsistency, InactivePolygonsAreExcludedButMustBeDetached) {
    auto s = make_fixture();
    TriangulatedSurfaceBuilder<2> builder{*s};
    SurfaceConsistencyOptions options;
    // Triangle 2 is skipped by the geometric checks, but links that still lead to it are reported.
    options.is_polygon_active = [](index_t p) { return p != 2; };
    // Triangle 2 is still attached: its neighbour and vertex 4 name it.
    const auto attached = check_surface_consistency(*s, options);
    EXPECT_TRUE(mentions(attached, "inactive polygon 2")) << attached.size();

    // Detach it as a modifier does: no adjacency towards it, vertex 4 no longer names it.
    builder.unset_polygon_adjacent({0, 1});
    builder.disassociate_polygon_vertex_from_vertex(4);
    builder.associate_polygon_vertex_to_vertex({0, 1}, 1);
    builder.associate_polygon_vertex_to_vertex({0, 2}, 2);
    // An inactive triangle may even be inverted.
    builder.set_point(4, Point2D{{0.5, 0.4}});
    EXPECT_TRUE(check_surface_consistency(*s, options).empty());
}

TEST(SurfaceConsistency, StopsAtTheProblemLimit) {
    auto s = make_fixture();
    TriangulatedSurfaceBuilder<2> builder{*s};
    // Detaching all five vertices yields at least five isolated-vertex faults, which max_problems
    // cuts to exactly two.
    for (index_t v = 0; v < 5; ++v)
        builder.disassociate_polygon_vertex_from_vertex(v);
    SurfaceConsistencyOptions options;
    options.max_problems = 2;
    EXPECT_EQ(check_surface_consistency(*s, options).size(), 2u);
}

}  // namespace
}  // namespace orvane
