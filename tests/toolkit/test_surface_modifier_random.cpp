// Long random runs of mixed modifier operations on a jittered grid. After every step:
// the kernel's consistency check passes; a refused operation changed nothing; the new
// triangles are exactly those from the remembered count on, each listed in the record
// and carrying its source's polygon attribute; the value of a split edge's attribute is
// reachable from the record's pairs; updated_vertex agrees with a model fed only by
// the records. Every few hundred steps, clean() and the returned mappings are checked
// against what was remembered.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <orvane/kernel/basic/attribute.hpp>
#include <orvane/kernel/geometry/predicates.hpp>
#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>
#include <orvane/toolkit/modifier/common/modifier_common_exception.hpp>
#include <orvane/toolkit/modifier/surface/triangulated_surface_modifier.hpp>

#include "support/grid_surface.hpp"
#include "support/jittered_grid.hpp"
#include "support/seeds.hpp"
#include "test_surface_modifier_support.hpp"

namespace orvane {
namespace {

using Modifier = TriangulatedSurfaceModifier<2>;

// Every triangle tagged with its own index ("source", assignable: pieces copy it) and
// every edge e with first_edge_value + e ("macro").
struct Tags {
    // Shared with the surface's attribute managers, so a run keeps reading the same values after
    // tag_elements returns and while the modifier creates, copies and cleans elements.
    std::shared_ptr<VariableAttribute<index_t>> source;
    std::shared_ptr<VariableAttribute<index_t>> macro;
};
// Finds or creates both attributes and writes every current value. For example, with
// first_edge_value 1000000, edge 5 gets 1000005. RandomRun passes a non-assignable macro and
// DirectRewiring passes an assignable one, so only the latter expects pieces to copy edge values.
Tags tag_elements(const TriangulatedSurface<2>& surface, index_t first_edge_value,
                  bool macro_assignable) {
    Tags tags;
    // NO_ID is the value that elements made later start with, unless the modifier copies a value
    // into them.
    tags.source = surface.polygon_attribute_manager()
                      .find_or_create_attribute<VariableAttribute, index_t>(
                          "source", NO_ID, AttributeProperties{true, false, false});
    // After this loop a triangle's value names the triangle it came from, so a copied value leads
    // back to the original triangle.
    for (index_t t = 0; t < surface.nb_polygons(); ++t)
        tags.source->set_value(t, t);
    tags.macro =
        surface.edges()
            .edge_attribute_manager()
            .find_or_create_attribute<VariableAttribute, index_t>(
                "macro", NO_ID, AttributeProperties{macro_assignable, false, false});
    // Edge values are offset by first_edge_value, so an edge's value tells which edge it was at
    // tagging time.
    for (index_t e = 0; e < surface.edges().nb_edges(); ++e)
        tags.macro->set_value(e, first_edge_value + e);
    return tags;
}

// One seeded random run. It owns the mesh, its builder, the modifier, the two tag attributes and a
// model of where every tracked vertex should forward to. The same seed gives the same sequence of
// operations.
class RandomRun {
public:
    // rng_ is initialised first because it is declared first. The jitter below draws from it
    // before any step does, so the mesh depends on the seed too.
    RandomRun(unsigned seed, index_t size) : rng_(seed) {
        test::Grid grid{size, size};
        // The test takes ownership of the grid's surface. The builder and the modifier are then
        // made on that surface.
        surface_ = grid.release();
        builder_ = std::make_unique<TriangulatedSurfaceBuilder<2>>(*surface_);
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        for (index_t v = 0; v < surface_->nb_vertices(); ++v) {
            const auto& p = surface_->point(v);
            // Only an exact border coordinate (0 or size) is left unjittered, so border vertices
            // slide along the square's sides. For example, with size 8, vertex (0,3) keeps x = 0
            // and gets y in 3 ± 0.2.
            const bool border_x = p.value(0) == 0 || p.value(0) == size;
            const bool border_y = p.value(1) == 0 || p.value(1) == size;
            builder_->set_point(v,
                                Point<2>{{p.value(0) + (border_x ? 0 : jitter(rng_)),
                                          p.value(1) + (border_y ? 0 : jitter(rng_))}});
        }
        // The modifier is made after the points are moved and before the tags exist, so both
        // attributes are created on a mesh it already watches.
        modifier_ = std::make_unique<Modifier>(*surface_, *builder_);
        auto tags = tag_elements(*surface_, 1000000, false);
        source_ = std::move(tags.source);
        macro_ = std::move(tags.macro);
        // At the start each vertex is expected to forward to itself.
        for (index_t v = 0; v < surface_->nb_vertices(); ++v)
            tracked_.push_back({v, v});
    }

    // Checks the starting mesh and runs nb_steps random steps, checking clean() every clean_every
    // steps and once more at the end. It stops at the first failure so later steps do not pile up
    // errors caused by it.
    void run(index_t nb_steps, index_t clean_every) {
        ASSERT_EQ(problems(), "");
        for (index_t step = 0; step < nb_steps; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            one_step();
            // one_step may have stopped at an ASSERT, which only marks a fatal failure in the
            // current test. Both kinds of failure end the run.
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure())
                return;
            // With clean_every 400 and 2000 steps, cleans follow steps 399, 799, 1199, 1599 and
            // 1999. The final check_clean below then runs on an already clean mesh.
            if ((step + 1) % clean_every == 0) {
                check_clean();
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        check_clean();
        // Both kinds of outcome were exercised.
        EXPECT_GT(nb_done_, nb_steps / 4);
        EXPECT_GT(nb_refused_, 0u);
    }

private:
    // query is the vertex index asked of updated_vertex. expected is the vertex it should forward
    // to in the model kept from the records.
    struct Tracked {
        index_t query;
        index_t expected;  // NO_ID: gone
        // A fresh vertex made for replace_vertex stays isolated if the replacement is
        // refused.
        bool may_be_isolated{false};
    };

    // An empty string means the consistency check found nothing.
    std::string problems() const {
        return test::consistency_problems(*surface_, *modifier_);
    }

    // Draws from 0 to n - 1 inclusive, so n must be at least 1.
    index_t random_index(index_t n) {
        return std::uniform_int_distribution<index_t>(0, n - 1)(rng_);
    }
    double uniform(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng_);
    }
    // Scans every triangle, so each active triangle is equally likely to be picked.
    index_t random_active_triangle() {
        std::vector<index_t> active;
        for (index_t t = 0; t < surface_->nb_polygons(); ++t) {
            if (modifier_->is_triangle_active(t))
                active.push_back(t);
        }
        return active[random_index(static_cast<index_t>(active.size()))];
    }
    // The local edge index is 0, 1 or 2 of an active triangle.
    PolygonEdge random_polygon_edge() {
        return PolygonEdge{random_active_triangle(),
                           static_cast<local_index_t>(random_index(3))};
    }
    // Takes a corner of an active triangle, so the vertex is in use and not isolated.
    index_t random_used_vertex() {
        const auto t = random_active_triangle();
        return surface_->polygon_vertices(t)[random_index(3)];
    }

