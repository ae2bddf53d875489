/*
 * Test helpers for the 2D triangulated surface modifier. ModifierSwitches sets the modifier's
 * internal switches for one scope. snapshot copies every observable value of a surface and its
 * modifier into a ModifierSnapshot, so that two snapshots, taken before and after an operation,
 * can be compared with ==. consistency_problems runs the kernel check while treating inactive
 * triangles as the modifier sees them. The edge_of overloads find an edge's global index.
 */
#pragma once

// Helpers of the surface modifier tests: a full snapshot of a surface and its modifier
// (to prove that a refused operation changed nothing), and the consistency check with
// the modifier's activity flags.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <absl/strings/str_join.h>
#include <gtest/gtest.h>

#include <orvane/kernel/basic/attribute.hpp>
#include <orvane/kernel/mesh/surface_consistency.hpp>
#include <orvane/kernel/mesh/triangulated_surface.hpp>
#include <orvane/toolkit/modifier/surface/triangulated_surface_modifier.hpp>

namespace orvane::test {

// The modifier's test switches (internal::set_direct_rewiring, set_linear_scan_limit)
// for the modifiers constructed while this lives; the defaults come back at its end,
// also when a test fails half way.
class ModifierSwitches {
public:
    // The current values are read in the initializer list before the new ones are set, so the
    // destructor restores whatever was in effect before, including values set by an enclosing
    // instance.
    ModifierSwitches(bool direct_rewiring, std::size_t linear_scan_limit)
        : direct_(internal::direct_rewiring()), limit_(internal::linear_scan_limit()) {
        internal::set_direct_rewiring(direct_rewiring);
        internal::set_linear_scan_limit(linear_scan_limit);
    }
    ~ModifierSwitches() {
        internal::set_direct_rewiring(direct_);
        internal::set_linear_scan_limit(limit_);
    }
    // Copying is deleted because two copies would each restore the saved values, and the second
    // restore could overwrite a later setting.
    ModifierSwitches(const ModifierSwitches&) = delete;
    ModifierSwitches& operator=(const ModifierSwitches&) = delete;

private:
    bool direct_;
    std::size_t limit_;
};

// Everything observable of the surface and the modifier, compared field by field.
struct ModifierSnapshot {
    std::vector<Point<2>> points;
    // One entry per vertex; an empty optional means the vertex has no polygon around it.
    std::vector<std::optional<PolygonVertex>> incident;
    std::vector<std::array<index_t, 3>> polygons;
    std::vector<std::array<index_t, 3>> adjacents;
    // One flag per triangle index, inactive ones included, so a change of activity alone makes two
    // snapshots differ.
    std::vector<bool> active;
    std::vector<std::array<index_t, 2>> edges;
    // Holds, per vertex, the modifier's updated_vertex result.
    std::vector<std::optional<index_t>> updated;
    // The attribute element counts catch an operation that grew attribute storage without changing
    // the mesh itself.
    index_t nb_vertex_attribute_elements{0};
    index_t nb_polygon_attribute_elements{0};
    index_t nb_edge_attribute_elements{0};
    index_t clean_stamp{0};

    bool operator==(const ModifierSnapshot& o) const {
        return points == o.points && incident == o.incident && polygons == o.polygons &&
               adjacents == o.adjacents && active == o.active && edges == o.edges &&
               updated == o.updated &&
               nb_vertex_attribute_elements == o.nb_vertex_attribute_elements &&
               nb_polygon_attribute_elements == o.nb_polygon_attribute_elements &&
               nb_edge_attribute_elements == o.nb_edge_attribute_elements &&
               clean_stamp == o.clean_stamp;
    }
};

inline ModifierSnapshot snapshot(const TriangulatedSurface<2>& surface,
                                 const TriangulatedSurfaceModifier<2>& modifier) {
    ModifierSnapshot s;
    for (index_t v = 0; v < surface.nb_vertices(); ++v) {
        s.points.push_back(surface.point(v));
        s.incident.push_back(surface.polygon_around_vertex(v));
        s.updated.push_back(modifier.updated_vertex(v));
    }
    for (index_t t = 0; t < surface.nb_polygons(); ++t) {
        s.polygons.push_back(surface.polygon_vertices(t));
        // A border edge has no adjacent triangle, so it is stored as NO_ID, because a plain array
        // cannot hold the optional.
        std::array<index_t, 3> adjacent{};
        for (local_index_t e = 0; e < 3; ++e) {
            adjacent[e] = surface.polygon_adjacent(PolygonEdge{t, e}).value_or(NO_ID);
        }
        s.adjacents.push_back(adjacent);
        s.active.push_back(modifier.is_triangle_active(t));
    }
    for (index_t e = 0; e < surface.edges().nb_edges(); ++e) {
        s.edges.push_back(surface.edges().edge_vertices(e));
    }
    s.nb_vertex_attribute_elements = surface.vertex_attribute_manager().nb_elements();
    s.nb_polygon_attribute_elements = surface.polygon_attribute_manager().nb_elements();
    s.nb_edge_attribute_elements = surface.edges().edge_attribute_manager().nb_elements();
    s.clean_stamp = modifier.clean_stamp();
    return s;
}

// Kernel consistency check with the modifier's activity flags; empty when valid.
inline std::string consistency_problems(const TriangulatedSurface<2>& surface,
                                        const TriangulatedSurfaceModifier<2>& modifier) {
    SurfaceConsistencyOptions options;
    // The lambda captures the modifier by reference, so these options are valid only while the
    // modifier lives; here they are used at once.
    options.is_polygon_active = [&modifier](index_t t) {
        return modifier.is_triangle_active(t);
    };
    options.check_manifold_edges = true;
    // Each problem the check reports becomes one line, and an empty string means none.
    return absl::StrJoin(check_surface_consistency(surface, options), "\n");
}

// value() throws std::bad_optional_access when no edge joins the polygon edge's two vertices,
// which makes the calling test fail.
inline index_t edge_of(const TriangulatedSurface<2>& surface, const PolygonEdge& edge) {
    return surface.edges()
        .edge_from_vertices(surface.polygon_edge_vertices(edge))
        .value();
}

// This overload looks the edge up directly from two vertex indices and throws in the same way when
// no such edge exists.
inline index_t edge_of(const TriangulatedSurface<2>& surface, index_t a, index_t b) {
    return surface.edges().edge_from_vertices({{a, b}}).value();
}

}  // namespace orvane::test
