// Optimisation and decimation of backgrounds.
//
// Optimisation: a 300 x 300 grid, interior vertices jittered by up to 0.2 of a cell and
// diagonals chosen at random, no macro information, fixed border; all triangles from
// 0 on are optimised (plain, then shift on a fresh copy). Compared with CGAL's
// constrained Delaunay triangulation of the same vertices and border, which maximises
// the smallest angle over all triangulations of those points.
//
// Decimation: the same grid with a digitised circle of about 400 macro vertices joined
// by macro edges (one background edge each) and a macro edge along the main diagonal;
// the ratio is the vertices left over the vertices that cannot go (macro vertices and
// the fixed border). Then the time at 100, 200, 400 and 800 cells a side, the circle
// scaled with the grid.
//
// Fan: a convex polygon of n vertices triangulated from one of them (n - 2 triangles
// around a hub on the border, as CAD exports make them), fixed border; 500 random
// points inserted with insert_point_set, then decimation, then optimisation, each timed,
// for n = 4,000 and 16,000. The scaling ratios show how far each stage is from linear
// in the hub's valence (4 would be linear, 16 quadratic).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <bench_util.hpp>

#include <orvane/kernel/basic/logger.hpp>
#include <orvane/kernel/basic/uuid.hpp>
#include <orvane/kernel/mesh/point_set.hpp>
#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>
#include <orvane/macro/common/macro_entities.hpp>
#include <orvane/surface/background/background_surface.hpp>
#include <orvane/surface/background/background_surface_builder.hpp>
#include <orvane/surface/inserter/background_surface_inserter.hpp>
#include <orvane/surface/modifier/background_surface_constraint_modifier.hpp>
#include <orvane/surface/modifier/background_surface_modifier.hpp>
#include <orvane/surface/orchestrator/background_surface_decimator.hpp>
#include <orvane/surface/orchestrator/background_surface_optimizer.hpp>

#include "support/input_entities.hpp"
#include "support/jittered_grid.hpp"

#ifdef ORVANE_HAVE_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace orvane {
namespace {

using internal::BackgroundSurface;
using internal::BackgroundSurfaceBuilder;
using internal::BackgroundSurfaceConstraintModifier;
using internal::BackgroundSurfaceModifier;

// Owns a surface and builds over it the background, its builder, the surface builder, the
// background modifier and a constraint modifier with a fixed border. Members are constructed in
// declaration order, not in the order of the initialiser list, so this order is what lets each one
// be built from the ones above it: `surface` must come first because every other member is made
// from `*surface`, and `constrained` must come last because it takes both `background` and
// `modifier`.
struct Background {
    explicit Background(std::unique_ptr<TriangulatedSurface<2>> surface_in)
        : surface(std::move(surface_in)),
          background(*surface),
          builder(background),
          surface_builder(*surface),
          modifier(background, builder, surface_builder),
          constrained(ModifiableObject<BackgroundSurface>{background, modifier}, builder,
                      ConstraintModifier::CommonConstraints{
                          ConstraintModifier::BORDER_CONSTRAINT::fixed}) {}

