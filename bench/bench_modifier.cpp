// Triangulated surface modifier on a 1000 x 1000 grid (two million triangles).
//
// split_edge_per_s, split_triangle_per_s, collapse_edge_per_s: operations per second at
// random places (random active triangle, random local edge; splits at the edge's or
// triangle's centre, collapses onto the edge's midpoint). A refused collapse (link
// condition, inversion) counts as an attempt, not as an operation: the figure is
// successful collapses per second of total time, and the refusal share is printed.
// Each figure is measured on a fresh grid background with the macro-information store
// bound (see tagged_grid.hpp). The plain modifier carries the store's values with the
// mesh (pieces copy their triangle's macro elements, edges keep theirs); the
// background_ figures run the same operations through the background modifier, which
// also updates the store's lists (bench_background_modifier compares the two on a
// mixed workload).
//
// clean_after_100k_s: clean() after 100,000 mixed operations (splits and collapses)
// on a fresh grid, with the first edge lookup after it (which rebuilds the edge map).
//
// modifier_take_over_s: constructing a second modifier over the grid, whose edges
// are enabled already.
//
// hub_collapse_s, hub_replace_s, hub_carve_s: on a closed fan of 100,000 triangles
// around one vertex (a fan triangulation of a polygon, as CAD exports make them),
// collapsing the hub into a rim vertex, replace_vertex of the hub onto a fresh vertex,
// carving the whole fan (a background without input entities, through the background
// modifier), which deactivates its triangles one by one from the border, and splitting
// every spoke at its middle, each found with polygon_edge_from_vertices(hub, rim).
// The figures show that the cost is linear in the valence, not its square.
//
// Each figure is the best of three runs: the machine is shared, and in this virtual
// machine a fresh 2 MiB page costs several milliseconds the first time (the host backs
// it only then), so the worst runs measure the neighbours and the host.
//
// Usage: bench_modifier [NAME ...] runs only the named measurements (for profiling).
// For profiling only, the environment variables ORVANE_BENCH_GRID (grid size),
// ORVANE_BENCH_OPERATIONS and ORVANE_BENCH_ROUNDS override the defaults; the figures
// reported are those of the defaults.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <orvane/surface/background/carve_background_surface.hpp>
#include <orvane/surface/modifier/background_surface_modifier.hpp>
#include <orvane/toolkit/modifier/common/modifier_common_exception.hpp>
#include <orvane/toolkit/modifier/surface/triangulated_surface_modifier.hpp>

#include "bench_util.hpp"
#include "tagged_grid.hpp"

namespace {

using namespace orvane;

index_t from_environment(const char* name, index_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? static_cast<index_t>(std::atoi(text))
                                                  : fallback;
}

const index_t grid_size = from_environment("ORVANE_BENCH_GRID", 1000);

// The plain modifier, or (for the background_ figures) the background modifier, which
// also keeps the store's lists in step.
enum class Through { plain, background };

struct Setup {
    explicit Setup(Through through = Through::plain) : tagged(grid_size) {
        if (through == Through::plain) {
            modifier = std::make_unique<TriangulatedSurfaceModifier<2>>(
                tagged.surface(), tagged.surface_builder);
        } else {
            modifier = std::make_unique<internal::BackgroundSurfaceModifier>(
                tagged.background, tagged.builder, tagged.surface_builder);
        }
    }

    index_t random_active(std::mt19937& rng) const {
        const auto& s = tagged.surface();
        std::uniform_int_distribution<index_t> pick(0, s.nb_polygons() - 1);
        for (;;) {
            const index_t t = pick(rng);
            if (modifier->is_triangle_active(t))
                return t;
        }
    }

