#pragma once

// A grid background with the macro-information store bound, for the modifier
// benchmarks: nine macro edges along the rows y = 100, 200, ... (each row is one macro
// edge of nx background edges) and a macro vertex at both ends of each row.

#include <orvane/kernel/mesh/triangulated_surface_builder.hpp>
#include <orvane/surface/background/background_surface.hpp>
#include <orvane/surface/background/background_surface_builder.hpp>

#include "support/grid_surface.hpp"

namespace orvane::bench {

struct TaggedGrid {
    explicit TaggedGrid(index_t size)
        : grid(size, size),
          background(grid.surface()),
          builder(background),
          surface_builder(grid.surface()) {
        for (index_t j = 100; j < size; j += 100) {
            builder.add_macro_edge_info(
                MeshEdge{curve, j / 100},
                test::chain_edges(grid.surface(), test::row(grid, j)));
            builder.add_macro_vertex_info(MeshVertex{curve, 2 * j}, grid.vertex(0, j));
            builder.add_macro_vertex_info(MeshVertex{curve, 2 * j + 1},
                                          grid.vertex(size, j));
        }
    }
    const TriangulatedSurface<2>& surface() const { return grid.surface(); }

    test::Grid grid;
    internal::BackgroundSurface background;
    internal::BackgroundSurfaceBuilder builder;
    TriangulatedSurfaceBuilder<2> surface_builder;
    uuid curve;
};

}  // namespace orvane::bench
