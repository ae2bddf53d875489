/*
 * Implements the AttributeManager, which owns a mesh's named attributes and applies each element
 * operation (resize, copy, reset, interpolation, renumbering) to all of them at once, keeping
 * their element counts equal to its own. Its state sits in an Impl behind a unique_ptr: a mutex,
 * the element count, and a hash map from name to shared attribute. Registry calls (find, register,
 * delete, list, properties, copy) lock the mutex, while the element operations do not. Element
 * operations check every index before touching any attribute, so a bad argument throws with all
 * values unchanged. remap_elements is the only renumbering path: permute_elements and
 * delete_elements build a mapping and hand it to it.
 */
#include <orvane/kernel/basic/attribute_manager.hpp>

#include <algorithm>
#include <mutex>

#include <absl/container/flat_hash_map.h>

namespace orvane {

namespace internal {

// The size check lets an empty `from` with empty `weights` pass, but `to` is still checked, so
// with nb_elements 0 every call throws here.
void check_interpolation_arguments(absl::Span<const index_t> from,
                                   absl::Span<const double> weights, index_t to,
                                   index_t nb_elements) {
    if (from.size() != weights.size()) {
        throw VelmoraBasicException("[AttributeManager::interpolate_attribute_value] ",
                                    from.size(), " source elements but ", weights.size(),
                                    " weights");
    }
    if (to >= nb_elements) {
        throw VelmoraBasicException(
            "[AttributeManager::interpolate_attribute_value] Element ", to,
            " out of range (", nb_elements, " elements)");
    }
    for (const auto e : from) {
        if (e >= nb_elements) {
            throw VelmoraBasicException(
                "[AttributeManager::interpolate_attribute_value] Source element ", e,
                " out of range (", nb_elements, " elements)");
        }
    }
}

}  // namespace internal

// nb_elements is also the count each new attribute is created with, since find_or_register passes
// it to the factory.
struct AttributeManager::Impl {
    mutable std::mutex mutex;
    index_t nb_elements{0};
    absl::flat_hash_map<std::string, std::shared_ptr<AttributeBase>> attributes;

    void check_element(index_t e, const char* operation) const {
        if (e >= nb_elements) {
            throw VelmoraBasicException("[AttributeManager::", operation, "] Element ", e,
                                        " out of range (", nb_elements, " elements)");
        }
    }
};

AttributeManager::AttributeManager() : impl_(std::make_unique<Impl>()) {}
AttributeManager::~AttributeManager() = default;
// The moved-from manager gets a fresh Impl instead of a null one, so it stays usable with zero
// elements and no attributes.
AttributeManager::AttributeManager(AttributeManager&& other) noexcept
    : impl_(std::move(other.impl_)) {
    other.impl_ = std::make_unique<Impl>();
}
AttributeManager& AttributeManager::operator=(AttributeManager&& other) noexcept {
    if (this != &other) {
        impl_ = std::move(other.impl_);
        other.impl_ = std::make_unique<Impl>();
    }
    return *this;
}

// An existing attribute is returned whatever its storage or value type. `create` runs while the
// mutex is held, and std::mutex is not recursive, so the factory must not call a locking method of
// this manager.
std::shared_ptr<AttributeBase> AttributeManager::find_or_register(
    std::string_view name,
    const std::function<std::shared_ptr<AttributeBase>(index_t)>& create) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->attributes.find(std::string{name});
    if (it != impl_->attributes.end()) {
        return it->second;
    }
    auto attribute = create(impl_->nb_elements);
    impl_->attributes.emplace(std::string{name}, attribute);
    return attribute;
}

std::shared_ptr<const AttributeBase> AttributeManager::find_generic_attribute(
    std::string_view name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->attributes.find(std::string{name});
    if (it == impl_->attributes.end()) {
        throw VelmoraBasicException("[AttributeManager::find_attribute] Attribute ", name,
                                    " does not exist");
    }
    return it->second;
}