    bench::TaggedGrid tagged;
    std::unique_ptr<TriangulatedSurfaceModifier<2>> modifier;
};

const index_t nb_operations = from_environment("ORVANE_BENCH_OPERATIONS", 300000);

double bench_split_edge(Through through) {
    Setup setup{through};
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> local(0, 2);
    bench::Stopwatch watch;
    for (index_t i = 0; i < nb_operations; ++i) {
        const PolygonEdge edge{setup.random_active(rng),
                               static_cast<local_index_t>(local(rng))};
        const auto info = setup.modifier->split_edge(
            edge, setup.tagged.surface().edge_barycenter(edge));
        bench::do_not_optimize(info.new_vertex);
    }
    return nb_operations / watch.seconds();
}

double bench_split_triangle(Through through) {
    Setup setup{through};
    std::mt19937 rng(2);
    bench::Stopwatch watch;
    for (index_t i = 0; i < nb_operations; ++i) {
        const index_t t = setup.random_active(rng);
        const auto info = setup.modifier->split_triangle(
            t, setup.tagged.surface().polygon_barycenter(t));
        bench::do_not_optimize(info.new_vertex);
    }
    return nb_operations / watch.seconds();
}

double bench_collapse_edge(Through through) {
    Setup setup{through};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> local(0, 2);
    index_t done = 0;
    index_t refused = 0;
    bench::Stopwatch watch;
    for (index_t i = 0; i < nb_operations; ++i) {
        const PolygonEdge edge{setup.random_active(rng),
                               static_cast<local_index_t>(local(rng))};
        try {
            const auto info = setup.modifier->collapse_edge(
                edge, setup.tagged.surface().edge_barycenter(edge));
            bench::do_not_optimize(info.vertex.first);
            ++done;
        } catch (const OrvaneCommonModifierCommonException&) {
            ++refused;
        }
    }
    const double seconds = watch.seconds();
    std::printf("collapse_edge: %u done, %u refused (%.1f %%)\n", done, refused,
                100. * refused / nb_operations);
    return done / seconds;
}

double bench_clean() {
    Setup setup;
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> local(0, 2);
    std::uniform_int_distribution<int> kind(0, 2);
    auto& surface = setup.tagged.surface();
    for (index_t i = 0; i < 100000; ++i) {
        const index_t t = setup.random_active(rng);
        const PolygonEdge edge{t, static_cast<local_index_t>(local(rng))};
        try {
            switch (kind(rng)) {
                case 0:
                    setup.modifier->split_edge(edge, surface.edge_barycenter(edge));
                    break;
                case 1:
                    setup.modifier->split_triangle(t, surface.polygon_barycenter(t));
                    break;
                default:
                    setup.modifier->collapse_edge(edge, surface.edge_barycenter(edge));
                    break;
            }
        } catch (const OrvaneCommonModifierCommonException&) {
        }
    }
    bench::Stopwatch watch;
    const auto mappings = setup.modifier->clean();
    // The edge map is rebuilt on the first lookup after a clean: count it.
    bench::do_not_optimize(surface.edges().edge_from_vertices({{0, 1}}));
    const double seconds = watch.seconds();
    bench::do_not_optimize(mappings.triangles.size());
    std::printf("clean: %zu -> %u triangles\n", mappings.triangles.size(),
                surface.nb_polygons());
    return seconds;
}

// A second modifier over a surface whose edges are already enabled: what taking over
// a large surface costs besides the edge map (it looks for vertices where separate
// fans meet).
double bench_take_over() {
    Setup setup;
    bench::Stopwatch watch;
    TriangulatedSurfaceModifier<2> second(setup.tagged.surface(),
                                          setup.tagged.surface_builder);
    const double seconds = watch.seconds();
    bench::do_not_optimize(second.nb_inactive_triangles());
    return seconds;
}

// A closed fan of n triangles around vertex 0, the rim on the unit circle.
std::unique_ptr<TriangulatedSurface<2>> fan(index_t n) {
    auto surface = TriangulatedSurface<2>::create();
    TriangulatedSurfaceBuilder<2> builder{*surface};
    std::vector<Point<2>> points{Point<2>{{0., 0.}}};
    for (index_t i = 0; i < n; ++i) {
        const double angle = 2 * M_PI * i / n;
        points.push_back(Point<2>{{std::cos(angle), std::sin(angle)}});
    }
    builder.create_points(points);
    std::vector<std::array<index_t, 3>> triangles;
    for (index_t i = 0; i < n; ++i)
        triangles.push_back({0, 1 + i, 1 + (i + 1) % n});
    builder.create_triangles(triangles);
    builder.compute_polygon_adjacencies();
    return surface;
}

constexpr index_t hub_valence = 100000;

// The fan of hub_valence triangles with its builder and a modifier.
struct Hub {
    std::unique_ptr<TriangulatedSurface<2>> surface = fan(hub_valence);
    TriangulatedSurfaceBuilder<2> builder{*surface};
    TriangulatedSurfaceModifier<2> modifier{*surface, builder};
};

double bench_hub_collapse() {
    Hub hub;
    const auto edge = hub.surface->polygon_edge_from_vertices(1, 0).value();
    const Point<2> rim = hub.surface->point(1);
    bench::Stopwatch watch;
    const auto info = hub.modifier.collapse_edge(edge, rim);
    const double seconds = watch.seconds();
    bench::do_not_optimize(info.new_triangles.size());
    return seconds;
}

double bench_hub_replace() {
    Hub hub;
    const index_t fresh = hub.builder.create_point(Point<2>{{0.01, 0.01}});
    bench::Stopwatch watch;
    const auto mapping = hub.modifier.replace_vertex(0, fresh);
    const double seconds = watch.seconds();
    bench::do_not_optimize(mapping.size());
    return seconds;
}

double bench_hub_carve() {
    auto surface = fan(hub_valence);
    TriangulatedSurfaceBuilder<2> surface_builder{*surface};
    internal::BackgroundSurface background{*surface};
    internal::BackgroundSurfaceBuilder builder{background};
    internal::BackgroundSurfaceModifier modifier{background, builder, surface_builder};
    bench::Stopwatch watch;
    const auto mappings = internal::carve_background_surface({background, modifier});
    const double seconds = watch.seconds();
    bench::do_not_optimize(mappings.triangles.size());
    return seconds;
}

double bench_hub_split_spokes() {
    Hub hub;
    const auto& surface = *hub.surface;
    bench::Stopwatch watch;
    for (index_t rim = 1; rim <= hub_valence; ++rim) {
        const auto spoke = surface.polygon_edge_from_vertices(0, rim).value();
        const auto info = hub.modifier.split_edge(spoke, surface.edge_barycenter(spoke));
        bench::do_not_optimize(info.new_vertex);
    }
    return watch.seconds();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> wanted(argv + 1, argv + argc);
    const auto run = [&wanted](const std::string& name, const std::string& unit,
                               const std::function<double()>& measure) {
        if (!wanted.empty() &&
            std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            return;
        // Rates: the highest; durations: the shortest.
        const bool rate = unit == "1/s";
        double best = measure();
        const index_t rounds = from_environment("ORVANE_BENCH_ROUNDS", 3);
        for (index_t round = 1; round < rounds; ++round) {
            const double value = measure();
            best = rate ? std::max(best, value) : std::min(best, value);
        }
        orvane::bench::report(name, best, unit);
    };
    for (const auto through : {Through::plain, Through::background}) {
        const std::string prefix = through == Through::plain ? "" : "background_";
        run(prefix + "split_edge_per_s", "1/s",
            [through] { return bench_split_edge(through); });
        run(prefix + "split_triangle_per_s", "1/s",
            [through] { return bench_split_triangle(through); });
        run(prefix + "collapse_edge_per_s", "1/s",
            [through] { return bench_collapse_edge(through); });
    }
    run("clean_after_100k_s", "s", bench_clean);
    run("modifier_take_over_s", "s", bench_take_over);
    run("hub_collapse_s", "s", bench_hub_collapse);
    run("hub_replace_s", "s", bench_hub_replace);
    run("hub_carve_s", "s", bench_hub_carve);
    run("hub_split_spokes_s", "s", bench_hub_split_spokes);
    return 0;
}