    // Each pair is (new triangle, triangle it replaces). The new one must be active, the old one
    // inactive, and the new one must hold the old one's source value. The new triangles must also
    // fill exactly the index range appended by the operation.
    void check_new_triangles(index_t nb_before, const Modifier::TriangleMappings& pairs) {
        std::vector<index_t> listed;
        for (const auto& pair : pairs) {
            listed.push_back(pair.first);
            EXPECT_TRUE(modifier_->is_triangle_active(pair.first));
            EXPECT_FALSE(modifier_->is_triangle_active(pair.second));
            EXPECT_EQ(source_->value(pair.first), source_->value(pair.second))
                << "triangle " << pair.first << " did not copy " << pair.second;
        }
        collect_unlisted(nb_before, listed);
    }
    // The triangles from nb_before on are exactly the listed ones.
    void collect_unlisted(index_t nb_before, std::vector<index_t> listed) {
        std::sort(listed.begin(), listed.end());
        std::vector<index_t> created;
        for (index_t t = nb_before; t < surface_->nb_polygons(); ++t)
            created.push_back(t);
        // An empty list with no appended triangle passes. Any unlisted or duplicated index fails.
        EXPECT_EQ(listed, created);
    }
    // Redirects every tracked vertex that forwarded to removed. Applied at each collapse or
    // replacement, this also carries vertices that were merged into removed earlier.
    void merge(index_t removed, index_t kept) {
        for (auto& t : tracked_) {
            if (t.expected == removed)
                t.expected = kept;
        }
    }

