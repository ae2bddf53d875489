/*
 * Reads and writes the macro data kept by a MacroInfo: per-vertex lists of MeshVertex,
 * per-triangle lists of MeshElement, and one store of mandatory component uuids for the whole
 * info. Each call goes through modify_value on the matching attribute and hands the list to a
 * macro_store helper. The update methods merge source lists into a target after the mesh has
 * renumbered or merged elements. They check only the target index. The builder holds a reference,
 * so the MacroInfo must outlive it.
 */
#include <orvane/macro/common/macro_info_builder.hpp>

#include <orvane/macro/common/macro_info.hpp>
#include <orvane/macro/common/macro_store_detail.hpp>

namespace orvane::internal {

// Holds only a reference to the MacroInfo, so every builder method writes straight into the
// caller's stores.
struct MacroInfoBuilder::Impl {
    explicit Impl(MacroInfo& info_in) : info(info_in) {}

    // A mapping must name an existing element after the operation, whatever its
    // sources carry.
    template <typename Attribute>
    static void check(const Attribute& attribute, index_t element,
                      const char* operation) {
        // Example: on an attribute of 5 elements, element 5 throws
        // "[MacroInfoBuilder::update_element] Element 5 out of range (5 elements)".
        if (element >= attribute.nb_elements()) {
            macro_store::throw_store_exception("[MacroInfoBuilder::", operation,
                                               "] Element ", element, " out of range (",
                                               attribute.nb_elements(), " elements)");
        }
    }

    MacroInfo& info;
};

MacroInfoBuilder::MacroInfoBuilder(MacroInfo& info)
    : impl_(std::make_unique<Impl>(info)) {}
MacroInfoBuilder::MacroInfoBuilder(MacroInfoBuilder&& other) noexcept = default;
MacroInfoBuilder::~MacroInfoBuilder() = default;

void MacroInfoBuilder::add_macro_vertex_info(const MeshVertex& macro_vertex_in,
                                             index_t vertex) {
    // A copy: the argument may be read from this store's lists, which a new list for
    // `vertex` can rehash.
    const MeshVertex macro_vertex = macro_vertex_in;
    impl_->info.vertices_attribute().modify_value(
        vertex, [&](MeshVertices& list) { macro_store::add_unique(list, macro_vertex); });
}

void MacroInfoBuilder::remove_macro_vertex_info(const MeshVertex& macro_vertex,
                                                index_t vertex) {
    impl_->info.vertices_attribute().modify_value(vertex, [&](MeshVertices& list) {
        macro_store::remove_entity(list, macro_vertex);
    });
}

void MacroInfoBuilder::add_macro_element_info(const MeshElement& macro_element,
                                              index_t triangle) {
    impl_->info.elements_attribute().modify_value(triangle, [&](MeshElements& list) {
        macro_store::add_unique(list, macro_element);
    });
}

void MacroInfoBuilder::remove_macro_element_info(const MeshElement& macro_element,
                                                 index_t triangle) {
    impl_->info.elements_attribute().modify_value(triangle, [&](MeshElements& list) {
        macro_store::remove_entity(list, macro_element);
    });
}

void MacroInfoBuilder::add_mandatory_macro_info(const uuid& component) {
    // modify_value takes no index here: the mandatory components are one value for the whole info,
    // not one per element.
    impl_->info.mandatory_attribute().modify_value(
        [&](MacroInfo::MandatoryComponents& components) {
            components.insert(component);
        });
}

void MacroInfoBuilder::remove_mandatory_macro_info(const uuid& component) {
    impl_->info.mandatory_attribute().modify_value(
        [&](MacroInfo::MandatoryComponents& components) { components.erase(component); });
}

void MacroInfoBuilder::update_element(const Mapping<index_t>& mapping) {
    // The target is checked before the no-op tests, so an out-of-range target throws even when the
    // source is NO_ID.
    Impl::check(impl_->info.elements_attribute(), mapping.first, "update_element");
    // A NO_ID source leaves nothing to merge. A self-mapping would merge the list into itself.
    if (mapping.second == NO_ID || mapping.second == mapping.first) {
        return;
    }
    auto& attribute = impl_->info.elements_attribute();
    // A copy: the source may be any element of the same storage.
    const MeshElements source = attribute.value(mapping.second);
    attribute.modify_value(mapping.first, [&](MeshElements& list) {
        macro_store::merge_unique(list, source);
    });
}

void MacroInfoBuilder::update_vertices(absl::Span<const MultiMapping<index_t>> mappings) {
    // Mappings apply in order, and each merge reads the source's current list. If an earlier
    // mapping grew a vertex's list, a later mapping that uses that vertex as a source gets the
    // grown list.
    for (const auto& mapping : mappings) {
        update_vertex(mapping);
    }
}

void MacroInfoBuilder::update_vertex(const MultiMapping<index_t>& mapping) {
    auto& attribute = impl_->info.vertices_attribute();
    Impl::check(attribute, mapping.first, "update_vertex");
    // Example: mapping {3, {3, 7, NO_ID, 9}} merges vertex 7's list and then vertex 9's into
    // vertex 3, skipping 3 and NO_ID.
    for (const index_t source_vertex : mapping.second) {
        if (source_vertex == NO_ID || source_vertex == mapping.first) {
            continue;
        }
        // Copied before the target is modified, for the same reason as in update_element.
        const MeshVertices source = attribute.value(source_vertex);
        attribute.modify_value(mapping.first, [&](MeshVertices& list) {
            macro_store::merge_unique(list, source);
        });
    }
}

}  // namespace orvane::internal