    // Declared first on purpose: the background and the surface builder are constructed from
    // `*surface`, so moving this field lower would hand them an unconstructed pointer.
    std::unique_ptr<TriangulatedSurface<2>> surface;
    BackgroundSurface background;
    BackgroundSurfaceBuilder builder;
    TriangulatedSurfaceBuilder<2> surface_builder;
    BackgroundSurfaceModifier modifier;
    // The fixed-border constraint modifier that the optimiser and decimator calls in this file are
    // given; it wraps `background` together with `modifier`, so edits made through it go through
    // the background modifier.
    BackgroundSurfaceConstraintModifier constrained;
};

// The angle defaults of 180 and the quality default of 0 are what `stats_of` returns for an empty
// triangle list, because it returns before any of them is written.
struct AngleStats {
    double smallest{180};
    double percentile1{180};
    double mean_quality{0};
};

// Takes the triangles by value so callers can move their list in. It records each triangle's
// smallest angle in degrees and sums `triangle_quality`, then sorts the angles to read off the
// minimum and the 1st percentile; the mean quality is the sum divided by the triangle count.
AngleStats stats_of(std::vector<std::array<Point<2>, 3>> triangles) {
    AngleStats stats;
    std::vector<double> angles;
    angles.reserve(triangles.size());
    double quality = 0;
    for (const auto& t : triangles) {
        angles.push_back(test::smallest_angle_degrees(t[0], t[1], t[2]));
        quality += triangle_quality(Triangle<2>{t[0], t[1], t[2]});
    }
    if (angles.empty())
        return stats;
    std::sort(angles.begin(), angles.end());
    stats.smallest = angles.front();
    // Index size / 100 into the ascending angles: for 180,000 triangles that is index 1800; with
    // fewer than 100 triangles it is index 0, so the percentile equals the smallest angle.
    stats.percentile1 = angles[angles.size() / 100];
    stats.mean_quality = quality / static_cast<double>(angles.size());
    return stats;
}

// Walks every stored triangle index up to `nb_polygons()` and keeps only those the modifier
// reports active, so triangles that edits have deactivated but that still sit in the surface do
// not count.
AngleStats stats_of(const Background& b) {
    std::vector<std::array<Point<2>, 3>> triangles;
    for (index_t t = 0; t < b.surface->nb_polygons(); ++t) {
        if (!b.modifier.is_triangle_active(t))
            continue;
        const auto tri = b.surface->triangle(t);
        triangles.push_back({tri.vertex(0), tri.vertex(1), tri.vertex(2)});
    }
    return stats_of(std::move(triangles));
}

// Counts only vertices that are not isolated, so vertices that no triangle uses are left out of
// the decimation result.
index_t nb_used_vertices(const TriangulatedSurface<2>& surface) {
    index_t count = 0;
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        if (!surface.is_vertex_isolated(v))
            ++count;
    }
    return count;
}

// A fixed seed makes each call produce the same grid, so the plain run, the shift run and the CGAL
// comparison all start from identical vertices and diagonals.
test::JitteredGridOptions optimize_grid_options() {
    test::JitteredGridOptions options;
    options.seed = 42;
    options.amplitude = 0.2;
    options.flip_probability = 0.5;
    return options;
}

#ifdef ORVANE_HAVE_CGAL
// Builds a constrained Delaunay triangulation of every surface vertex, with the square border
// inserted as constraints, and returns the same statistics for its finite faces. The indexing
// assumes the grid numbers its (n + 1) x (n + 1) vertices row by row.
AngleStats cgal_stats(const TriangulatedSurface<2>& surface, index_t n) {
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using CDT = CGAL::Constrained_Delaunay_triangulation_2<K>;
    CDT cdt;
    std::vector<K::Point_2> points;
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        const auto& p = surface.point(v);
        points.emplace_back(p.value(0), p.value(1));
    }
    cdt.insert(points.begin(), points.end());
    // The square border, vertex by vertex.
    std::vector<K::Point_2> border;
    // Vertex (i, j) of the row-major grid; for n = 300, (300, 1) is index 1 * 301 + 300 = 601.
    const auto at = [&](index_t i, index_t j) { return points[j * (n + 1) + i]; };
    // The four loops go along the bottom, up the right side, back along the top and down the left
    // side, each stopping one vertex short. This lists each corner exactly once: 4n vertices,
    // which is 1200 for n = 300.
    for (index_t i = 0; i < n; ++i)
        border.push_back(at(i, 0));
    for (index_t j = 0; j < n; ++j)
        border.push_back(at(n, j));
    for (index_t i = n; i > 0; --i)
        border.push_back(at(i, n));
    for (index_t j = n; j > 0; --j)
        border.push_back(at(0, j));
    // The modulo joins the last border vertex back to the first, closing the loop with 4n
    // constraints.
    for (std::size_t k = 0; k < border.size(); ++k)
        cdt.insert_constraint(border[k], border[(k + 1) % border.size()]);
    std::vector<std::array<Point<2>, 3>> triangles;
    // Only finite faces are taken, so CGAL's faces incident to its infinite vertex are left out of
    // the statistics.
    for (auto face = cdt.finite_faces_begin(); face != cdt.finite_faces_end(); ++face) {
        std::array<Point<2>, 3> t;
        for (int k = 0; k < 3; ++k) {
            const auto& p = face->vertex(k)->point();
            t[k] = Point<2>{{p.x(), p.y()}};
        }
        triangles.push_back(t);
    }
    return stats_of(std::move(triangles));
}
#endif

