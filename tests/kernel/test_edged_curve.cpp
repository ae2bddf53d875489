/*
 * Tests EdgedCurve and its builder: topology and geometry queries, renumbering after deletions,
 * numbering stamps, clones that stay independent, and an AABB tree built from the edges. It also
 * tests PointSet deletion with attributes, and that each mesh builder can copy points read from
 * its own mesh while the storage grows. Mutations go through a builder bound to the mesh.
 * Deletions return a map from old to new index, with NO_ID for removed elements, and attributes
 * follow that renumbering.
 */
#include <orvane/kernel/mesh/edged_curve.hpp>
#include <orvane/kernel/mesh/mesh_aabb.hpp>
#include <orvane/kernel/mesh/point_set.hpp>
#include <orvane/kernel/mesh/triangulated_surface.hpp>
#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace orvane {
namespace {

// A 3-4-5 triangle: e0 joins 0 and 1, e1 joins 1 and 2, e2 joins 2 and 0.
TEST(EdgedCurve, EdgesAroundVerticesAndGeometry) {
    auto curve = EdgedCurve<2>::create();
    auto builder = EdgedCurveBuilder<2>::create(*curve);
    builder->create_point(Point2D{{0, 0}});
    builder->create_points(std::vector<Point2D>{Point2D{{3, 0}}, Point2D{{3, 4}}});
    const index_t e0 = builder->create_edge(0, 1);
    const index_t e1 = builder->create_edge(1, 2);
    const index_t e2 = builder->create_edge(2, 0);
    EXPECT_EQ(curve->nb_vertices(), 3u);
    EXPECT_EQ(curve->nb_edges(), 3u);
    // ({e1, 0}) is the first vertex of e1, which is vertex 1.
    EXPECT_EQ(curve->edge_vertex({e1, 0}), 1u);
    EXPECT_EQ(curve->edge_vertices(e2), (std::array<index_t, 2>{{2, 0}}));
    // Vertex 0 is the start (0) of e0 and the end (1) of e2, listed in creation order.
    EXPECT_EQ(curve->edges_around_vertex(0),
              (EdgesAroundVertex{EdgeVertex{e0, 0}, EdgeVertex{e2, 1}}));
    // e2 is stored as 2-0 but is found from {0, 2}, so the lookup ignores vertex order; {0, 0}
    // matches nothing.
    EXPECT_EQ(curve->edge_from_vertices({{0, 2}}), e2);
    EXPECT_FALSE(curve->edge_from_vertices({{0, 0}}).has_value());
    // e2 runs from (3,4) to (0,0): sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(curve->edge_length(e2), 5.0);
    EXPECT_EQ(curve->segment(e1).vertex(1), (Point2D{{3, 4}}));
    EXPECT_EQ(curve->edge_barycenter(e0), (Point2D{{1.5, 0}}));
    EXPECT_EQ(curve->bounding_box().max(), (Point2D{{3, 4}}));
    // A degenerate edge and vertex 3, which does not exist, both throw, and the count staying at 3
    // shows a failed creation adds no edge.
    EXPECT_THROW(builder->create_edge(1, 1), VelmoraBasicException);
    EXPECT_THROW(builder->create_edge(1, 3), VelmoraBasicException);
    EXPECT_THROW(curve->segment(3), VelmoraBasicException);
    EXPECT_EQ(curve->nb_edges(), 3u);
}

// The edge-vertex moved may be read from the list it leaves.
TEST(EdgedCurve, SetEdgeVertexFromItsOwnList) {
    auto curve = EdgedCurve<2>::create();
    auto builder = EdgedCurveBuilder<2>::create(*curve);
    builder->create_points(std::vector<Point2D>{Point2D{{0, 0}}, Point2D{{1, 0}},
                                                Point2D{{0, 1}}, Point2D{{2, 2}}});
    const index_t e0 = builder->create_edge(0, 1);
    const index_t e1 = builder->create_edge(0, 2);
    // The edge-vertex is passed by reference into the list of vertex 0 that the call rewrites.
    builder->set_edge_vertex(curve->edges_around_vertex(0).front(), 3);
    EXPECT_EQ(curve->edge_vertices(e0), (std::array<index_t, 2>{{3, 1}}));
    EXPECT_EQ(curve->edge_vertices(e1), (std::array<index_t, 2>{{0, 2}}));
    // Vertex 0 keeps only its entry for e1, and vertex 3 gains the first slot of e0.
    EXPECT_EQ(curve->edges_around_vertex(0), (EdgesAroundVertex{EdgeVertex{e1, 0}}));
    EXPECT_EQ(curve->edges_around_vertex(3), (EdgesAroundVertex{EdgeVertex{e0, 0}}));
}

TEST(EdgedCurve, DeletionsRenumberEdgesVerticesPointsAndAttributes) {
    auto curve = EdgedCurve<2>::create();
    EdgedCurveBuilder<2> builder{*curve};
    for (int i = 0; i < 5; ++i)
        builder.create_point(Point2D{{double(i), 0}});
    for (index_t i = 0; i + 1 < 5; ++i)
        builder.create_edge(i, i + 1);
    // Both attributes default to -1. id stores each edge's old index and x each vertex's x
    // coordinate, so after renumbering each value can be checked against the element it now sits
    // on.
    auto id =
        curve->edge_attribute_manager().find_or_create_attribute<VariableAttribute, int>(
            "id", -1);
    auto x = curve->vertex_attribute_manager()
                 .find_or_create_attribute<VariableAttribute, double>("x", -1);
    for (index_t e = 0; e < 4; ++e)
        id->set_value(e, static_cast<int>(e));
    for (index_t v = 0; v < 5; ++v)
        x->set_value(v, curve->point(v).value(0));
    // Remove the first edge: vertex 0 becomes isolated.
    const auto edge_map = builder.delete_edges({true, false, false, false});
    // Old edge 0 is gone (NO_ID) and edges 1 to 3 shift down to 0 to 2; the attribute moves with
    // them, so the new edge 0 holds 1.
    EXPECT_EQ(edge_map, (std::vector<index_t>{NO_ID, 0, 1, 2}));
    EXPECT_EQ(id->value(0), 1);
    // Deleting edges leaves vertices in place: vertex 0 is isolated until
    // delete_isolated_vertices, and vertex 1 is now only the start of the new edge 0.
    EXPECT_TRUE(curve->is_vertex_isolated(0));
    EXPECT_EQ(curve->edges_around_vertex(1), (EdgesAroundVertex{EdgeVertex{0, 0}}));
    const auto vertex_map = builder.delete_isolated_vertices();
    // Every vertex shifts down by one. x still equals each point's x, so vertex attributes moved
    // with the points; the new edge 0 is (0,1), and point 0 is the old point (1,0).
    EXPECT_EQ(vertex_map, (std::vector<index_t>{NO_ID, 0, 1, 2, 3}));
    EXPECT_EQ(curve->nb_vertices(), 4u);
    for (index_t v = 0; v < 4; ++v)
        EXPECT_EQ(x->value(v), curve->point(v).value(0));
    EXPECT_EQ(curve->edge_vertices(0), (std::array<index_t, 2>{{0, 1}}));
    EXPECT_EQ(curve->point(0), (Point2D{{1, 0}}));
}

// A deletion that removes nothing keeps the stamps; one that removes something changes
// them (the vertex stamp only for vertices).
TEST(EdgedCurve, DeletionsChangeTheNumberingStamps) {
    auto curve = EdgedCurve<2>::create();
    EdgedCurveBuilder<2> builder{*curve};
    for (int i = 0; i < 4; ++i)
        builder.create_point(Point2D{{double(i), 0}});
    builder.create_edge(0, 1);
    builder.create_edge(2, 3);
    // Records both stamps, runs the deletion, then checks each stamp changed exactly when
    // expected.
    const auto expect_change = [&](bool any, bool vertices, const auto& deletion) {
        const index_t stamp = curve->numbering_stamp();
        const index_t vertex_stamp = curve->vertex_numbering_stamp();
        deletion();
        EXPECT_EQ(curve->numbering_stamp() != stamp, any);
        EXPECT_EQ(curve->vertex_numbering_stamp() != vertex_stamp, vertices);
    };
    // Deletions that remove nothing leave both stamps as they were.
    expect_change(false, false, [&] { builder.delete_edges({false, false}); });
    expect_change(false, false, [&] { builder.delete_isolated_vertices(); });
    // Removing edge 0-1 changes the general stamp only; the vertices 0 and 1 it isolates are then
    // removed, which changes both.
    expect_change(true, false, [&] { builder.delete_edges({true, false}); });
    expect_change(true, true, [&] { builder.delete_isolated_vertices(); });

    auto points = PointSet<2>::create();
    PointSetBuilder<2> point_builder{*points};
    point_builder.create_points(std::vector<Point2D>{Point2D{{0, 0}}, Point2D{{1, 1}}});
    // The point set follows the same rule: its vertex stamp changes only when a vertex is removed.
    const index_t stamp = points->vertex_numbering_stamp();
    point_builder.delete_vertices({false, false});
    EXPECT_EQ(points->vertex_numbering_stamp(), stamp);
    point_builder.delete_vertices({true, false});
    EXPECT_NE(points->vertex_numbering_stamp(), stamp);
}

TEST(EdgedCurve, CloneIsIndependent) {
    auto curve = EdgedCurve<2>::create();
    EdgedCurveBuilder<2> builder{*curve};
    builder.create_point(Point2D{{0, 0}});
    builder.create_point(Point2D{{1, 0}});
    builder.create_edge(0, 1);
    curve->edge_attribute_manager().find_or_create_attribute<VariableAttribute, int>("a",
                                                                                     4);
    // The copy is edited after cloning; the original keeps its point, its single edge and an
    // attribute of one element.
    auto copy = curve->clone();
    EdgedCurveBuilder<2> copy_builder{*copy};
    copy_builder.set_point(0, Point2D{{5, 5}});
    copy_builder.create_point(Point2D{{2, 0}});
    copy_builder.create_edge(1, 2);
    EXPECT_EQ(curve->point(0), (Point2D{{0, 0}}));
    EXPECT_EQ(curve->nb_edges(), 1u);
    EXPECT_EQ(copy->nb_edges(), 2u);
    // The copied attribute keeps its default of 4, so the copy's new edge 1 reads 4.
    EXPECT_EQ(copy->edge_attribute_manager().find_attribute<int>("a")->value(1), 4);
    EXPECT_EQ(curve->edge_attribute_manager().find_attribute<int>("a")->nb_elements(),
              1u);
}

TEST(EdgedCurve, BoxTreeHasOneElementPerEdge) {
    auto curve = EdgedCurve<2>::create();
    EdgedCurveBuilder<2> builder{*curve};
    for (int i = 0; i < 4; ++i)
        builder.create_point(Point2D{{double(i), double(i % 2)}});
    for (index_t i = 0; i + 1 < 4; ++i)
        builder.create_edge(i, i + 1);
    // Points (0,0), (1,1), (2,0), (3,1) give edge boxes [0,1]x[0,1], [1,2]x[0,1] and [2,3]x[0,1].
    const auto tree = create_aabb_tree(*curve);
    EXPECT_EQ(tree.nb_bboxes(), 3u);
    // (2.5, 0.5) lies in the box of edge 2 only ((2,0)-(3,1)).
    EXPECT_EQ(tree.containing_boxes(Point2D{{2.5, 0.5}}), (std::vector<index_t>{2}));
    // (1, 0.5) lies on the common side of the boxes of edges 0 and 1.
    auto both = tree.containing_boxes(Point2D{{1, 0.5}});
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<index_t>{0, 1}));
}

