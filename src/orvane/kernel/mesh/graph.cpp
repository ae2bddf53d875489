/*
 * Keeps the connectivity of a graph in two tables: a two-vertex record per edge, and, per vertex,
 * the list of (edge, local end) pairs touching it, so lookups from a vertex never scan all edges.
 * Besides copy_graph, only GraphBuilder writes these tables, and it keeps them in step: each edge
 * sits in the lists of its two ends, with local id 0 for edge_vertices[edge][0] and 1 for the
 * other end. Vertex ids and vertex attributes come from the VertexSet base. The builder's
 * do_create_vertices and do_remap_vertices hooks let derived meshes keep their per-vertex data
 * aligned. Deletions compact ids in order and return an old-to-new map, with NO_ID for removed
 * entries.
 */
#include <orvane/kernel/mesh/graph.hpp>

#include <algorithm>

#include <orvane/kernel/basic/velmora_exception.hpp>

namespace orvane {

struct Graph::Impl {
    std::vector<std::array<index_t, 2>> edge_vertices;
    std::vector<EdgesAroundVertex> edges_around;
    // Mutable so that the const edge_attribute_manager can hand out a writable manager.
    mutable AttributeManager edge_attributes;
};

Graph::Graph() : impl_(std::make_unique<Impl>()) {}
Graph::~Graph() = default;
Graph::Graph(Graph&& other) noexcept
    : VertexSet(std::move(other)), impl_(std::move(other.impl_)) {
    // Leaves the source with empty tables instead of a null impl_.
    other.impl_ = std::make_unique<Impl>();
}
Graph& Graph::operator=(Graph&& other) noexcept {
    if (this != &other) {
        VertexSet::operator=(std::move(other));
        impl_ = std::move(other.impl_);
        other.impl_ = std::make_unique<Impl>();
    }
    return *this;
}

std::unique_ptr<Graph> Graph::create() {
    return std::make_unique<Graph>();
}

void Graph::copy_graph(const Graph& from) {
    // Copying a graph onto itself is a no-op.
    if (this == &from)
        return;
    copy_vertex_set(from);
    impl_->edge_vertices = from.impl_->edge_vertices;
    impl_->edges_around = from.impl_->edges_around;
    impl_->edge_attributes.copy(from.impl_->edge_attributes);
}

index_t Graph::nb_edges() const {
    return static_cast<index_t>(impl_->edge_vertices.size());
}

const std::array<index_t, 2>& Graph::edge_vertices(index_t edge) const {
    if (edge >= impl_->edge_vertices.size()) {
        throw VelmoraBasicException("[Graph::edge_vertices] Edge ", edge,
                                    " out of range (", impl_->edge_vertices.size(),
                                    " edges)");
    }
    return impl_->edge_vertices[edge];
}

index_t Graph::edge_vertex(const EdgeVertex& edge_vertex) const {
    // The local end is checked here; the edge id is checked by edge_vertices.
    if (edge_vertex.vertex_id > 1) {
        throw VelmoraBasicException("[Graph::edge_vertex] Local vertex ",
                                    static_cast<int>(edge_vertex.vertex_id),
                                    " out of range");
    }
    return edge_vertices(edge_vertex.edge_id)[edge_vertex.vertex_id];
}

const EdgesAroundVertex& Graph::edges_around_vertex(index_t vertex) const {
    if (vertex >= impl_->edges_around.size()) {
        throw VelmoraBasicException("[Graph::edges_around_vertex] Vertex ", vertex,
                                    " out of range (", impl_->edges_around.size(),
                                    " vertices)");
    }
    return impl_->edges_around[vertex];
}

std::optional<index_t> Graph::edge_from_vertices(
    const std::array<index_t, 2>& vertices) const {
    // Scans only the edges at vertices[0]. The other end of entry (edge, k) is at index 1 - k, so
    // the match ignores direction. For example, with edge 4 = (7, 2), the query (2, 7) finds entry
    // (4, 1) at vertex 2 and returns 4. If several edges join the pair, the earliest in the list
    // wins. An out-of-range vertices[0] throws; a bad vertices[1] just matches nothing.
    for (const auto& ev : edges_around_vertex(vertices[0])) {
        if (impl_->edge_vertices[ev.edge_id][1 - ev.vertex_id] == vertices[1]) {
            return ev.edge_id;
        }
    }
    return std::nullopt;
}

bool Graph::is_vertex_isolated(index_t vertex) const {
    return edges_around_vertex(vertex).empty();
}

AttributeManager& Graph::edge_attribute_manager() const {
    return impl_->edge_attributes;
}

// ---- GraphBuilder ----------------------------------------------------------------

GraphBuilder::GraphBuilder(Graph& graph) : VertexSetBuilder(graph), graph_(graph) {}
GraphBuilder::~GraphBuilder() = default;

std::unique_ptr<GraphBuilder> GraphBuilder::create(Graph& graph) {
    return std::make_unique<GraphBuilder>(graph);
}

index_t GraphBuilder::create_vertex() {
    return create_vertices(1);
}

index_t GraphBuilder::create_vertices(index_t nb) {
    // Order matters: the vertex set grows first and yields the first new id, then the adjacency
    // lists grow, then the hook grows derived per-vertex data. New vertices start isolated.
    const index_t first = create_vertex_entries(nb);
    graph_.impl_->edges_around.resize(first + nb);
    do_create_vertices(first, nb);
    return first;
}

index_t GraphBuilder::create_edge(index_t vertex0, index_t vertex1) {
    auto& impl = *graph_.impl_;
    const index_t nb_vertices = graph_.nb_vertices();
    if (vertex0 >= nb_vertices || vertex1 >= nb_vertices) {
        throw VelmoraBasicException("[GraphBuilder::create_edge] Vertex ",
                                    vertex0 >= nb_vertices ? vertex0 : vertex1,
                                    " out of range (", nb_vertices, " vertices)");
    }
    // Only loops are refused. A second edge on an already joined pair is accepted and gets its own
    // id.
    if (vertex0 == vertex1) {
        throw VelmoraBasicException(
            "[GraphBuilder::create_edge] An edge needs two different vertices, got ",
            vertex0, " twice");
    }
    const index_t edge = static_cast<index_t>(impl.edge_vertices.size());
    impl.edge_vertices.push_back({{vertex0, vertex1}});
    // Each end records the edge with its local id, which edge_from_vertices and set_edge_vertex
    // rely on.
    impl.edges_around[vertex0].emplace_back(edge, 0);
    impl.edges_around[vertex1].emplace_back(edge, 1);
    // Edge attributes grow by one slot per new edge.
    impl.edge_attributes.resize(edge + 1);
    return edge;
}

void GraphBuilder::set_edge_vertex(const EdgeVertex& edge_vertex_in, index_t vertex) {
    // A copy: the argument may be an entry of the list it is erased from below.
    const EdgeVertex edge_vertex = edge_vertex_in;
    auto& impl = *graph_.impl_;
    // Validates the edge and its local end, throwing if either is bad, before anything changes.
    const index_t old = graph_.edge_vertex(edge_vertex);
    if (vertex >= graph_.nb_vertices()) {
        throw VelmoraBasicException("[GraphBuilder::set_edge_vertex] Vertex ", vertex,
                                    " out of range (", graph_.nb_vertices(),
                                    " vertices)");
    }
    // Rejects a move that would make the edge a loop onto its other end.
    if (impl.edge_vertices[edge_vertex.edge_id][1 - edge_vertex.vertex_id] == vertex) {
        throw VelmoraBasicException(
            "[GraphBuilder::set_edge_vertex] An edge needs two different vertices, got ",
            vertex, " twice");
    }
    if (old == vertex)
        return;
    auto& around_old = impl.edges_around[old];
    // Removes only this edge end's entry from the old vertex's list; that vertex's other entries
    // stay.
    around_old.erase(std::remove(around_old.begin(), around_old.end(), edge_vertex),
                     around_old.end());
    impl.edges_around[vertex].push_back(edge_vertex);
    impl.edge_vertices[edge_vertex.edge_id][edge_vertex.vertex_id] = vertex;
}

std::vector<index_t> GraphBuilder::delete_edges(const std::vector<bool>& to_delete) {
    auto& impl = *graph_.impl_;
    const index_t nb_edges = graph_.nb_edges();
    if (to_delete.size() != nb_edges) {
        throw VelmoraBasicException("[GraphBuilder::delete_edges] Mask has ",
                                    to_delete.size(), " entries for ", nb_edges,
                                    " edges");
    }
    // Order-preserving compaction: the mask {0, 1, 0, 1} over 4 edges gives old2new {0, NO_ID, 1,
    // NO_ID}, with 2 edges kept.
    std::vector<index_t> old2new(nb_edges, NO_ID);
    index_t nb_kept = 0;
    for (index_t e = 0; e < nb_edges; ++e) {
        if (!to_delete[e])
            old2new[e] = nb_kept++;
    }
    // When nothing is deleted, the identity map is returned and nothing is recorded or remapped.
    if (nb_kept == nb_edges)
        return old2new;
    record_renumbering();
    impl.edge_attributes.remap_elements(old2new, nb_kept);
    // Moving in place is correct because old2new[e] <= e, so a slot is overwritten only after its
    // own entry has been read.
    for (index_t e = 0; e < nb_edges; ++e) {
        if (old2new[e] != NO_ID)
            impl.edge_vertices[old2new[e]] = impl.edge_vertices[e];
    }
    impl.edge_vertices.resize(nb_kept);
    // Each vertex list drops entries of deleted edges and renumbers the rest. The vertices
    // themselves stay and may now be isolated; delete_isolated_vertices removes those.
    for (auto& around : impl.edges_around) {
        EdgesAroundVertex kept;
        for (const auto& ev : around) {
            if (old2new[ev.edge_id] != NO_ID)
                kept.emplace_back(old2new[ev.edge_id], ev.vertex_id);
        }
        around = std::move(kept);
    }
    return old2new;
}

std::vector<index_t> GraphBuilder::delete_isolated_vertices() {
    auto& impl = *graph_.impl_;
    const index_t nb_vertices = graph_.nb_vertices();
    std::vector<index_t> old2new(nb_vertices, NO_ID);
    index_t nb_kept = 0;
    for (index_t v = 0; v < nb_vertices; ++v) {
        // A vertex is kept when any edge touches it.
        if (!impl.edges_around[v].empty())
            old2new[v] = nb_kept++;
    }
    if (nb_kept == nb_vertices)
        return old2new;
    remap_vertex_entries(old2new, nb_kept);
    // Same in-place forward move as in delete_edges, valid because old2new[v] <= v.
    for (index_t v = 0; v < nb_vertices; ++v) {
        if (old2new[v] != NO_ID)
            impl.edges_around[old2new[v]] = std::move(impl.edges_around[v]);
    }
    impl.edges_around.resize(nb_kept);
    // Every endpoint belongs to a vertex that has an edge, so it always maps to a new id and never
    // to NO_ID.
    for (auto& ev : impl.edge_vertices) {
        ev = {{old2new[ev[0]], old2new[ev[1]]}};
    }
    // Runs last, after the graph is renumbered, so derived per-vertex data follows the same map.
    do_remap_vertices(old2new, nb_kept);
    return old2new;
}

}  // namespace orvane
