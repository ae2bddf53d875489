/*
 * Binds a MacroEdges store to two sparse attributes of the caller's mesh, one on the edges and one
 * on the vertices, and reads through them. Impl holds shared pointers to the bound attributes.
 * initialize_macro_edges_data_base sets both together and clean_macro_edges_data_base resets both
 * together, so the edges pointer alone tells whether the store is bound. Every read goes through
 * edges_attribute or incident_attribute, which throw a store exception while the store is unbound.
 */
#include <orvane/macro/common/macro_edges.hpp>

#include <orvane/macro/common/macro_store_detail.hpp>

namespace orvane::internal {

namespace {

constexpr std::string_view MACRO_EDGES_NAME = "orvane_macro_edges";
constexpr std::string_view INCIDENT_MACRO_EDGES_NAME = "orvane_incident_macro_edges";

}  // namespace

struct MacroEdges::Impl {
    std::shared_ptr<SparseAttribute<MeshEdges>> edges;
    std::shared_ptr<SparseAttribute<MeshEdges>> incident;

    bool initialized() const { return edges != nullptr; }
};

MacroEdges::MacroEdges() : impl_(std::make_unique<Impl>()) {}
MacroEdges::MacroEdges(MacroEdges&& other) noexcept = default;
MacroEdges& MacroEdges::operator=(MacroEdges&& other) noexcept = default;
// Defaulted here, where Impl is a complete type, as the std::unique_ptr deleter requires.
MacroEdges::~MacroEdges() = default;

bool MacroEdges::is_macro_edges_data_base_initialized() const {
    // A moved-from store has a null impl_, so it reads as unbound instead of dereferencing a null
    // pointer.
    return impl_ && impl_->initialized();
}

SparseAttribute<MeshEdges>& MacroEdges::edges_attribute() const {
    if (!is_macro_edges_data_base_initialized()) {
        macro_store::throw_store_exception(
            "[MacroEdges::macro_edges] Macro edges data base is not initialized");
    }
    return *impl_->edges;
}

SparseAttribute<MeshEdges>& MacroEdges::incident_attribute() const {
    if (!is_macro_edges_data_base_initialized()) {
        macro_store::throw_store_exception(
            "[MacroEdges::incident_macro_edges] Macro edges data base is not "
            "initialized");
    }
    return *impl_->incident;
}

const MeshEdges& MacroEdges::macro_edges(index_t edge) const {
    return edges_attribute().value(edge);
}

const MeshEdges& MacroEdges::incident_macro_edges(index_t vertex) const {
    return incident_attribute().value(vertex);
}

MacroEdges::EdgesAroundVertex MacroEdges::edges_around_vertex(index_t vertex) const {
    EdgesAroundVertex result;
    // The default scan takes the edge count from the edges attribute, so it throws while the store
    // is unbound. It calls the virtual edge_vertices once per edge, and an edge with `vertex` at
    // both ends is still listed only once.
    const index_t nb_edges = edges_attribute().nb_elements();
    for (index_t e = 0; e < nb_edges; ++e) {
        const auto& vertices = edge_vertices(e);
        if (vertices[0] == vertex || vertices[1] == vertex) {
            result.push_back(e);
        }
    }
    return result;
}

void MacroEdges::initialize_macro_edges_data_base(AttributeManager& vertices,
                                                  AttributeManager& edges) {
    // A store that was moved from gets a fresh Impl before binding.
    if (!impl_) {
        impl_ = std::make_unique<Impl>();
    }
    // As for MacroInfo: a conflict leaves this store and the managers as they were.
    macro_store::AttributeBinding binding;
    auto macro_edges = binding.bind<SparseAttribute, MeshEdges>(
        edges, MACRO_EDGES_NAME, MeshEdges{}, AttributeProperties{false, false, false});
    auto incident = binding.bind<SparseAttribute, MeshEdges>(
        vertices, INCIDENT_MACRO_EDGES_NAME, MeshEdges{},
        AttributeProperties{false, false, false});
    // Reached only when both binds succeeded; the pointers are assigned after it, so a throwing
    // bind leaves impl_ unchanged.
    binding.dismiss();
    impl_->edges = std::move(macro_edges);
    impl_->incident = std::move(incident);
}

void MacroEdges::clean_macro_edges_data_base(AttributeManager& vertices,
                                             AttributeManager& edges) {
    edges.delete_attribute(MACRO_EDGES_NAME);
    vertices.delete_attribute(INCIDENT_MACRO_EDGES_NAME);
    if (impl_) {
        *impl_ = Impl{};
    }
}

}  // namespace orvane::internal