    // Picks one operation from kind in 0..99: below 15 split_triangle, below 32 split_edge, below
    // 55 collapse_edge, below 70 swap_edge, below 80 split_collapse_edge, below 83
    // remove_double_adjacency, below 95 move_point, otherwise replace_vertex. A refused operation
    // must leave the snapshot unchanged, and after either outcome the tracked vertices are
    // checked.
    void one_step() {
        // replace_vertex needs a fresh vertex, made outside the modifier first.
        const index_t kind = random_index(100);
        index_t fresh_vertex = NO_ID;
        index_t replaced = NO_ID;
        // The fresh vertex is created before the snapshot, so its creation is not counted as a
        // change if the replacement is refused. It is tracked as possibly isolated for that case.
        if (kind >= 95) {
            replaced = random_used_vertex();
            const auto& p = surface_->point(replaced);
            fresh_vertex = builder_->create_point(Point<2>{
                {p.value(0) + uniform(-0.05, 0.05), p.value(1) + uniform(-0.05, 0.05)}});
            tracked_.push_back({fresh_vertex, fresh_vertex, true});
        }
        // Counts are taken before the operation because new triangles and vertices are appended
        // after them.
        const auto before = test::snapshot(*surface_, *modifier_);
        const index_t nb_before = surface_->nb_polygons();
        const index_t nb_vertices_before = surface_->nb_vertices();
        try {
            if (kind < 15) {
                const index_t t = random_active_triangle();
                const auto tri = surface_->triangle(t);
                // Weights from 0.05 to 1, normalised, give barycentric weights of at least about
                // 0.05 / 2.05 ≈ 0.024. The point is therefore strictly inside the triangle. For
                // example, weights 0.5, 0.25 and 0.25 give 0.5·a + 0.25·b + 0.25·c.
                double w[3] = {uniform(0.05, 1), uniform(0.05, 1), uniform(0.05, 1)};
                const double sum = w[0] + w[1] + w[2];
                const Point<2> point = tri.vertex(0) * (w[0] / sum) +
                                       tri.vertex(1) * (w[1] / sum) +
                                       tri.vertex(2) * (w[2] / sum);
                const auto info = modifier_->split_triangle(t, point);
                // The new vertex is appended, so its index equals the vertex count before the
                // split.
                EXPECT_EQ(info.new_vertex, nb_vertices_before);
                EXPECT_EQ(surface_->point(info.new_vertex), point);
                tracked_.push_back({info.new_vertex, info.new_vertex});
                check_new_triangles(nb_before, info.new_triangles);
                // Each outer-edge pair must resolve to the same edge index, which shows that the
                // triangle's sides are reused rather than recreated.
                for (const auto& pair : info.outer_edges) {
                    EXPECT_EQ(test::edge_of(*surface_, pair.first),
                              test::edge_of(*surface_, pair.second));
                }
            } else if (kind < 32) {
                const auto edge = random_polygon_edge();
                const auto segment = surface_->polygon_edge_segment(edge);
                // s stays between 0.1 and 0.9, so the new point is on the edge but away from both
                // ends.
                const double s = uniform(0.1, 0.9);
                const Point<2> point =
                    segment.vertex(0) * (1 - s) + segment.vertex(1) * s;
                // The edge index, its macro value and its border state are read before the split
                // changes the mesh.
                const index_t old_edge = test::edge_of(*surface_, edge);
                const index_t value = macro_->value(old_edge);
                const bool was_border = surface_->is_edge_on_border(edge);
                const auto info = modifier_->split_edge(edge, point);
                tracked_.push_back({info.new_vertex, info.new_vertex});
                // The new triangles from both sides are checked together against the single
                // appended range.
                Modifier::TriangleMappings all = info.first_side_triangles;
                all.insert(all.end(), info.second_side_triangles.begin(),
                           info.second_side_triangles.end());
                check_new_triangles(nb_before, all);
                EXPECT_EQ(info.first_side_halves.size(), 2u);
                // A border edge has no second side, so it yields no halves there. An inner edge
                // yields two halves on each side.
                EXPECT_EQ(info.second_side_halves.size(), was_border ? 0u : 2u);
                // The first half lies on the border exactly when the split edge did.
                EXPECT_EQ(surface_->is_edge_on_border(info.first_side_halves[0].first),
                          was_border);
                // macro is not assignable, so a half's own value is not copied. The old value must
                // instead be found through the half's paired old edge, and every half must end at
                // the new vertex.
                for (const auto* list :
                     {&info.first_side_halves, &info.second_side_halves}) {
                    for (const auto& pair : *list) {
                        EXPECT_EQ(macro_->value(test::edge_of(*surface_, pair.second)),
                                  value);
                        const auto half = surface_->polygon_edge_vertices(pair.first);
                        EXPECT_TRUE(half[0] == info.new_vertex ||
                                    half[1] == info.new_vertex);
                    }
                }
                // Sides of the split triangles that were not cut keep their edge index in each
                // pair.
                for (const auto* list :
                     {&info.first_side_outer_edges, &info.second_side_outer_edges}) {
                    for (const auto& pair : *list) {
                        EXPECT_EQ(test::edge_of(*surface_, pair.first),
                                  test::edge_of(*surface_, pair.second));
                    }
                }
            } else if (kind < 55) {
                // v[0] is the vertex kept and v[1] is r, the vertex removed. The mappings are
                // compared against r's neighbours and fan read before the collapse.
                Modifier::CollapseEdgeInfo info;
                // r's neighbours and fan before, in the kernel's order, which the
                // mappings follow.
                std::array<index_t, 2> v;
                VerticesAroundVertex neighbours;
                PolygonsAroundVertex fan;
                // Called right after v is known and before collapse_edge, while r still has its
                // old neighbours and triangles.
                const auto read_r = [&] {
                    neighbours = surface_->vertices_around_vertex(v[1]);
                    fan = surface_->polygons_around_vertex(v[1]);
                };
                // kind 32 to 47 collapses a triangle's edge onto v[0], v[1] or the midpoint. kind
                // 48 to 54 names an edge by its index in the whole edge table, not only among
                // active ones, and collapses it onto v[0]'s point.
                if (kind < 48) {
                    const auto edge = random_polygon_edge();
                    v = surface_->polygon_edge_vertices(edge);
                    read_r();
                    const index_t choice = random_index(3);
                    const Point<2> point = choice == 0 ? surface_->point(v[0])
                                           : choice == 1
                                               ? surface_->point(v[1])
                                               : surface_->edge_barycenter(edge);
                    // The kept vertex keeps index v[0] whichever point is chosen, and it moves to
                    // that point.
                    info = modifier_->collapse_edge(edge, point);
                    EXPECT_EQ(info.vertex.first, v[0]);
                    EXPECT_EQ(surface_->point(v[0]), point);
                } else {
                    const index_t edge = random_index(surface_->edges().nb_edges());
                    v = surface_->edges().edge_vertices(edge);
                    read_r();
                    info = modifier_->collapse_edge(edge, surface_->point(v[0]));
                    EXPECT_EQ(info.vertex.first, v[0]);
                }
                // An edge collapse removes exactly one vertex, and it must be the second end v[1].
                ASSERT_EQ(info.vertex.second.size(), 1u);
                const index_t r = info.vertex.second[0];
                EXPECT_EQ(r, v[1]);
                // The edge mappings follow r's neighbour order. Each old edge's end other than r,
                // skipping v[0], must give r's neighbours in the kernel's order.
                std::vector<index_t> far_ends;
                for (const auto& mapping : info.edges) {
                    const auto& old =
                        surface_->edges().edge_vertices(mapping.second.at(0));
                    far_ends.push_back(old[0] == r ? old[1] : old[0]);
                }
                std::vector<index_t> expected_ends;
                for (const index_t x : neighbours) {
                    if (x != v[0])
                        expected_ends.push_back(x);
                }
                EXPECT_EQ(far_ends, expected_ends);
                // The new triangles copy r's fan triangles that survive, in fan order. Triangles
                // listed as removed are dropped from the expected order.
                std::vector<index_t> sources;
                for (const auto& mapping : info.new_triangles)
                    sources.push_back(mapping.second);
                std::vector<index_t> expected_sources;
                for (const auto& pv : fan) {
                    if (std::find(info.removed_triangles.begin(),
                                  info.removed_triangles.end(),
                                  pv.polygon_id) == info.removed_triangles.end())
                        expected_sources.push_back(pv.polygon_id);
                }
                EXPECT_EQ(sources, expected_sources);
                // Once its triangles are replaced, r must be isolated. The model then forwards r
                // and everything merged into it to the kept vertex.
                EXPECT_TRUE(surface_->is_vertex_isolated(r));
                merge(r, info.vertex.first);
                check_new_triangles(nb_before, info.new_triangles);
                // Each kept edge touches the kept vertex and replaces exactly one old edge that
                // touched r.
                for (const auto& mapping : info.edges) {
                    const auto& kept = surface_->edges().edge_vertices(mapping.first);
                    EXPECT_TRUE(kept[0] == info.vertex.first ||
                                kept[1] == info.vertex.first);
                    ASSERT_EQ(mapping.second.size(), 1u);
                    const auto& old = surface_->edges().edge_vertices(mapping.second[0]);
                    EXPECT_TRUE(old[0] == r || old[1] == r);
                }
            } else if (kind < 70) {
                const auto info = modifier_->swap_edge(random_polygon_edge());
                check_new_triangles(nb_before, info.new_triangles);
                // Every new triangle of a swap records the second replaced triangle as its source.
                for (const auto& pair : info.new_triangles)
                    EXPECT_EQ(pair.second, info.replaced_triangles[1]);
                EXPECT_FALSE(modifier_->is_edge_active(info.old_edge));
                EXPECT_TRUE(modifier_->is_edge_active(info.new_edge));
            } else if (kind < 80) {
                const auto edge = random_polygon_edge();
                // Half the time the default point is used. Otherwise the point is 98% of the way
                // toward the corner opposite the edge. Edge e joins local corners e and e + 1, so
                // (e + 2) % 3 is the opposite corner. For example, edge 1 joins corners 1 and 2
                // and is opposite corner 0.
                const auto info =
                    random_index(2) == 0
                        ? modifier_->split_collapse_edge(edge)
                        : modifier_->split_collapse_edge(
                              edge,
                              surface_->point(surface_->polygon_vertex(PolygonVertex{
                                  edge.polygon_id,
                                  static_cast<local_index_t>((edge.edge_id + 2) % 3)})) *
                                      0.98 +
                                  surface_->edge_barycenter(edge) * 0.02);
                check_new_triangles(nb_before, info.new_triangles);
                // The apex stays in use, so it must still forward to itself.
                EXPECT_EQ(modifier_->updated_vertex(info.apex_vertex), info.apex_vertex);
                for (const index_t e : info.new_route_edges)
                    EXPECT_TRUE(modifier_->is_edge_active(e));
                EXPECT_FALSE(modifier_->is_edge_active(info.old_edge));
            } else if (kind < 83) {
                // On a planar mesh this is expected to be refused. The exception skips the next
                // line, and if it does not come, the test fails here.
                modifier_->remove_double_adjacency(random_used_vertex());
                ADD_FAILURE() << "a valid planar mesh has no fold";
            } else if (kind < 95) {
                const index_t v = random_used_vertex();
                const auto& p = surface_->point(v);
                const bool on_border = surface_->is_vertex_on_border(v);
                // Border vertices get a zero range, so they are moved onto their own position and
                // the outline stays fixed. Interior vertices move by up to 0.1 on each axis.
                const double d = on_border ? 0 : 0.1;
                const Point<2> point{
                    {p.value(0) + uniform(-d, d), p.value(1) + uniform(-d, d)}};
                modifier_->move_point(v, point);
                EXPECT_EQ(surface_->point(v), point);
                // Moving a point must append no triangle.
                collect_unlisted(nb_before, {});
            } else {
                // The fan is read before the replacement. The new triangles are expected as
                // nb_before + j copying fan[j], one per fan triangle in fan order.
                const auto fan = surface_->polygons_around_vertex(replaced);
                const auto mapping = modifier_->replace_vertex(replaced, fresh_vertex);
                merge(replaced, fresh_vertex);
                Modifier::TriangleMappings pairs;
                for (index_t j = 0; j < fan.size(); ++j)
                    pairs.push_back({nb_before + j, fan[j].polygon_id});
                check_new_triangles(nb_before, pairs);
                // Each new edge must end at the fresh vertex, and the edge it replaces must be
                // inactive.
                for (const auto& [old_edge, new_edge] : mapping) {
                    const auto& v = surface_->edges().edge_vertices(new_edge);
                    EXPECT_TRUE(v[0] == fresh_vertex || v[1] == fresh_vertex);
                    EXPECT_FALSE(modifier_->is_edge_active(old_edge));
                }
            }
            // Counted and checked for consistency only when no exception came.
            ++nb_done_;
            EXPECT_EQ(problems(), "");
        } catch (const OrvaneCommonModifierCommonException& e) {
            ++nb_refused_;
            const auto after = test::snapshot(*surface_, *modifier_);
            EXPECT_TRUE(after == before)
                << "refused operation changed the mesh: " << e.what();
        }
        // Runs after either outcome. Each tracked vertex must forward as the model says, and it
        // must not be isolated unless it is a fresh vertex whose replacement may have been
        // refused.
        for (const auto& t : tracked_) {
            const auto updated = modifier_->updated_vertex(t.query);
            if (t.expected == NO_ID) {
                EXPECT_FALSE(updated);
            } else {
                // An ASSERT is used here because a wrong forward makes every later check of that
                // vertex meaningless.
                ASSERT_EQ(updated, t.expected) << "vertex " << t.query;
                EXPECT_TRUE(!surface_->is_vertex_isolated(t.expected) ||
                            t.may_be_isolated)
                    << "vertex " << t.query << " forwards to isolated " << t.expected;
            }
        }
    }