// An unknown name is a no-op. A caller's shared_ptr keeps a deleted attribute alive, but it no
// longer receives resizes or renumberings.
void AttributeManager::delete_attribute(std::string_view name) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->attributes.find(std::string{name});
    if (it != impl_->attributes.end()) {
        impl_->attributes.erase(it);
    }
}

bool AttributeManager::attribute_exists(std::string_view name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->attributes.contains(std::string{name});
}

std::vector<std::string> AttributeManager::attribute_names() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::string> names;
    names.reserve(impl_->attributes.size());
    for (const auto& [name, attribute] : impl_->attributes)
        names.push_back(name);
    // Sorting makes the result independent of the hash map's iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

void AttributeManager::set_attribute_properties(std::string_view name,
                                                const AttributeProperties& props) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->attributes.find(std::string{name});
    if (it == impl_->attributes.end()) {
        throw VelmoraBasicException(
            "[AttributeManager::set_attribute_properties] Attribute ", name,
            " does not exist");
    }
    it->second->set_properties(props);
}

index_t AttributeManager::nb_elements() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->nb_elements;
}

// The element operations are the mesh's writes, which nothing else may overlap (see
// the header): they take no lock, since a mesh operation calls several of them.
void AttributeManager::resize(index_t nb_elements) {
    // Every attribute is resized before the shared count changes, so that count is updated only
    // once the whole pass has run.
    for (auto& [name, attribute] : impl_->attributes)
        attribute->resize(nb_elements);
    impl_->nb_elements = nb_elements;
}

void AttributeManager::reserve(index_t capacity) {
    for (auto& [name, attribute] : impl_->attributes)
        attribute->reserve(capacity);
}

void AttributeManager::assign_attribute_value(index_t from, index_t to) {
    impl_->check_element(from, "assign_attribute_value");
    impl_->check_element(to, "assign_attribute_value");
    // Copying an element onto itself changes nothing, so no attribute is visited.
    if (from == to)
        return;
    for (auto& [name, attribute] : impl_->attributes) {
        if (attribute->properties().assignable)
            attribute->copy_value(from, to);
    }
}

void AttributeManager::assign_attribute_values(
    absl::Span<const std::array<index_t, 2>> from_to) {
    // Every pair is checked before any copy, so one bad pair leaves all attributes untouched.
    for (const auto& [from, to] : from_to) {
        impl_->check_element(from, "assign_attribute_values");
        impl_->check_element(to, "assign_attribute_values");
    }
    for (auto& [name, attribute] : impl_->attributes) {
        if (!attribute->properties().assignable)
            continue;
        // Pairs run in order for each attribute, so a chain matters: with (0,1),(1,2), element 2
        // ends up with element 0's original value.
        for (const auto& [from, to] : from_to) {
            if (from != to)
                attribute->copy_value(from, to);
        }
    }
}

void AttributeManager::reset_attribute_values(absl::Span<const index_t> elements) {
    for (const index_t element : elements)
        impl_->check_element(element, "reset_attribute_values");
    // Unlike assignment and interpolation, reset ignores the property flags and reaches every
    // attribute.
    for (auto& [name, attribute] : impl_->attributes) {
        for (const index_t element : elements)
            attribute->reset_value(element);
    }
}

void AttributeManager::prefetch_attribute_values(
    absl::Span<const index_t> elements) const {
    for (const auto& [name, attribute] : impl_->attributes) {
        const auto& properties = attribute->properties();
        // Only attributes that a following copy or interpolation would read are prefetched.
        if (!properties.assignable && !properties.interpolable)
            continue;
        for (const index_t element : elements) {
            // Out-of-range elements are skipped instead of thrown, since a prefetch is only a
            // hint.
            if (element < impl_->nb_elements)
                attribute->prefetch_value(element);
        }
    }
}

void AttributeManager::interpolate_attribute_value(absl::Span<const index_t> from,
                                                   absl::Span<const double> weights,
                                                   index_t to) {
    internal::check_interpolation_arguments(from, weights, to, impl_->nb_elements);
    // The target was still checked above, but an empty source list writes nothing.
    if (from.empty())
        return;
    for (auto& [name, attribute] : impl_->attributes) {
        if (attribute->properties().interpolable) {
            attribute->interpolate_value(from, weights, to);
        }
    }
}