// Runs the plain and the shift optimisation on two separately built copies of the same grid. Each
// copy lives in its own block and is destroyed before the next is built. The input statistics are
// taken from the first copy before it is optimised.
void bench_optimize() {
    constexpr index_t n = 300;
    const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
    AngleStats input;
    AngleStats plain;
    AngleStats shifted;
    double plain_time = 0;
    {
        Background b{test::make_jittered_grid(n, n, optimize_grid_options())};
        input = stats_of(b);
        const bench::Stopwatch watch;
        // Only the optimisation call sits inside the timed span; the statistics and the entity
        // check come after `seconds()` is read.
        internal::optimize_background_surface_elements(b.constrained, simulator, 0);
        plain_time = watch.seconds();
        plain = stats_of(b);
        auto table = test::record_input_entities(b.background, b.modifier);
        const auto problems = test::check_input_entities(b.background, b.modifier, table);
        // Problems are only printed to stderr; the figures are still reported.
        for (const auto& problem : problems)
            std::fprintf(stderr, "optimisation: %s\n", problem.c_str());
    }
    double shift_time = 0;
    {
        Background b{test::make_jittered_grid(n, n, optimize_grid_options())};
        const bench::Stopwatch watch;
        internal::shift_optimize_background_surface_elements(b.constrained, simulator, 0);
        shift_time = watch.seconds();
        shifted = stats_of(b);
    }
    std::printf(
        "# input: smallest %.3f deg, 1st percentile %.3f deg, mean quality %.4f\n",
        input.smallest, input.percentile1, input.mean_quality);
#ifdef ORVANE_HAVE_CGAL
    // A third grid from the same options, so CGAL triangulates exactly the vertices the optimiser
    // started from.
    const auto grid = test::make_jittered_grid(n, n, optimize_grid_options());
    const AngleStats cgal = cgal_stats(*grid, n);
    bench::report("optimize_min_angle_deg", plain.smallest, "deg", "cgal_cdt",
                  cgal.smallest);
    bench::report("optimize_p1_angle_deg", plain.percentile1, "deg", "cgal_cdt",
                  cgal.percentile1);
    bench::report("optimize_mean_quality", plain.mean_quality, "", "cgal_cdt",
                  cgal.mean_quality);
    bench::report("shift_optimize_min_angle_deg", shifted.smallest, "deg", "cgal_cdt",
                  cgal.smallest);
    bench::report("shift_optimize_p1_angle_deg", shifted.percentile1, "deg", "cgal_cdt",
                  cgal.percentile1);
    bench::report("shift_optimize_mean_quality", shifted.mean_quality, "", "cgal_cdt",
                  cgal.mean_quality);
#else
    bench::report("optimize_min_angle_deg", plain.smallest, "deg");
    bench::report("optimize_p1_angle_deg", plain.percentile1, "deg");
    bench::report("optimize_mean_quality", plain.mean_quality, "");
    bench::report("shift_optimize_min_angle_deg", shifted.smallest, "deg");
    bench::report("shift_optimize_p1_angle_deg", shifted.percentile1, "deg");
    bench::report("shift_optimize_mean_quality", shifted.mean_quality, "");
#endif
    bench::report("optimize_time_s", plain_time, "s");
    bench::report("shift_optimize_time_s", shift_time, "s");
}