    // Records everything that must survive clean() by old index, then checks clean's mappings
    // against that record. The tracking is renumbered to the new indices afterwards.
    void check_clean() {
        // Remember what must survive, by old index.
        struct Kept {
            index_t triangle;
            index_t source;
            std::array<Point<2>, 3> points;
        };
        // Points are stored, not vertex indices, because clean may renumber vertices.
        std::vector<Kept> triangles;
        for (index_t t = 0; t < surface_->nb_polygons(); ++t) {
            if (!modifier_->is_triangle_active(t))
                continue;
            const auto tri = surface_->triangle(t);
            triangles.push_back({t, source_->value(t), tri.vertices()});
        }
        // Each active edge is remembered by its end points, because both edge and vertex indices
        // may change.
        std::vector<std::pair<std::array<Point<2>, 2>, index_t>> edges;
        for (index_t e = 0; e < surface_->edges().nb_edges(); ++e) {
            if (!modifier_->is_edge_active(e))
                continue;
            const auto& v = surface_->edges().edge_vertices(e);
            edges.push_back({{{surface_->point(v[0]), surface_->point(v[1])}}, e});
        }
        // All edges are stored, including inactive ones, so edge_values can be indexed by any old
        // edge index.
        std::vector<index_t> edge_values;
        for (index_t e = 0; e < surface_->edges().nb_edges(); ++e)
            edge_values.push_back(macro_->value(e));
        std::vector<Point<2>> tracked_points;
        // A default point fills entries with no expected vertex. Those entries are skipped below
        // and never compared.
        for (const auto& t : tracked_)
            tracked_points.push_back(t.expected == NO_ID ? Point<2>{}
                                                         : surface_->point(t.expected));
        // The stamp is checked to change only when there were inactive triangles to remove.
        const index_t stamp = modifier_->clean_stamp();
        const bool had_inactive = modifier_->nb_inactive_triangles() > 0;

        const auto mappings = modifier_->clean();

        if (had_inactive) {
            EXPECT_NE(modifier_->clean_stamp(), stamp);
        }
        EXPECT_EQ(modifier_->nb_inactive_triangles(), 0u);
        // The triangle count must equal the remembered active triangles, so clean removed the
        // inactive ones and added none.
        EXPECT_EQ(surface_->nb_polygons(), triangles.size());
        for (const auto& kept : triangles) {
            // mappings.triangles maps an old index to its new index. Each kept triangle must get
            // one, keep its source and keep its corner points in the same order.
            const index_t n = mappings.triangles[kept.triangle];
            ASSERT_NE(n, NO_ID);
            EXPECT_EQ(source_->value(n), kept.source);
            EXPECT_EQ(surface_->triangle(n).vertices(), kept.points);
        }
        EXPECT_EQ(surface_->edges().nb_edges(), edges.size());
        for (const auto& [points, e] : edges) {
            const index_t n = mappings.edges[e];
            ASSERT_NE(n, NO_ID);
            EXPECT_EQ(macro_->value(n), edge_values[e]);
            const auto& v = surface_->edges().edge_vertices(n);
            // The kept edge may list its ends in either order.
            EXPECT_TRUE((surface_->point(v[0]) == points[0] &&
                         surface_->point(v[1]) == points[1]) ||
                        (surface_->point(v[0]) == points[1] &&
                         surface_->point(v[1]) == points[0]));
        }
        // Tracked vertices are rebuilt under their new indices, each forwarding to itself. Only a
        // possibly isolated fresh vertex may be dropped by clean.
        std::vector<Tracked> renumbered;
        for (std::size_t i = 0; i < tracked_.size(); ++i) {
            const auto& t = tracked_[i];
            if (t.expected == NO_ID)
                continue;
            const index_t n = mappings.vertices[t.expected];
            if (n == NO_ID) {
                // Only a fresh vertex that was never used may disappear.
                EXPECT_TRUE(t.may_be_isolated) << "vertex " << t.query << " was lost";
                continue;
            }
            EXPECT_EQ(surface_->point(n), tracked_points[i]);
            renumbered.push_back({n, n});
        }
        tracked_ = std::move(renumbered);
        // After clean no vertex is isolated, and each vertex forwards to itself.
        for (index_t v = 0; v < surface_->nb_vertices(); ++v) {
            EXPECT_FALSE(surface_->is_vertex_isolated(v));
            EXPECT_EQ(modifier_->updated_vertex(v), v);
        }
        EXPECT_EQ(problems(), "");
    }