void AttributeManager::remap_elements(absl::Span<const index_t> old2new,
                                      index_t new_size) {
    // The mapping needs exactly one entry per current element.
    if (old2new.size() != impl_->nb_elements) {
        throw VelmoraBasicException("[AttributeManager::remap_elements] Mapping has ",
                                    old2new.size(), " entries for ", impl_->nb_elements,
                                    " elements");
    }
    // Each new index must receive exactly one element: a value is never lost or
    // silently overwritten by another.
    std::vector<bool> hit(new_size, false);
    // Example: {1, NO_ID, 0} with new_size 2 marks both targets and keeps 2, so it passes; {0,
    // NO_ID, 0} throws on the repeated 0; {0, NO_ID, NO_ID} with new_size 2 throws below, filling
    // 1 of 2.
    index_t nb_kept = 0;
    for (const auto target : old2new) {
        if (target == NO_ID)
            continue;
        if (target >= new_size || hit[target]) {
            throw VelmoraBasicException(
                "[AttributeManager::remap_elements] Mapping is not one-to-one onto ",
                new_size, " elements (target ", target, ")");
        }
        hit[target] = true;
        ++nb_kept;
    }
    if (nb_kept != new_size) {
        throw VelmoraBasicException("[AttributeManager::remap_elements] Mapping fills ",
                                    nb_kept, " of ", new_size, " elements");
    }
    // All checks are done before the first attribute is remapped, so a rejected mapping leaves
    // every attribute as it was.
    for (auto& [name, attribute] : impl_->attributes)
        attribute->remap(old2new, new_size);
    impl_->nb_elements = new_size;
}

void AttributeManager::permute_elements(absl::Span<const index_t> old2new) {
    // new_size equals the mapping's length, so each entry must be a distinct index: any NO_ID
    // leaves nb_kept short and throws.
    remap_elements(old2new, static_cast<index_t>(old2new.size()));
}

std::vector<index_t> AttributeManager::delete_elements(
    const std::vector<bool>& to_delete) {
    // Kept elements keep their relative order, e.g. {false, true, false, false} gives {0, NO_ID,
    // 1, 2} and 3 kept. to_delete must have one flag per element, or remap_elements throws.
    std::vector<index_t> old2new(to_delete.size(), NO_ID);
    index_t nb_kept = 0;
    for (std::size_t i = 0; i < to_delete.size(); ++i) {
        if (!to_delete[i])
            old2new[i] = nb_kept++;
    }
    remap_elements(old2new, nb_kept);
    // The mapping is returned so the caller can renumber its own references to these elements.
    return old2new;
}

void AttributeManager::copy(const AttributeManager& from) {
    // Copying onto itself returns early, since the scoped lock below would otherwise take the same
    // mutex twice.
    if (this == &from)
        return;
    // std::scoped_lock takes both mutexes without deadlock, even when two managers copy from each
    // other at once.
    std::scoped_lock lock(impl_->mutex, from.impl_->mutex);
    // Existing attributes are dropped, then each source attribute is cloned, so the two managers
    // share no storage afterwards.
    impl_->attributes.clear();
    for (const auto& [name, attribute] : from.impl_->attributes) {
        impl_->attributes.emplace(name, attribute->clone());
    }
    impl_->nb_elements = from.impl_->nb_elements;
}

void AttributeManager::delete_all_attributes() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->attributes.clear();
}

std::size_t AttributeManager::allocated_bytes() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The map's share is its slot capacity times the pair size plus one byte per slot; heap memory
    // of the name strings is not counted.
    std::size_t bytes =
        impl_->attributes.capacity() *
        (sizeof(std::pair<const std::string, std::shared_ptr<AttributeBase>>) + 1);
    for (const auto& [name, attribute] : impl_->attributes) {
        bytes += attribute->allocated_bytes();
    }
    return bytes;
}

}  // namespace orvane
