#include <orvane/kernel/mesh/vertex_set.hpp>

namespace orvane {

struct VertexSet::Impl {
    index_t nb_vertices{0};
    mutable AttributeManager vertex_attributes;
    index_t vertex_numbering_stamp{0};
    index_t numbering_stamp{0};

    // Every index may now mean something else: both stamps move past those of `before`
    // (this object's own, or those of the content it replaces).
    void renumbered_after(const Impl& before) {
        vertex_numbering_stamp = before.vertex_numbering_stamp + 1;
        numbering_stamp = before.numbering_stamp + 1;
    }
};

VertexSet::VertexSet() : impl_(std::make_unique<Impl>()) {}
VertexSet::~VertexSet() = default;
// The stamps belong to the object, not to its data: an object whose content is
// replaced wholesale (moved in or out) changes them, so that whoever watches it sees
// its indices go stale.
VertexSet::VertexSet(VertexSet&& other) noexcept
    : Identifier(std::move(other)), impl_(std::move(other.impl_)) {
    other.impl_ = std::make_unique<Impl>();
    other.impl_->renumbered_after(*impl_);
}
VertexSet& VertexSet::operator=(VertexSet&& other) noexcept {
    if (this != &other) {
        Identifier::operator=(std::move(other));
        auto moved_out = std::make_unique<Impl>();
        moved_out->renumbered_after(*other.impl_);
        const auto replaced = std::move(impl_);
        impl_ = std::move(other.impl_);
        impl_->renumbered_after(*replaced);
        other.impl_ = std::move(moved_out);
    }
    return *this;
}

index_t VertexSet::nb_vertices() const {
    return impl_->nb_vertices;
}

AttributeManager& VertexSet::vertex_attribute_manager() const {
    return impl_->vertex_attributes;
}

index_t VertexSet::vertex_numbering_stamp() const {
    return impl_->vertex_numbering_stamp;
}

index_t VertexSet::numbering_stamp() const {
    return impl_->numbering_stamp;
}

void VertexSet::copy_vertex_set(const VertexSet& from) {
    Identifier::operator=(from);
    impl_->nb_vertices = from.impl_->nb_vertices;
    impl_->vertex_attributes.copy(from.impl_->vertex_attributes);
    impl_->renumbered_after(*impl_);
}

index_t VertexSetBuilder::create_vertex_entries(index_t nb) {
    auto& impl = *vertex_set_.impl_;
    const index_t first = impl.nb_vertices;
    if (nb > NO_ID - 1 - first) {
        throw VelmoraBasicException(
            "[VertexSetBuilder::create_vertices] Too many vertices");
    }
    impl.nb_vertices = first + nb;
    impl.vertex_attributes.resize(impl.nb_vertices);
    return first;
}

void VertexSetBuilder::reserve_vertex_entries(index_t capacity) {
    vertex_set_.impl_->vertex_attributes.reserve(capacity);
}

void VertexSetBuilder::remap_vertex_entries(absl::Span<const index_t> old2new,
                                            index_t new_size) {
    auto& impl = *vertex_set_.impl_;
    bool renumbered = new_size != impl.nb_vertices;
    for (index_t v = 0; v < old2new.size() && !renumbered; ++v)
        renumbered = old2new[v] != v;
    impl.vertex_attributes.remap_elements(old2new, new_size);
    impl.nb_vertices = new_size;
    if (renumbered)
        impl.renumbered_after(impl);
}

void VertexSetBuilder::record_renumbering() {
    vertex_set_.record_renumbering();
}

void VertexSet::record_renumbering() const {
    ++impl_->numbering_stamp;
}

}  // namespace orvane
