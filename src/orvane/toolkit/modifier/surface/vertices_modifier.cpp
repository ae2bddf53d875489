#include <orvane/toolkit/modifier/surface/vertices_modifier.hpp>

#include <vector>

#include <orvane/kernel/basic/large_array_allocator.hpp>

namespace orvane {

struct VerticesModifier::Impl {
    explicit Impl(const VertexSet& vertex_set)
        : vertices(&vertex_set), numbering(vertex_set.vertex_numbering_stamp()) {}

    const VertexSet* vertices;
    // The vertex numbering the table speaks of: a deletion of vertices by anyone (the
    // clean of another modifier over the mesh too) makes it meaningless.
    mutable index_t numbering;
    // forward[v]: v while alive, the vertex it was merged into, or NO_ID when gone.
    // Vertices at or beyond the table's end were never touched: alive. Mutable for the
    // path compression of the const query (the modifier is used by one thread).
    mutable internal::LargeVector<index_t> forward;

    void follow_numbering() const {
        const index_t current = vertices->vertex_numbering_stamp();
        if (current != numbering) {
            forward.clear();
            numbering = current;
        }
    }
    void ensure(index_t vertex) {
        if (vertex >= forward.size()) {
            const auto old_size = static_cast<index_t>(forward.size());
            forward.resize(static_cast<std::size_t>(vertex) + 1);
            for (index_t v = old_size; v <= vertex; ++v)
                forward[v] = v;
        }
    }
};

VerticesModifier::VerticesModifier(const VertexSet& vertices)
    : impl_(std::make_unique<Impl>(vertices)) {}
VerticesModifier::~VerticesModifier() = default;
VerticesModifier::VerticesModifier(VerticesModifier&& other) noexcept = default;
VerticesModifier& VerticesModifier::operator=(VerticesModifier&& other) noexcept =
    default;

std::optional<index_t> VerticesModifier::updated_vertex(index_t vertex) const {
    if (!impl_ || vertex >= impl_->vertices->nb_vertices())
        return std::nullopt;
    impl_->follow_numbering();
    auto& forward = impl_->forward;
    if (vertex >= forward.size())
        return vertex;
    // Find the end of the chain; every merge points at a vertex alive at the time, so
    // the chain is at most as long as the number of merges and has no cycle.
    index_t current = vertex;
    while (current != NO_ID && current < forward.size() && forward[current] != current)
        current = forward[current];
    // Compress: every vertex on the way now points at the end.
    index_t step = vertex;
    while (step != current && step < forward.size()) {
        const index_t next = forward[step];
        forward[step] = current;
        if (next == NO_ID)
            break;
        step = next;
    }
    if (current == NO_ID)
        return std::nullopt;
    return current;
}

void VerticesModifier::record_vertex_merge(index_t removed, index_t kept) {
    impl_->follow_numbering();
    auto& forward = impl_->forward;
    impl_->ensure(removed > kept ? removed : kept);
    if (forward[kept] != kept) {
        // `kept` is an isolated vertex taken back into use (replace_vertex onto one
        // merged away or removed before). Chains through it lead past it: settle every
        // chain first, then it can follow itself again (its old entry would end chains
        // elsewhere or close a cycle). Rare, hence the pass over the table.
        for (index_t v = 0; v < forward.size(); ++v)
            updated_vertex(v);
        forward[kept] = kept;
    }
    forward[removed] = kept;
}

void VerticesModifier::record_vertex_removal(index_t vertex) {
    impl_->follow_numbering();
    impl_->ensure(vertex);
    impl_->forward[vertex] = NO_ID;
}

void VerticesModifier::reset_vertex_history() {
    impl_->forward.clear();
    impl_->numbering = impl_->vertices->vertex_numbering_stamp();
}

EdgesModifier::~EdgesModifier() = default;
TrianglesModifier::~TrianglesModifier() = default;

}  // namespace orvane