TEST(PointSet, PointsAttributesAndDeletion) {
    auto points = PointSet<2>::create();
    auto builder = PointSetBuilder<2>::create(*points);
    builder->create_points(
        std::vector<Point2D>{Point2D{{0, 0}}, Point2D{{1, 1}}, Point2D{{2, 2}}});
    auto a = points->vertex_attribute_manager()
                 .find_or_create_attribute<VariableAttribute, int>("a", 0);
    a->set_value(2, 5);
    // Removing the middle vertex maps 0 to 0 and 2 to 1; the value 5 set on old vertex 2 is read
    // on new vertex 1.
    const auto map = builder->delete_vertices({false, true, false});
    EXPECT_EQ(map, (std::vector<index_t>{0, NO_ID, 1}));
    EXPECT_EQ(points->nb_vertices(), 2u);
    EXPECT_EQ(points->point(1), (Point2D{{2, 2}}));
    EXPECT_EQ(a->value(1), 5);
    auto copy = points->clone();
    EXPECT_EQ(copy->point(1), (Point2D{{2, 2}}));
    EXPECT_EQ(copy->bounding_box().min(), (Point2D{{0, 0}}));
}

// Copying a mesh's own points into it: the table grows under the reference (a
// sanitizer build reports the read of freed memory if the builder does not copy first).
template <typename Mesh, typename Builder>
void copy_own_points(Mesh& mesh, Builder& builder) {
    // Seeds two points, A = (0.5, 1.5) and B = (2.5, 3.5).
    builder.create_point(Point2D{{0.5, 1.5}});
    builder.create_point(Point2D{{2.5, 3.5}});
    // Each round copies the point before the last: round 1 copies point 0 (A) to index 2, round 2
    // copies point 1 (B) to index 3, so even indices hold A and odd ones B.
    for (int round = 0; round < 300; ++round) {
        const index_t last = mesh.nb_vertices() - 1;
        // create_point returns the new index, one past the old last.
        EXPECT_EQ(builder.create_point(mesh.point(last - 1)), last + 1);
        EXPECT_EQ(mesh.point(last + 1), mesh.point(last - 1));
    }
    const index_t before = mesh.nb_vertices();
    // A span of one point aliasing point 0 (A); this call and the 12 in the loop add 13 copies of
    // A from index before onward, which the final check expects.
    builder.create_points(absl::MakeConstSpan(&mesh.point(0), 1));
    for (int round = 0; round < 12; ++round) {
        const index_t n = mesh.nb_vertices();
        // The points are copied by value first, so the comparison after growth does not read
        // storage that may have moved.
        std::vector<Point2D> expected;
        for (index_t v = 0; v < n; ++v)
            expected.push_back(mesh.point(v));
        builder.create_points(absl::MakeConstSpan(&mesh.point(0), 1));
        EXPECT_EQ(mesh.nb_vertices(), n + 1);
        EXPECT_EQ(mesh.point(n), expected[0]);
    }
    EXPECT_EQ(mesh.nb_vertices(), before + 13);
    for (index_t v = 0; v < mesh.nb_vertices(); ++v)
        EXPECT_EQ(mesh.point(v),
                  (v % 2 == 0 || v >= before ? Point2D{{0.5, 1.5}} : Point2D{{2.5, 3.5}}))
            << v;
}

TEST(MeshBuilders, CopyingTheirOwnPointsSurvivesGrowth) {
    // The same check runs for each of the three builders.
    auto points = PointSet<2>::create();
    PointSetBuilder<2> point_builder{*points};
    copy_own_points(*points, point_builder);
    auto curve = EdgedCurve<2>::create();
    EdgedCurveBuilder<2> curve_builder{*curve};
    copy_own_points(*curve, curve_builder);
    auto surface = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> surface_builder{*surface};
    copy_own_points(*surface, surface_builder);
}

}  // namespace
}  // namespace orvane