// A closed 8-connected chain of grid vertices around a circle of the given radius; no
// step uses the anti-diagonal of a cell on the main diagonal (such a step goes round the
// cell's corner on the diagonal instead, so the two macro edges meet at a vertex).
std::vector<std::pair<index_t, index_t>> digital_circle(index_t n, double radius) {
    // The chain is centred at n / 2 in grid coordinates. With radius 51.21 (0.1707 * 300) it takes
    // 64 * 51 + 64 = 3328 angle samples, far more than there are grid points on the circle, so
    // consecutive rounded points are at most one cell apart.
    const double centre = n / 2.;
    std::vector<std::pair<index_t, index_t>> chain;
    const int steps = 64 * static_cast<int>(radius) + 64;
    for (int k = 0; k < steps; ++k) {
        const double angle = 2 * 3.14159265358979323846 * k / steps;
        const auto i =
            static_cast<index_t>(std::lround(centre + radius * std::cos(angle)));
        const auto j =
            static_cast<index_t>(std::lround(centre + radius * std::sin(angle)));
        // Rounding maps many samples to the same grid point, so only changes of point are
        // appended.
        if (chain.empty() || chain.back() != std::make_pair(i, j))
            chain.emplace_back(i, j);
    }
    // The last samples round back to the starting point; they are dropped so the chain closes
    // through the wrap-around without repeating its first vertex.
    while (chain.size() > 1 && chain.back() == chain.front())
        chain.pop_back();
    std::vector<std::pair<index_t, index_t>> fixed;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const auto [i0, j0] = chain[k];
        const auto [i1, j1] = chain[(k + 1) % chain.size()];
        fixed.emplace_back(i0, j0);
        // Written with + 1 on the smaller side, so the unsigned `index_t` never wraps. It matches
        // a step of +1 in i with -1 in j, or the reverse.
        const bool anti =
            (i1 == i0 + 1 && j1 + 1 == j0) || (i1 + 1 == i0 && j1 == j0 + 1);
        // Only an anti-diagonal step through a cell whose lower-left corner lies on the main
        // diagonal gets that corner inserted. For example, the step (5, 6) to (6, 5) becomes (5,
        // 6), (5, 5), (6, 5): two axis steps meeting the diagonal at a vertex.
        if (anti) {
            const index_t ci = std::min(i0, i1);
            const index_t cj = std::min(j0, j1);
            if (ci == cj)
                fixed.emplace_back(ci, cj);
        }
    }
    return fixed;
}

// `fixed_vertices` is counted before decimation; `nb_problems` is the full count of reported
// problems, not just the number printed.
struct DecimationResult {
    double seconds{0};
    index_t vertices_after{0};
    index_t fixed_vertices{0};
    AngleStats stats;
    std::size_t nb_circle_vertices{0};
    std::size_t nb_problems{0};
};