    // Declared first so that the constructor's draws use it after it is initialised.
    std::mt19937 rng_;
    std::unique_ptr<TriangulatedSurface<2>> surface_;
    std::unique_ptr<TriangulatedSurfaceBuilder<2>> builder_;
    std::unique_ptr<Modifier> modifier_;
    std::shared_ptr<VariableAttribute<index_t>> source_;
    std::shared_ptr<VariableAttribute<index_t>> macro_;
    // Entries are added for each new or fresh vertex and renumbered at every clean.
    std::vector<Tracked> tracked_;
    // nb_done_ counts operations that went through and nb_refused_ counts refusals. run checks
    // both counts at the end.
    index_t nb_done_{0};
    index_t nb_refused_{0};
};

// The parameter is the seed of one run.
class SurfaceModifierRandom : public ::testing::TestWithParam<unsigned> {};

TEST_P(SurfaceModifierRandom, MixedOperationsKeepEveryInvariant) {
    // An 8 by 8 grid, 2000 steps, with a clean every 400 steps.
    RandomRun run{GetParam(), 8};
    run.run(2000, 400);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SurfaceModifierRandom,
                         ::testing::ValuesIn(test::seeds({1u, 2u, 3u})));

// Collapses rewire the removed vertex's fan directly, and splits the triangles they
// cut; the shared replacement that every operation uses must give exactly the same
// mesh. Copies of a jittered grid get the same random collapses and splits (with swaps
// between them, so that valences vary), one copy rewiring each way, and the same two
// again searching every list through hash tables; they are compared after every step.
class DirectRewiring : public ::testing::TestWithParam<unsigned> {};

// Builds four identical meshes that differ only in the modifier's switches, gives each the same
// operation at every step, and requires identical refusals, records, meshes and attribute values.
TEST_P(DirectRewiring, MatchesTheSharedReplacement) {
    // Each copy owns its own surface, builder, modifier and tags, so a step on one copy cannot
    // affect another.
    struct Copy {
        Copy(bool direct, std::size_t scan_limit) {
            test::Grid grid{10, 10};
            surface = grid.release();
            builder = std::make_unique<TriangulatedSurfaceBuilder<2>>(*surface);
            {
                const test::ModifierSwitches switches{direct, scan_limit};
                modifier = std::make_unique<Modifier>(*surface, *builder);
            }
            // Edge values start at 0 and are assignable here, so pieces copy them. The values
            // compared across copies therefore include copied edge values.
            auto tags = tag_elements(*surface, 0, true);
            source = std::move(tags.source);
            macro = std::move(tags.macro);
        }
        std::unique_ptr<TriangulatedSurface<2>> surface;
        std::unique_ptr<TriangulatedSurfaceBuilder<2>> builder;
        std::unique_ptr<Modifier> modifier;
        std::shared_ptr<VariableAttribute<index_t>> source;
        std::shared_ptr<VariableAttribute<index_t>> macro;
    };
    // The normal scan limit is used for the first two copies. A limit of 0 sends every search
    // through the hash tables.
    const std::size_t scans = internal::linear_scan_limit();
    Copy direct{true, scans};
    Copy shared{false, scans};
    // Both ways again with every search through the hash tables that only vertices of
    // high valence use otherwise.
    Copy direct_hashed{true, 0};
    Copy shared_hashed{false, 0};
    // Copy 0, direct, is the reference every other copy is compared with.
    const std::array<Copy*, 4> copies{{&direct, &shared, &direct_hashed, &shared_hashed}};
    std::mt19937 rng{GetParam()};
    const auto pick = [&rng](index_t n) {
        return std::uniform_int_distribution<index_t>(0, n - 1)(rng);
    };
    {
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        // The point is computed once from direct's mesh and written to all four copies, so every
        // copy starts from the same coordinates. Vertices with a coordinate of 0 or 10 keep their
        // position.
        for (index_t v = 0; v < direct.surface->nb_vertices(); ++v) {
            const auto& p = direct.surface->point(v);
            const bool inner =
                p.value(0) > 0 && p.value(0) < 10 && p.value(1) > 0 && p.value(1) < 10;
            const Point<2> moved{{p.value(0) + (inner ? jitter(rng) : 0.),
                                  p.value(1) + (inner ? jitter(rng) : 0.)}};
            for (Copy* copy : copies)
                copy->builder->set_point(v, moved);
        }
    }
    // Triangle sources followed by edge values, both in index order. Two copies match only when
    // their indices and values agree.
    const auto attribute_values = [](const Copy& copy) {
        std::vector<index_t> values;
        for (index_t t = 0; t < copy.surface->nb_polygons(); ++t)
            values.push_back(copy.source->value(t));
        for (index_t e = 0; e < copy.surface->edges().nb_edges(); ++e)
            values.push_back(copy.macro->value(e));
        return values;
    };
    index_t nb_collapses = 0;
    index_t nb_splits = 0;
    for (index_t step = 0; step < 400; ++step) {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        std::vector<index_t> active;
        for (index_t t = 0; t < direct.surface->nb_polygons(); ++t) {
            if (direct.modifier->is_triangle_active(t))
                active.push_back(t);
        }
        // The run ends early when fewer than 8 triangles remain active.
        if (active.size() < 8)
            break;
        // The triangle and edge are chosen from direct's mesh. Because the meshes are compared
        // equal after every step, the same indices name the same elements in all copies.
        const index_t t = active[pick(static_cast<index_t>(active.size()))];
        const PolygonEdge edge{t, static_cast<local_index_t>(pick(3))};
        // kind in 0..20: below 12 collapse_edge, below 15 split_edge, below 18 split_triangle,
        // otherwise swap_edge.
        const index_t kind = pick(21);
        std::array<std::vector<index_t>, 4> records;
        std::array<bool, 4> refused{};
        for (std::size_t which = 0; which < copies.size(); ++which) {
            Copy* copy = copies[which];
            auto& modifier = *copy->modifier;
            const auto& surface = *copy->surface;
            try {
                if (kind < 12) {
                    const auto info =
                        modifier.collapse_edge(edge, surface.edge_barycenter(edge));
                    // Counted once per step, from copy 0 only, and only when the collapse went
                    // through.
                    nb_collapses += which == 0 ? 1 : 0;
                    // The records match too: compare them through their fields.
                    std::vector<index_t> record{info.vertex.first, info.collapsed_edge};
                    for (const auto& mapping : info.edges) {
                        record.push_back(mapping.first);
                        record.insert(record.end(), mapping.second.begin(),
                                      mapping.second.end());
                    }
                    for (const auto& pair : info.new_triangles) {
                        record.push_back(pair.first);
                        record.push_back(pair.second);
                    }
                    record.insert(record.end(), info.removed_triangles.begin(),
                                  info.removed_triangles.end());
                    records[which] = record;
                } else if (kind < 15) {
                    modifier.split_edge(edge, surface.edge_barycenter(edge));
                    nb_splits += which == 0 ? 1 : 0;
                } else if (kind < 18) {
                    modifier.split_triangle(t, surface.polygon_barycenter(t));
                    nb_splits += which == 0 ? 1 : 0;
                } else {
                    modifier.swap_edge(edge);
                }
            } catch (const OrvaneCommonModifierCommonException&) {
                refused[which] = true;
            }
        }
        // Each other copy must have refused exactly when copy 0 did and must match its record,
        // mesh and attribute values. The first difference ends the test.
        for (std::size_t which = 1; which < copies.size(); ++which) {
            SCOPED_TRACE(::testing::Message() << "copy " << which);
            const Copy& other = *copies[which];
            ASSERT_EQ(refused[0], refused[which]);
            ASSERT_EQ(records[0], records[which]);
            ASSERT_TRUE(test::snapshot(*direct.surface, *direct.modifier) ==
                        test::snapshot(*other.surface, *other.modifier));
            ASSERT_EQ(attribute_values(direct), attribute_values(other));
        }
        ASSERT_EQ(test::consistency_problems(*direct.surface, *direct.modifier), "");
        // All copies are cleaned together, after steps 99, 199, 299 and 399.
        if (step % 100 == 99) {
            for (Copy* copy : copies)
                copy->modifier->clean();
        }
    }
    // Each count must reach at least 21.
    EXPECT_GT(nb_collapses, 20u);
    EXPECT_GT(nb_splits, 20u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DirectRewiring,
                         ::testing::ValuesIn(test::seed_range(1, 9)));

// Which vertices have several fans (active triangles using them, joined across their
// edges at them), by brute force.
std::vector<bool> brute_force_pinched(const TriangulatedSurface<2>& surface,
                                      const Modifier& modifier) {
    // Lists the active triangles at each vertex.
    std::vector<std::vector<index_t>> around(surface.nb_vertices());
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        if (!modifier.is_triangle_active(t))
            continue;
        for (const index_t v : surface.polygon_vertices(t))
            around[v].push_back(t);
    }
    std::vector<bool> pinched(surface.nb_vertices(), false);
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        const auto& triangles = around[v];
        // A depth-first search over v's triangles. Each new start opens a new fan.
        std::vector<bool> reached(triangles.size(), false);
        index_t nb_fans = 0;
        for (std::size_t s = 0; s < triangles.size(); ++s) {
            if (reached[s])
                continue;
            ++nb_fans;
            reached[s] = true;
            std::vector<index_t> stack{triangles[s]};
            while (!stack.empty()) {
                const index_t t = stack.back();
                stack.pop_back();
                const auto& tv = surface.polygon_vertices(t);
                for (local_index_t e = 0; e < 3; ++e) {
                    // Edge e of a triangle joins corners e and e + 1. Edges without v as an end
                    // are skipped, because a fan is joined only across edges at v.
                    if (tv[e] != v && tv[(e + 1) % 3] != v)
                        continue;
                    // A missing neighbour, or one not among v's active triangles, ends the fan on
                    // that side.
                    const auto across = surface.polygon_adjacent(PolygonEdge{t, e});
                    const auto it =
                        across ? std::find(triangles.begin(), triangles.end(), *across)
                               : triangles.end();
                    if (it == triangles.end() || reached[it - triangles.begin()])
                        continue;
                    reached[it - triangles.begin()] = true;
                    stack.push_back(*it);
                }
            }
        }
        // A vertex with zero or one fan is not pinched.
        pinched[v] = nb_fans >= 2;
    }
    return pinched;
}

// The mesh's record of every vertex where several fans meet names one active triangle
// using the vertex in each fan, and no fan twice (its count matching brute_force).
std::string fan_record_problems(const TriangulatedSurface<2>& surface,
                                const Modifier& modifier) {
    // Collects every fault found in the pinched-fan records as text. An empty result means all
    // records are sound.
    std::string found;
    const auto expected = brute_force_pinched(surface, modifier);
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        // Vertices with an empty record are skipped. Pinched vertices that have no record are
        // caught by comparing is_vertex_pinched against the brute force.
        const auto record = surface.pinched_fan_polygons(v);
        if (record.empty())
            continue;
        const std::string at = "\nrecord of vertex " + std::to_string(v) + ": ";
        if (!expected[v])
            found += at + "vertex has a single fan";
        std::vector<index_t> seen;
        for (const index_t t : record) {
            // An entry is reported stale if it is out of range, inactive or does not use v.
            if (t >= surface.nb_polygons() || !modifier.is_triangle_active(t) ||
                !surface.vertex_in_polygon(t, v)) {
                found += at + "triangle " + std::to_string(t) + " stale";
                continue;
            }
            if (std::find(seen.begin(), seen.end(), t) != seen.end()) {
                found += at + "triangle " + std::to_string(t) + " in a fan named before";
                continue;
            }
            // The fan reached from each recorded triangle is added to seen. A later entry from an
            // already covered fan is then caught by the find above.
            for (const auto& pv : surface.polygons_around_vertex(
                     PolygonVertex{t, *surface.vertex_in_polygon(t, v)}))
                seen.push_back(pv.polygon_id);
        }
        index_t nb_using = 0;
        for (index_t t = 0; t < surface.nb_polygons(); ++t) {
            if (modifier.is_triangle_active(t) && surface.vertex_in_polygon(t, v))
                ++nb_using;
        }
        // For example, with fans of 3 and 2 triangles, one entry per fan gives 5 seen out of 5
        // using v. A record naming only the first fan gives 3 and is reported.
        if (seen.size() != nb_using)
            found += at + "a fan is missing";
    }
    return found;
}

