#include <orvane/surface/common/surface_exception.hpp>

namespace orvane {

// Out of line so that the vtables and type information of the family live in this
// library alone, and a catch in any other library matches them.
OrvaneBackgroundException::~OrvaneBackgroundException() = default;

OrvaneBackgroundSurfaceException::~OrvaneBackgroundSurfaceException() = default;

namespace internal {

OrvaneBackgroundSurfaceEpsilonOptimizerException::
    OrvaneBackgroundSurfaceEpsilonOptimizerException(VelmoraException&& parent)
    : OrvaneBackgroundSurfaceException(nullptr,
                                       "Failed to epsilon optimize the surface") {
    set_parent(std::move(parent));
}

OrvaneBackgroundSurfaceEpsilonOptimizerException::
    ~OrvaneBackgroundSurfaceEpsilonOptimizerException() = default;

VelmoraException exception_parent(std::exception_ptr error) {
    if (!error) {
        return OrvaneBackgroundSurfaceException{nullptr, "Unknown exception"};
    }
    try {
        std::rethrow_exception(std::move(error));
    } catch (const VelmoraException& caught) {
        // A copy: other holders of the exception may still read it. The chain is
        // shared, so this copies little.
        return caught;
    } catch (const std::exception& caught) {
        return OrvaneBackgroundSurfaceException{nullptr,
                                                "std exception: ", caught.what()};
    } catch (...) {
        return OrvaneBackgroundSurfaceException{nullptr, "Unknown exception"};
    }
}

}  // namespace internal

}  // namespace orvane