// Builds an n x n jittered grid where vertices on the circle and on the main diagonal stay in
// place and where each cell diagonal the chain needs is present. It binds the circle and the main
// diagonal as macro entities, then times one decimation of all non-macro vertices.
DecimationResult decimate(index_t n, double radius, bool check) {
    const auto circle = digital_circle(n, radius);
    std::set<std::pair<index_t, index_t>> on_circle(circle.begin(), circle.end());
    test::JitteredGridOptions options;
    options.seed = 7;
    options.amplitude = 0.2;
    options.keep_in_place = [&](index_t i, index_t j) {
        return i == j || on_circle.count({i, j}) != 0;
    };
    options.keep_diagonal = [](index_t i, index_t j) { return i == j; };
    // Diagonal steps of the circle: lower-left to upper-right needs the kept diagonal,
    // the other one the flipped diagonal.
    std::set<std::pair<index_t, index_t>> keep_cells;
    std::set<std::pair<index_t, index_t>> flip_cells;
    for (std::size_t k = 0; k < circle.size(); ++k) {
        const auto [i0, j0] = circle[k];
        const auto [i1, j1] = circle[(k + 1) % circle.size()];
        if (i0 != i1 && j0 != j1) {
            const std::pair<index_t, index_t> cell{std::min(i0, i1), std::min(j0, j1)};
            // A step whose i and j change in the same direction runs along the cell's lower-left
            // to upper-right diagonal: (3, 4) to (4, 5) and (4, 5) to (3, 4) both land in
            // `keep_cells`, while (3, 5) to (4, 4) lands in `flip_cells`.
            const bool main = (i1 > i0) == (j1 > j0);
            (main ? keep_cells : flip_cells).insert(cell);
        }
    }
    options.keep_diagonal = [&](index_t i, index_t j) {
        return i == j || keep_cells.count({i, j}) != 0;
    };
    options.force_flip = [&](index_t i, index_t j) {
        return flip_cells.count({i, j}) != 0;
    };
    Background b{test::make_jittered_grid(n, n, options)};
    // The same row-major numbering as the grid generator.
    const auto vertex = [n](index_t i, index_t j) { return j * (n + 1) + i; };
    const uuid points;
    const uuid curves;
    const auto& edges = b.surface->edges();
    // Circle point k becomes macro vertex k of `points`, and the step from k to k + 1 (wrapping to
    // 0) becomes macro edge k of `curves`, made of one background edge. The `.value()` relies on
    // the cell diagonals chosen above making every diagonal step an existing edge.
    for (std::size_t k = 0; k < circle.size(); ++k) {
        const auto [i0, j0] = circle[k];
        const auto [i1, j1] = circle[(k + 1) % circle.size()];
        b.builder.add_macro_vertex_info(MeshVertex{points, static_cast<index_t>(k)},
                                        vertex(i0, j0));
        const index_t edge =
            edges.edge_from_vertices({vertex(i0, j0), vertex(i1, j1)}).value();
        b.builder.add_macro_edge_info(MeshEdge{curves, static_cast<index_t>(k)},
                                      std::vector<index_t>{edge});
    }
    std::vector<index_t> diagonal;
    for (index_t k = 0; k < n; ++k)
        diagonal.push_back(
            edges.edge_from_vertices({vertex(k, k), vertex(k + 1, k + 1)}).value());
    // The diagonal takes the first id after the circle's edges 0 to size - 1. Its end vertices (0,
    // 0) and (n, n) take the vertex ids `diagonal_id` and `diagonal_id` + 1, again after the
    // circle's.
    const auto diagonal_id = static_cast<index_t>(circle.size());
    b.builder.add_macro_edge_info(MeshEdge{curves, diagonal_id}, diagonal);
    b.builder.add_macro_vertex_info(MeshVertex{points, diagonal_id}, vertex(0, 0));
    b.builder.add_macro_vertex_info(MeshVertex{points, diagonal_id + 1}, vertex(n, n));

    DecimationResult result;
    result.nb_circle_vertices = circle.size();
    // A vertex counts once whether it is on the border, carries macro vertex information, or both;
    // (0, 0) and (n, n) are both.
    for (index_t v = 0; v < b.surface->nb_vertices(); ++v) {
        if (b.surface->is_vertex_on_border(v) || !b.background.macro_vertices(v).empty())
            ++result.fixed_vertices;
    }
    test::InputEntities table;
    // The scaling runs pass false and skip recording and checking entirely.
    if (check)
        table = test::record_input_entities(b.background, b.modifier);
    const bench::Stopwatch watch;
    internal::decimate_background_surface(
        b.constrained, internal::BackgroundSurfaceAllNonMacroVertex{b.background});
    result.seconds = watch.seconds();
    result.vertices_after = nb_used_vertices(*b.surface);
    result.stats = stats_of(b);
    if (check) {
        table.follow(b.modifier);
        const auto problems = test::check_input_entities(b.background, b.modifier, table);
        result.nb_problems = problems.size();
        // At most ten problems are printed.
        for (std::size_t k = 0; k < std::min<std::size_t>(problems.size(), 10); ++k)
            std::fprintf(stderr, "decimation: %s\n", problems[k].c_str());
    }
    return result;
}

// Decimates the 300 grid with the full entity check, then times the 100, 200, 400 and 800 grids
// without it. A vertex ratio of 1 would mean only the fixed vertices are left.
void bench_decimate() {
    constexpr index_t n = 300;
    // About 400 vertices on the digitised circle of this radius.
    const double radius_fraction = 0.1707;
    const auto main = decimate(n, radius_fraction * n, true);
    std::printf("# decimation: %zu circle vertices, %u fixed, %u left, %zu problems\n",
                main.nb_circle_vertices, main.fixed_vertices, main.vertices_after,
                main.nb_problems);
    bench::report("decimate_vertex_ratio",
                  static_cast<double>(main.vertices_after) / main.fixed_vertices, "");
    bench::report("decimate_min_angle_deg", main.stats.smallest, "deg");
    bench::report("decimate_time_s", main.seconds, "s");
    std::vector<double> times;
    for (const index_t size : {100u, 200u, 400u, 800u}) {
        const auto run = decimate(size, radius_fraction * size, false);
        times.push_back(run.seconds);
        bench::report(absl::StrCat("decimate_time_", size, "_s"), run.seconds, "s");
    }
    // 800 over 400 cells a side is four times the cells, so a value of 4 is linear.
    bench::report("decimate_scaling_4x", times[3] / times[2], "");
}