// Random deactivations pinch vertices (separate fans of triangles meeting at one
// vertex) among every other operation, at pinched vertices too. After every step: the
// mesh is consistent (no vertex in use is left isolated), the pinched vertices are
// exactly those with several fans, every active triangle stays counter-clockwise (a fan
// missed by the checks would not), no directed edge has two triangles, and an edge is
// active exactly when an active triangle has it. A refused operation changes neither
// the mesh nor the record of pinched vertices. At every clean the records are dropped
// (recomputing the adjacencies) and a new modifier must find them again; half-way
// between cleans the adjacencies are recomputed and a new modifier takes over with the
// inactive triangles still in the mesh.
class PinchedFans : public ::testing::TestWithParam<unsigned> {};

// Runs 1500 random steps, including deactivations that pinch vertices. problems() is checked after
// every step, and the modifier is rebuilt half-way between cleans and after each clean.
TEST_P(PinchedFans, NoVertexInUseIsLost) {
    std::mt19937 rng{GetParam()};
    const auto pick = [&rng](index_t n) {
        return std::uniform_int_distribution<index_t>(0, n - 1)(rng);
    };
    const auto uniform = [&rng](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    std::unique_ptr<TriangulatedSurface<2>> surface;
    std::unique_ptr<TriangulatedSurfaceBuilder<2>> builder;
    std::unique_ptr<Modifier> modifier;
    // The old modifier is destroyed before the new one is made on the same surface and builder.
    const auto take_over = [&] {
        modifier.reset();
        modifier = std::make_unique<Modifier>(*surface, *builder);
    };
    // The modifier goes first, while the surface and builder it was made with still exist. The new
    // grid's seed comes from rng, so restarts stay determined by the test's seed.
    const auto restart = [&] {
        modifier.reset();
        test::JitteredGridOptions options;
        options.seed = static_cast<unsigned>(rng());
        surface = test::make_jittered_grid(8, 8, options);
        builder = std::make_unique<TriangulatedSurfaceBuilder<2>>(*surface);
        take_over();
    };
    // The modifier's own view of which vertices are pinched, one flag per vertex.
    const auto recorded = [&] {
        std::vector<bool> pinched(surface->nb_vertices());
        for (index_t v = 0; v < surface->nb_vertices(); ++v)
            pinched[v] = modifier->is_vertex_pinched(v);
        return pinched;
    };
    const auto problems = [&] {
        std::string found = test::consistency_problems(*surface, *modifier);
        found += fan_record_problems(*surface, *modifier);
        const auto expected = brute_force_pinched(*surface, *modifier);
        const auto pinched = recorded();
        for (index_t v = 0; v < surface->nb_vertices(); ++v) {
            if (expected[v] != pinched[v])
                found += "\nvertex " + std::to_string(v) +
                         (expected[v] ? " is pinched, not recorded"
                                      : " is recorded pinched, is not");
        }
        // Counts each directed edge of the active triangles. A second triangle on the same
        // direction is reported.
        std::map<std::array<index_t, 2>, index_t> sides;
        for (index_t t = 0; t < surface->nb_polygons(); ++t) {
            if (!modifier->is_triangle_active(t))
                continue;
            const auto& v = surface->polygon_vertices(t);
            // Every active triangle must have a strictly positive orientation.
            if (orient2d(surface->point(v[0]), surface->point(v[1]),
                         surface->point(v[2])) != SIDE::positive)
                found += "\ntriangle " + std::to_string(t) + " not counter-clockwise";
            for (local_index_t i = 0; i < 3; ++i) {
                const std::array<index_t, 2> pair{{v[i], v[(i + 1) % 3]}};
                if (++sides[pair] == 2)
                    found += "\nedge " + std::to_string(pair[0]) + " -> " +
                             std::to_string(pair[1]) + " has two triangles";
            }
        }
        // An edge must be active exactly when one of its two directions belongs to an active
        // triangle.
        for (index_t e = 0; e < surface->edges().nb_edges(); ++e) {
            const auto& ends = surface->edges().edge_vertices(e);
            const bool used = sides.count({{ends[0], ends[1]}}) != 0 ||
                              sides.count({{ends[1], ends[0]}}) != 0;
            if (used != modifier->is_edge_active(e))
                found += "\nedge " + std::to_string(e) + " activity wrong";
        }
        // The kernel's answers that take shortcuts through the incident triangle and
        // the record of pinched vertices: joined exactly when a directed edge joins
        // them, on the border exactly when an edge at the vertex has one triangle.
        const index_t nb_vertices = surface->nb_vertices();
        std::vector<bool> on_border(nb_vertices, false);
        // A directed edge whose reverse is unused has a single triangle, so both of its ends are
        // on the border.
        for (const auto& [pair, count] : sides) {
            if (sides.count({{pair[1], pair[0]}}) == 0)
                on_border[pair[0]] = on_border[pair[1]] = true;
        }
        for (index_t a = 0; a < nb_vertices; ++a) {
            if (surface->is_vertex_on_border(a) != on_border[a])
                found += "\nvertex " + std::to_string(a) + " border wrong";
            // Only a few pairs per vertex are sampled, at fixed offsets taken modulo the vertex
            // count. Both argument orders are asked.
            for (const index_t offset : {1u, 2u, 7u, 8u, 9u, 16u}) {
                const index_t b = (a + offset) % nb_vertices;
                const bool joined =
                    sides.count({{a, b}}) != 0 || sides.count({{b, a}}) != 0;
                if (surface->are_vertices_joined(a, b) != joined ||
                    surface->are_vertices_joined(b, a) != joined)
                    found += "\nvertices " + std::to_string(a) + " and " +
                             std::to_string(b) + " joined wrong";
            }
        }
        return found;
    };
    restart();
    index_t nb_deactivated = 0;
    index_t nb_done = 0;
    index_t nb_pinched_seen = 0;
    for (index_t step = 0; step < 1500; ++step) {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        std::vector<index_t> active;
        for (index_t t = 0; t < surface->nb_polygons(); ++t) {
            if (modifier->is_triangle_active(t))
                active.push_back(t);
        }
        // That step only builds a new grid, so operations always run on at least 40 active
        // triangles.
        if (active.size() < 40) {
            restart();
            continue;
        }
        const index_t t = active[pick(static_cast<index_t>(active.size()))];
        const PolygonEdge edge{t, static_cast<local_index_t>(pick(3))};
        // v is the first end of the chosen edge, corner edge_id of the triangle.
        const index_t v = surface->polygon_vertices(t)[edge.edge_id];
        // kind in 0..99: below 20 deactivate, below 42 collapse_edge, below 54 split_edge, below
        // 60 split_triangle, below 68 swap_edge, below 76 split_collapse_edge with its default
        // point, below 82 split_collapse_edge at the midpoint, below 88 remove_double_adjacency,
        // below 93 replace_vertex, otherwise move v by up to 0.3.
        const index_t kind = pick(100);
        index_t fresh_vertex = NO_ID;
        // The fresh vertex is made before the snapshot, so only the replacement itself is
        // compared.
        if (kind >= 88 && kind < 93) {
            const auto& p = surface->point(v);
            fresh_vertex = builder->create_point(Point<2>{
                {p.value(0) + uniform(-0.05, 0.05), p.value(1) + uniform(-0.05, 0.05)}});
        }
        const auto before = test::snapshot(*surface, *modifier);
        const auto pinched_before = recorded();
        try {
            if (kind < 20) {
                modifier->inactive_triangle(t);
                ++nb_deactivated;
            } else if (kind < 42) {
                modifier->collapse_edge(edge, surface->edge_barycenter(edge));
            } else if (kind < 54) {
                modifier->split_edge(edge, surface->edge_barycenter(edge));
            } else if (kind < 60) {
                modifier->split_triangle(t, surface->polygon_barycenter(t));
            } else if (kind < 68) {
                modifier->swap_edge(edge);
            } else if (kind < 76) {
                modifier->split_collapse_edge(edge);
            } else if (kind < 82) {
                modifier->split_collapse_edge(edge, surface->edge_barycenter(edge));
            } else if (kind < 88) {
                modifier->remove_double_adjacency(v);
            } else if (kind < 93) {
                modifier->replace_vertex(v, fresh_vertex);
            } else {
                const auto& p = surface->point(v);
                modifier->move_point(v, Point<2>{{p.value(0) + uniform(-0.3, 0.3),
                                                  p.value(1) + uniform(-0.3, 0.3)}});
            }
            ++nb_done;
        } catch (const OrvaneCommonModifierCommonException& e) {
            // A refusal must leave both the mesh and the pinched flags as they were.
            ASSERT_TRUE(test::snapshot(*surface, *modifier) == before)
                << "refused operation changed the mesh: " << e.what();
            ASSERT_TRUE(recorded() == pinched_before)
                << "refused operation changed the pinched vertices: " << e.what();
        }
        // Checked after either outcome.
        ASSERT_EQ(problems(), "");
        const auto pinched = recorded();
        // Pinched vertices are summed over all steps. The test requires that at least one was
        // seen.
        nb_pinched_seen +=
            static_cast<index_t>(std::count(pinched.begin(), pinched.end(), true));
        // Runs at steps 74, 224, 374 and so on, half-way between cleans.
        if (step % 150 == 74) {
            // Without a clean: recomputing the adjacencies leaves the inactive triangles
            // detached and the others as they were, a clone carries the record, and a
            // new modifier finds the inactive triangles in the mesh.
            const index_t nb_inactive = modifier->nb_inactive_triangles();
            const auto adjacencies = [&] {
                std::vector<std::array<index_t, 3>> table;
                for (index_t t = 0; t < surface->nb_polygons(); ++t)
                    table.push_back(surface->polygon_adjacents(t));
                return table;
            };
            // Recomputing the adjacencies must reproduce the adjacencies the modifier maintained.
            const auto maintained = adjacencies();
            builder->compute_polygon_adjacencies();
            ASSERT_TRUE(adjacencies() == maintained);
            ASSERT_TRUE(check_surface_consistency(*surface->clone()).empty());
            // The new modifier must count the same inactive triangles as the old one.
            take_over();
            ASSERT_EQ(modifier->nb_inactive_triangles(), nb_inactive);
            ASSERT_EQ(problems(), "");
        }
        // Runs at steps 149, 299 and so on. After clean every edge must be active. The adjacencies
        // are then recomputed, and a fresh modifier must find the same pinched vertices.
        if (step % 150 == 149) {
            modifier->clean();
            ASSERT_EQ(problems(), "");
            for (index_t e = 0; e < surface->edges().nb_edges(); ++e)
                ASSERT_TRUE(modifier->is_edge_active(e)) << "clean() left edge " << e;
            builder->compute_polygon_adjacencies();
            take_over();
            ASSERT_EQ(problems(), "");
        }
    }
    // Thresholds that show deactivations, completed operations and pinched vertices all occurred.
    EXPECT_GT(nb_deactivated, 100u);
    EXPECT_GT(nb_done, 500u);
    EXPECT_GT(nb_pinched_seen, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PinchedFans, ::testing::ValuesIn(test::seed_range(1, 7)));

}  // namespace
}  // namespace orvane