// Puts `nb_vertices` points on a circle of radius 100 and fans triangles (0, k, k + 1) from vertex
// 0 for k = 1 to n - 2. There is no triangle closing back to vertex 0, so the hub lies on the
// border. For n = 4 the triangles are (0, 1, 2) and (0, 2, 3).
std::unique_ptr<TriangulatedSurface<2>> make_polygon_fan(index_t nb_vertices) {
    auto surface = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> builder{*surface};
    std::vector<Point<2>> points;
    for (index_t k = 0; k < nb_vertices; ++k) {
        const double angle = 2 * M_PI * k / nb_vertices;
        points.push_back(Point<2>{{100 * std::cos(angle), 100 * std::sin(angle)}});
    }
    builder.create_points(points);
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t k = 1; k + 1 < nb_vertices; ++k)
        triangles.push_back({{0, k, k + 1}});
    builder.create_triangles(triangles);
    builder.compute_polygon_adjacencies();
    return surface;
}

struct FanTimes {
    double insert{0};
    double decimate{0};
    double optimize{0};
};

// Runs the insert, decimate and optimise stages one after the other on a single background, timing
// each stage on its own.
FanTimes fan_pipeline(index_t nb_vertices) {
    FanTimes times;
    Background b{make_polygon_fan(nb_vertices)};
    auto points = PointSet<2>::create();
    {
        PointSetBuilder<2> builder{*points};
        // A fixed seed gives both fan sizes the same 500 points. Their coordinates lie within
        // [-60, 60], so each point is at most about 84.9 from the centre, inside the polygon,
        // whose inradius is 100 cos(pi / n).
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> coordinate(-60, 60);
        for (int k = 0; k < 500; ++k)
            builder.create_point(Point<2>{{coordinate(rng), coordinate(rng)}});
    }
    {
        // The inserter is scoped to this block, so it is gone before the constraint modifier below
        // is built.
        internal::BackgroundSurfaceInserter inserter{
            ModifiableObject<BackgroundSurface>{b.background, b.modifier}, b.builder};
        const bench::Stopwatch watch;
        inserter.insert_point_set(*points);
        times.insert = watch.seconds();
    }
    // Made after the insertion, which changed the mesh under the one made with it.
    BackgroundSurfaceConstraintModifier constrained{
        ModifiableObject<BackgroundSurface>{b.background, b.modifier}, b.builder,
        ConstraintModifier::CommonConstraints{
            ConstraintModifier::BORDER_CONSTRAINT::fixed}};
    {
        const bench::Stopwatch watch;
        // Decimation and then optimisation both go through the one constraint modifier made after
        // the insertion.
        internal::decimate_background_surface(
            constrained, internal::BackgroundSurfaceAllNonMacroVertex{b.background});
        times.decimate = watch.seconds();
    }
    {
        const TriangulatedSurfaceOptimizerImprovementSimulator<2> simulator;
        const bench::Stopwatch watch;
        internal::optimize_background_surface_elements(constrained, simulator, 0);
        times.optimize = watch.seconds();
    }
    return times;
}

// Logging is lowered to warnings for both pipelines and the previous level restored afterwards.
// The scaling figures divide the 16,000-vertex times by the 4,000-vertex times.
void bench_fan() {
    const auto level = Logger::level();
    Logger::set_level(Logger::LEVEL::warn);
    const auto small = fan_pipeline(4000);
    const auto large = fan_pipeline(16000);
    Logger::set_level(level);
    bench::report("fan_insert_points_s", large.insert, "s");
    bench::report("fan_decimate_s", large.decimate, "s");
    bench::report("fan_optimize_s", large.optimize, "s");
    bench::report("fan_insert_points_scaling_4x", large.insert / small.insert, "");
    bench::report("fan_decimate_scaling_4x", large.decimate / small.decimate, "");
    bench::report("fan_optimize_scaling_4x", large.optimize / small.optimize, "");
}

}  // namespace
}  // namespace orvane

// Arguments: "optimize", "decimate" or "fan" runs only that part; none runs all.
int main(int argc, char** argv) {
    // Only the first argument is looked at; a name other than the three parts runs nothing and
    // still returns 0.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "optimize")
        orvane::bench_optimize();
    if (only.empty() || only == "decimate")
        orvane::bench_decimate();
    if (only.empty() || only == "fan")
        orvane::bench_fan();
    return 0;
}
