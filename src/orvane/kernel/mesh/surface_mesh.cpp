/*
 * Implements the triangle surface and its optional edge set over an Impl holding points, the
 * per-vertex incident polygon vertex, polygon records (three vertices and three adjacents each)
 * and a map of pinched vertices, plus inactive flags kept beside it. Neighbourhood queries rest on
 * FanStep, which crosses one adjacency around a vertex: walk_fan and collect_fan gather a whole
 * fan in order, FanCursor yields one polygon at a time, and walk_fans_together runs two cursors in
 * turns. Lookups that miss in a vertex's incident fan fall back to the other end or to other_fans.
 * Edges exist only after enable_edges builds them from the polygons; copy_surface and the moves
 * carry them along.
 */
#include <orvane/kernel/mesh/surface_mesh.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <orvane/kernel/basic/velmora_exception.hpp>
#include <orvane/kernel/mesh/surface_mesh_impl.hpp>

namespace orvane {

// ---- SurfaceEdges ---------------------------------------------------------------

template <index_t dimension>
SurfaceEdges<dimension>::SurfaceEdges() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, so the unique_ptr can destroy it.
template <index_t dimension>
SurfaceEdges<dimension>::~SurfaceEdges() = default;
template <index_t dimension>
SurfaceEdges<dimension>::SurfaceEdges(SurfaceEdges&&) noexcept = default;
template <index_t dimension>
SurfaceEdges<dimension>& SurfaceEdges<dimension>::operator=(SurfaceEdges&&) noexcept =
    default;

// The pair array holds one entry per edge, so its size is the edge count; the hash map is not
// consulted.
template <index_t dimension>
index_t SurfaceEdges<dimension>::nb_edges() const {
    return static_cast<index_t>(impl_->vertices.size());
}

template <index_t dimension>
const std::array<index_t, 2>& SurfaceEdges<dimension>::edge_vertices(index_t edge) const {
    // Only the edge index is checked here; edge_vertex relies on this check for its edge_id.
    if (edge >= impl_->vertices.size()) {
        throw VelmoraBasicException("[SurfaceEdges::edge_vertices] Edge ", edge,
                                    " out of range (", impl_->vertices.size(), " edges)");
    }
    return impl_->vertices[edge];
}

template <index_t dimension>
index_t SurfaceEdges<dimension>::edge_vertex(const EdgeVertex& edge_vertex) const {
    return edge_vertices(edge_vertex.edge_id)[edge_vertex.vertex_id];
}

template <index_t dimension>
std::optional<index_t> SurfaceEdges<dimension>::edge_from_vertices(
    const std::array<index_t, 2>& vertices) const {
    // Impl::find accepts the pair in either order, as the header promises.
    return impl_->find(vertices);
}

template <index_t dimension>
void SurfaceEdges<dimension>::edges_from_vertices(
    absl::Span<const std::array<index_t, 2>> vertices, absl::Span<index_t> edges) const {
    // Checked before any prefetch or write, so on a size mismatch `edges` is left unchanged.
    if (vertices.size() != edges.size()) {
        throw VelmoraBasicException("[SurfaceEdges::edges_from_vertices] ",
                                    vertices.size(), " vertex pairs for ", edges.size(),
                                    " results");
    }
    // All prefetches are issued before the first lookup so that the cache misses of the pairs
    // overlap instead of being paid one after another.
    for (const auto& pair : vertices)
        impl_->prefetch(pair);
    for (std::size_t i = 0; i < vertices.size(); ++i)
        edges[i] = impl_->find(vertices[i]).value_or(NO_ID);
}

template <index_t dimension>
void SurfaceEdges<dimension>::prefetch_edges_from_vertices(
    absl::Span<const std::array<index_t, 2>> vertices) const {
    for (const auto& pair : vertices)
        impl_->prefetch(pair);
}

template <index_t dimension>
AttributeManager& SurfaceEdges<dimension>::edge_attribute_manager() const {
    return impl_->edge_attributes;
}

template <index_t dimension>
std::size_t SurfaceEdges<dimension>::allocated_bytes() const {
    // Sums capacities rather than sizes: reserved but unused room is counted, including the map
    // slots.
    impl_->ensure_map();
    return impl_->vertices.capacity() * sizeof(std::array<index_t, 2>) +
           impl_->edge_of_vertices.capacity() * sizeof(internal::EdgeMap::Slot) +
           impl_->edge_attributes.allocated_bytes();
}

// ---- SurfaceMesh: construction ---------------------------------------------------

template <index_t dimension>
SurfaceMesh<dimension>::SurfaceMesh() : impl_(std::make_unique<Impl>()) {}
template <index_t dimension>
SurfaceMesh<dimension>::~SurfaceMesh() = default;
template <index_t dimension>
SurfaceMesh<dimension>::SurfaceMesh(SurfaceMesh&& other) noexcept
    : VertexSet(std::move(other)),
      impl_(std::move(other.impl_)),
      inactive_(std::move(other.inactive_)) {
    // The moved-from mesh gets a fresh empty Impl because every query dereferences impl_ without a
    // null check; it stays usable as an empty surface.
    other.impl_ = std::make_unique<Impl>();
    other.inactive_ = {};
}
template <index_t dimension>
SurfaceMesh<dimension>& SurfaceMesh<dimension>::operator=(SurfaceMesh&& other) noexcept {
    // Self-move guard: without it, moving impl_ into itself and then replacing other.impl_ would
    // drop this mesh's data.
    if (this != &other) {
        VertexSet::operator=(std::move(other));
        impl_ = std::move(other.impl_);
        other.impl_ = std::make_unique<Impl>();
        inactive_ = std::move(other.inactive_);
        other.inactive_ = {};
    }
    return *this;
}

template <index_t dimension>
std::unique_ptr<SurfaceMesh<dimension>> SurfaceMesh<dimension>::create() {
    return std::make_unique<SurfaceMesh<dimension>>();
}

template <index_t dimension>
std::unique_ptr<SurfaceMesh<dimension>> SurfaceMesh<dimension>::clone() const {
    // A new empty mesh filled by copy_surface, so cloning shares one copying path with
    // copy_surface callers.
    auto copy = std::make_unique<SurfaceMesh<dimension>>();
    copy->copy_surface(*this);
    return copy;
}

template <index_t dimension>
void SurfaceMesh<dimension>::copy_surface(const SurfaceMesh& from) {
    // Self-copy is a no-op; otherwise dst.edges.reset() below would drop the edges before they are
    // copied.
    if (this == &from)
        return;
    copy_vertex_set(from);
    const auto& src = *from.impl_;
    auto& dst = *impl_;
    dst.points = src.points;
    dst.incident = src.incident;
    dst.polygons = src.polygons;
    dst.pinched = src.pinched;
    inactive_ = from.inactive_;
    dst.polygon_attributes.copy(src.polygon_attributes);
    // Any edge set the destination had is dropped first; it is rebuilt only when the source has
    // one, so edge presence follows the source.
    dst.edges.reset();
    if (src.edges) {
        dst.edges = std::make_unique<SurfaceEdges<dimension>>();
        dst.edges->impl_->copy_from(*src.edges->impl_);
    }
}

// ---- Checks --------------------------------------------------------------------

namespace {

// Shared by the range-check macros; marked noreturn so the callers need no return after it.
[[noreturn]] void throw_out_of_range(const char* operation, const char* what, index_t i,
                                     std::size_t n) {
    throw VelmoraBasicException("[SurfaceMesh::", operation, "] ", what, " ", i,
                                " out of range (", n, ")");
}

// Cyclic successor over local indices 0..2: next3(2) is 0. Edge i of a polygon runs from vertex i
// to vertex next3(i).
inline local_index_t next3(local_index_t i) {
    return i == 2 ? 0 : i + 1;
}
// Cyclic predecessor: prev3(0) is 2. Edge prev3(i) is the edge that ends at local vertex i.
inline local_index_t prev3(local_index_t i) {
    return i == 0 ? 2 : i - 1;
}

}  // namespace

// Each macro expands to an if statement that throws with the operation name and the table size;
// vertex and polygon indices are checked against the point and polygon tables.
#define ORVANE_CHECK_VERTEX(v, op)   \
    if ((v) >= impl_->points.size()) \
    throw_out_of_range(op, "Vertex", v, impl_->points.size())
#define ORVANE_CHECK_POLYGON(p, op)    \
    if ((p) >= impl_->polygons.size()) \
    throw_out_of_range(op, "Polygon", p, impl_->polygons.size())
// Local indices are unsigned, so only the upper bound 2 needs testing.
#define ORVANE_CHECK_LOCAL(l, op) \
    if ((l) > 2)                  \
    throw_out_of_range(op, "Local index", l, 3)

// ---- Vertices --------------------------------------------------------------------

template <index_t dimension>
void SurfaceMesh<dimension>::prefetch_vertex(index_t vertex) const {
    // A prefetch is only a hint, so an out-of-range vertex is ignored rather than reported.
    if (vertex >= impl_->points.size())
        return;
    internal::prefetch_line(&impl_->points[vertex]);
    internal::prefetch_line(&impl_->incident[vertex]);
}

template <index_t dimension>
absl::Span<const internal::PolygonRecord> SurfaceMesh<dimension>::polygon_records()
    const {
    // Views over the whole tables with no per-element checks, for callers that index them
    // directly.
    return {impl_->polygons.data(), impl_->polygons.size()};
}
template <index_t dimension>
absl::Span<const Point<dimension>> SurfaceMesh<dimension>::point_table() const {
    return {impl_->points.data(), impl_->points.size()};
}

template <index_t dimension>
const Point<dimension>& SurfaceMesh<dimension>::point(index_t vertex) const {
    ORVANE_CHECK_VERTEX(vertex, "point");
    return impl_->points[vertex];
}

template <index_t dimension>
std::optional<PolygonVertex> SurfaceMesh<dimension>::polygon_around_vertex(
    index_t vertex) const {
    ORVANE_CHECK_VERTEX(vertex, "polygon_around_vertex");
    const auto& pv = impl_->incident[vertex];
    // An isolated vertex stores NO_ID as its incident polygon; that becomes an empty result.
    if (pv.polygon_id == NO_ID)
        return std::nullopt;
    return pv;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_vertex_isolated(index_t vertex) const {
    ORVANE_CHECK_VERTEX(vertex, "is_vertex_isolated");
    return impl_->incident[vertex].polygon_id == NO_ID;
}

namespace {

// One step of a walk around a vertex: from polygon vertex `current`, cross polygon
// edge `edge` (one of the two edges of current.polygon_id touching the vertex). On
// success `current` becomes the polygon vertex of the vertex in the polygon across and
// `edge` the edge of that polygon touching the vertex on the far side. Fails on a
// border, or when the adjacency does not lead to a polygon using the vertex.
// Independent of the orientation of the polygons.
struct FanStep {
    // The polygon table the steps read; held by reference, so it must outlive the step.
    const internal::LargeArray<internal::PolygonRecord>& polygons;

    bool operator()(PolygonVertex& current, local_index_t& edge) const {
        const auto& record = polygons[current.polygon_id];
        // A border edge (NO_ID) or an adjacent index past the table ends the step without reading
        // further.
        const index_t q = record.adjacents[edge];
        if (q == NO_ID || q >= polygons.size())
            return false;
        // The vertex turned around, read from the current polygon rather than passed in.
        const index_t v = record.vertices[current.vertex_id];
        // The other end of the crossed edge.
        const index_t w = edge == current.vertex_id ? record.vertices[next3(edge)]
                                                    : record.vertices[edge];
        const auto& qv = polygons[q].vertices;
        local_index_t lq = NO_LID;
        // Locates the turning vertex in the adjacent polygon; if that polygon lacks it, the
        // adjacency is inconsistent and the step fails.
        for (local_index_t i = 0; i < 3; ++i) {
            if (qv[i] == v)
                lq = i;
        }
        if (lq == NO_LID)
            return false;
        current = PolygonVertex{q, lq};
        // The far edge is the other one touching v. Example: q = {12, 10, 13}, v = 10, w = 12
        // gives lq = 1; qv[2] = 13 is not w, so the crossed edge is prev3(1) = 0 (12 to 10) and
        // the far edge is 1 (10 to 13). This works whichever way q is oriented.
        edge = qv[next3(lq)] == w ? prev3(lq) : lq;
        return true;
    }
};

}  // namespace

namespace {

// Thrown once a walk takes more steps than there are polygons, which a consistent fan never needs.
[[noreturn]] void throw_unclosed_fan(index_t vertex) {
    throw VelmoraBasicException(
        "[SurfaceMesh::polygons_around_vertex] Adjacencies around vertex ", vertex,
        " never close (broken mesh)");
}

// Fills `result` (empty on entry) with the fan of `start`, in the documented order,
// using `buffer` (room for 3 * half polygon vertices); false, with `result` untouched,
// when one direction of the walk has more than half - 1 polygons.
// The walk goes both ways at once until the two fronts meet or both reach the border:
// each step waits for the polygon it crosses, and on a large mesh that is a cache miss,
// so two independent chains of half the length finish sooner than one. The
// counter-clockwise part goes upwards from the buffer's middle and the clockwise part
// downwards, so that the fan is in order once the clockwise part follows (closed fan)
// or precedes (border to border) the other, and is copied out once.
[[gnu::always_inline]] inline bool walk_fan(const FanStep& step, index_t vertex,
                                            const PolygonVertex& start, index_t bound,
                                            PolygonVertex* buffer, index_t half,
                                            PolygonsAroundVertex& result) {
    // Placement new because the stack buffer is raw storage with no constructed objects in it.
    const auto put = [buffer](index_t i, const PolygonVertex& pv) {
        new (buffer + i) PolygonVertex(pv);
    };
    // Filled: [low, high); the start at half.
    index_t low = half;
    index_t high = half + 1;
    // Forward fronts are written upward from half and backward fronts downward, so [low, high) is
    // always contiguous.
    put(half, start);
    PolygonVertex forward = start;
    // Forward crosses the edge ending at the start vertex, backward the edge leaving it, so the
    // two fronts turn in opposite directions.
    local_index_t forward_edge = prev3(start.vertex_id);
    PolygonVertex backward = start;
    local_index_t backward_edge = start.vertex_id;
    bool forward_open = true;
    bool backward_open = true;
    bool closed = false;
    for (index_t steps = 0; !closed && (forward_open || backward_open); ++steps) {
        // Counts rounds, not polygons, and compares with the polygon count passed as bound; a
        // broken adjacency cycle that never returns to the start throws here.
        if (steps > bound)
            throw_unclosed_fan(vertex);
        if (forward_open) {
            if (!step(forward, forward_edge)) {
                forward_open = false;
            } else if (forward == start || (low < half && forward == buffer[low])) {
                closed = true;
                break;
            } else if (high == 2 * half) {
                return false;
            } else {
                put(high++, forward);
            }
        }
        if (backward_open) {
            if (!step(backward, backward_edge)) {
                backward_open = false;
            } else if (backward == start || backward == buffer[high - 1]) {
                closed = true;
            } else if (low == 0) {
                return false;
            } else {
                put(--low, backward);
            }
        }
    }
    // Open fan, or closed fan walked only forward: buffer order from low to high is already border
    // to border or cyclic from the start.
    if (!closed || low == half) {
        result.assign(buffer + low, buffer + high);
        return true;
    }
    // Closed: the clockwise part ends the counter-clockwise cycle from the start.
    for (index_t i = low; i < half; ++i)
        put(high + (i - low), buffer[i]);
    result.assign(buffer + half, buffer + high + (half - low));
    return true;
}

// walk_fan with a heap buffer, doubled until the fan fits (no direction of a walk
// exceeds bound + 1 polygons).
[[gnu::noinline]] void collect_large_fan(const FanStep& step, index_t vertex,
                                         const PolygonVertex& start, index_t bound,
                                         index_t half, PolygonsAroundVertex& result) {
    for (;;) {
        // half doubles from stack_half: 96, 192 and so on. A retry repeats the walk from the start
        // because a failed walk leaves result untouched.
        half *= 2;
        // Three halves per buffer, as walk_fan needs for the closing copy.
        std::vector<PolygonVertex> buffer(3 * static_cast<std::size_t>(half));
        if (walk_fan(step, vertex, start, bound, buffer.data(), half, result))
            return;
    }
}

// Usual fans fit in a buffer on the stack: half of it each way from the start.
constexpr index_t stack_half = 48;

// The fan from that buffer: false, with `result` untouched, for a fan too large for it.
[[gnu::always_inline]] inline bool collect_small_fan(const FanStep& step, index_t vertex,
                                                     const PolygonVertex& start,
                                                     index_t bound,
                                                     PolygonsAroundVertex& result) {
    // 3 * 48 = 144 polygon vertices of raw aligned storage; forward may use up to 48 slots above
    // the start and backward 48 below it.
    alignas(PolygonVertex) unsigned char storage[3 * stack_half * sizeof(PolygonVertex)];
    return walk_fan(step, vertex, start, bound, reinterpret_cast<PolygonVertex*>(storage),
                    stack_half, result);
}

// Inlined into both fan queries: the walk is the hottest loop of the decimator, and a
// call per fan costs it measurably.
[[gnu::always_inline]] inline void collect_fan(const FanStep& step, index_t vertex,
                                               const PolygonVertex& start, index_t bound,
                                               PolygonsAroundVertex& result) {
    // The stack attempt runs first; only a fan with a direction longer than it allows pays for
    // heap buffers.
    if (!collect_small_fan(step, vertex, start, bound, result))
        collect_large_fan(step, vertex, start, bound, stack_half, result);
}

}  // namespace

template <index_t dimension>
PolygonsAroundVertex SurfaceMesh<dimension>::polygons_around_vertex(
    index_t vertex) const {
    ORVANE_CHECK_VERTEX(vertex, "polygons_around_vertex");
    PolygonsAroundVertex result;
    // The incident record gives both the starting polygon and the vertex's local index there, so
    // no search is needed to begin the walk.
    const PolygonVertex start = impl_->incident[vertex];
    if (start.polygon_id != NO_ID) {
        // The polygon count bounds the walk, so a corrupt cycle throws instead of looping.
        collect_fan(FanStep{impl_->polygons}, vertex, start, impl_->nb_polygons(),
                    result);
    }
    return result;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::small_fan(index_t vertex, PolygonsAroundVertex& fan) const {
    const PolygonVertex start = impl_->incident[vertex];
    // True with an empty fan for an isolated vertex; false only when the fan does not fit the
    // stack buffer, with fan left untouched.
    return start.polygon_id == NO_ID ||
           collect_small_fan(FanStep{impl_->polygons}, vertex, start,
                             impl_->nb_polygons(), fan);
}

template <index_t dimension>
PolygonsAroundVertex SurfaceMesh<dimension>::polygons_around_vertex(
    const PolygonVertex& start) const {
    // Checked here since FanStep would index the polygon table with the start unchecked.
    if (start.polygon_id >= nb_polygons() || start.vertex_id > 2) {
        throw VelmoraBasicException(
            "[SurfaceMesh::polygons_around_vertex] Polygon vertex ", start.string(),
            " out of range");
    }
    PolygonsAroundVertex result;
    // The vertex is read from the start, used only for the error message of an unclosed fan.
    collect_fan(FanStep{impl_->polygons}, polygon_vertex(start), start,
                impl_->nb_polygons(), result);
    return result;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_vertex_on_border(index_t vertex) const {
    ORVANE_CHECK_VERTEX(vertex, "is_vertex_on_border");
    const PolygonVertex start = impl_->incident[vertex];
    if (start.polygon_id == NO_ID)
        return false;
    // The incident polygon is often at an end of a border fan (the modifier puts it at
    // the start): answered there without walking around a vertex of high valence.
    const auto& adjacents = impl_->polygons[start.polygon_id].adjacents;
    // Either edge touching the vertex in its incident polygon being a border edge already proves
    // the vertex is on the border.
    if (adjacents[start.vertex_id] == NO_ID || adjacents[prev3(start.vertex_id)] == NO_ID)
        return true;
    const FanStep step{impl_->polygons};
    PolygonVertex current = start;
    local_index_t edge = prev3(start.vertex_id);
    // Walks one way only: reaching a border answers true; coming back to the start means the fan
    // is closed and the vertex is interior.
    for (index_t steps = 0; steps <= impl_->nb_polygons(); ++steps) {
        if (!step(current, edge))
            return true;
        if (current == start)
            return false;
    }
    // Reached after nb_polygons + 1 steps without closing or meeting a border.
    throw VelmoraBasicException(
        "[SurfaceMesh::is_vertex_on_border] Adjacencies around vertex ", vertex,
        " never close (broken mesh)");
}

namespace {

// The fan of a vertex one polygon at a time, in no documented order: from the incident
// polygon both ways at once, as walk_fan does, until the fronts meet or both reach the
// border. For searches that usually stop early.
class FanCursor {
public:
    // Stores the step by reference, so the FanStep must outlive the cursor; walk_fans_together
    // keeps it as a local for that reason.
    FanCursor(const FanStep& step, index_t vertex, const PolygonVertex& start,
              index_t bound)
        : step_(step),
          vertex_(vertex),
          bound_(bound),
          start_(start),
          forward_(start),
          forward_edge_(prev3(start.vertex_id)),
          backward_(start),
          backward_edge_(start.vertex_id),
          done_(start.polygon_id == NO_ID) {}

    // The next polygon of the fan; none once every one was given.
    std::optional<PolygonVertex> next() {
        // The start polygon is yielded first, before any step is taken.
        if (!started_) {
            started_ = true;
            if (!done_)
                return start_;
        }
        while (!done_ && (forward_open_ || backward_open_)) {
            // Fronts alternate, forward first since forward_turn_ starts false; a front that
            // reached the border is skipped on its turn.
            forward_turn_ = !forward_turn_;
            if (forward_turn_ ? !forward_open_ : !backward_open_)
                continue;
            auto& front = forward_turn_ ? forward_ : backward_;
            auto& edge = forward_turn_ ? forward_edge_ : backward_edge_;
            const auto& other = forward_turn_ ? backward_ : forward_;
            if (!step_(front, edge)) {
                (forward_turn_ ? forward_open_ : backward_open_) = false;
            } else if (++steps_ > bound_) {
                throw_unclosed_fan(vertex_);
            } else if (front == start_ || front == other) {
                done_ = true;
            } else {
                return front;
            }
        }
        // Set here too so that later calls return nothing at once.
        done_ = true;
        return std::nullopt;
    }

private:
    const FanStep& step_;
    index_t vertex_;
    index_t bound_;
    index_t steps_{0};
    PolygonVertex start_;
    PolygonVertex forward_;
    local_index_t forward_edge_;
    PolygonVertex backward_;
    local_index_t backward_edge_;
    bool forward_open_{true};
    bool backward_open_{true};
    bool forward_turn_{false};
    bool started_{false};
    bool done_;
};

}  // namespace

template <index_t dimension>
template <typename Visit>
int SurfaceMesh<dimension>::walk_fans_together(index_t a, index_t b,
                                               const Visit& visit) const {
    const FanStep step{impl_->polygons};
    const index_t bound = impl_->nb_polygons();
    // One cursor per vertex, both bounded by the polygon count.
    FanCursor cursors[2] = {FanCursor{step, a, impl_->incident[a], bound},
                            FanCursor{step, b, impl_->incident[b], bound}};
    // Advances the two fans one polygon each in turn, so the work is about twice the smaller fan.
    // Returns the index of the first cursor to run out (its fan was visited completely), or -1
    // when visit returns true.
    for (;;) {
        for (int k = 0; k < 2; ++k) {
            const auto pv = cursors[k].next();
            if (!pv)
                return k;
            if (visit(k, *pv))
                return -1;
        }
    }
}

template <index_t dimension>
bool SurfaceMesh<dimension>::are_vertices_joined(index_t a, index_t b) const {
    ORVANE_CHECK_VERTEX(a, "are_vertices_joined");
    ORVANE_CHECK_VERTEX(b, "are_vertices_joined");
    // A vertex is not counted as joined to itself.
    if (a == b)
        return false;
    const auto& polygons = impl_->polygons;
    const index_t ends[2] = {a, b};
    const int done = walk_fans_together(a, b, [&](int k, const PolygonVertex& pv) {
        const auto& vertices = polygons[pv.polygon_id].vertices;
        const index_t other = ends[1 - k];
        // Visiting a's fan looks for b in the polygon, and b's fan looks for a: an edge between
        // them appears in both fans, so whichever ends sooner decides.
        return vertices[0] == other || vertices[1] == other || vertices[2] == other;
    });
    // Some visited polygon holds both vertices, so an edge joins them.
    if (done < 0)
        return true;
    // A fan walked to its end without meeting the other vertex settles the question,
    // unless its vertex has other fans: then look through every fan of a.
    if (!is_vertex_pinched(ends[done]))
        return false;
    // A pinched end may share an edge with b in a fan the walk did not cover, so every fan of a is
    // searched.
    const auto around = vertices_around_vertex_in_every_fan(a);
    return std::find(around.begin(), around.end(), b) != around.end();
}

template <index_t dimension>
std::optional<PolygonEdgesAroundEdge>
SurfaceMesh<dimension>::edge_polygons_from_smaller_fan(
    const std::array<index_t, 2>& vertices) const {
    // A pinched vertex has other fans beyond its incident one, which this walk would miss; the
    // caller then falls back to full fan scans.
    if (is_vertex_pinched(vertices[0]) || is_vertex_pinched(vertices[1]))
        return std::nullopt;
    const auto& polygons = impl_->polygons;
    PolygonEdgesAroundEdge forward;
    PolygonEdgesAroundEdge backward;
    // The fan of vertices[1], walked to its end, holds every polygon of the edge.
    const int done =
        walk_fans_together(vertices[0], vertices[1], [&](int k, const PolygonVertex& pv) {
            // Only vertices[1]'s fan is collected; vertices[0]'s cursor only paces the walk so it
            // stops early when vertices[1] has the larger fan.
            if (k == 1) {
                const auto& pvs = polygons[pv.polygon_id].vertices;
                // vertices[0] just before vertices[1] in the polygon means edge prev3 runs from
                // vertices[0] to vertices[1]; just after it means edge pv.vertex_id runs the other
                // way.
                if (pvs[prev3(pv.vertex_id)] == vertices[0])
                    forward.emplace_back(pv.polygon_id, prev3(pv.vertex_id));
                if (pvs[next3(pv.vertex_id)] == vertices[0])
                    backward.emplace_back(pv.polygon_id, pv.vertex_id);
            }
            // Never stops the walk: the fan of vertices[1] must be seen to its end to hold every
            // polygon of the edge.
            return false;
        });
    // Several polygon edges one way need the order of the fan of vertices[0].
    if (done != 1 || forward.size() > 1 || backward.size() > 1)
        return std::nullopt;
    // Forward polygon edges come first, then backward ones, the same order
    // polygons_from_edge_vertices returns.
    forward.insert(forward.end(), backward.begin(), backward.end());
    return forward;
}

template <index_t dimension>
VerticesAroundVertex SurfaceMesh<dimension>::vertices_around_vertex(
    index_t vertex) const {
    VerticesAroundVertex result;
    // Only the incident fan is used; a pinched vertex's other fans need
    // vertices_around_vertex_in_every_fan.
    add_fan_neighbours(polygons_around_vertex(vertex), result);
    return result;
}

template <index_t dimension>
void SurfaceMesh<dimension>::add_fan_neighbours(const PolygonsAroundVertex& fan,
                                                VerticesAroundVertex& result) const {
    // A linear search is fastest for ordinary valences; beyond, a set keeps a vertex of
    // high valence (the hub of a large fan) from costing the square of it.
    constexpr std::size_t linear_limit = 32;
    // Stays empty, with no allocation, unless the result grows past the linear limit.
    absl::flat_hash_set<index_t> seen;
    const auto add = [&result, &seen](index_t v) {
        if (result.size() < linear_limit) {
            if (std::find(result.begin(), result.end(), v) == result.end())
                result.push_back(v);
            return;
        }
        // Seeded once with everything found so far, including entries from earlier calls that
        // share result, so duplicates are still caught after the switch.
        if (seen.empty())
            seen.insert(result.begin(), result.end());
        if (seen.insert(v).second)
            result.push_back(v);
    };
    for (const auto& pv : fan) {
        const auto& pvs = impl_->polygons[pv.polygon_id].vertices;
        // Each fan polygon contributes the two other corners; an interior neighbour appears in two
        // polygons and is kept once.
        add(pvs[next3(pv.vertex_id)]);
        add(pvs[prev3(pv.vertex_id)]);
    }
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::nb_inactive_polygons() const {
    return inactive_.count;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_polygon_inactive(index_t polygon) const {
    const auto& flags = inactive_.flags;
    // The flag array may be shorter than the polygon table; polygons past its end count as active.
    return polygon < flags.size() && flags[polygon] != 0;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::has_pinched_vertices() const {
    return !impl_->pinched.empty();
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_vertex_pinched(index_t vertex) const {
    // The emptiness test skips the hash lookup on the usual mesh without pinched vertices.
    return !impl_->pinched.empty() && impl_->pinched.contains(vertex);
}

template <index_t dimension>
absl::Span<const index_t> SurfaceMesh<dimension>::pinched_fan_polygons(
    index_t vertex) const {
    // An empty span means the vertex is not pinched.
    const auto it = impl_->pinched.find(vertex);
    if (it == impl_->pinched.end())
        return {};
    return it->second;
}

template <index_t dimension>
absl::InlinedVector<PolygonsAroundVertex, 1> SurfaceMesh<dimension>::other_fans(
    index_t vertex) const {
    absl::InlinedVector<PolygonsAroundVertex, 1> fans;
    const auto recorded = pinched_fan_polygons(vertex);
    if (recorded.empty())
        return fans;
    const auto incident = polygons_around_vertex(vertex);
    const auto holds = [](const PolygonsAroundVertex& fan, index_t polygon) {
        return std::any_of(fan.begin(), fan.end(), [polygon](const PolygonVertex& pv) {
            return pv.polygon_id == polygon;
        });
    };
    // Each recorded polygon starts a new fan unless it does not use the vertex or already lies in
    // the incident fan or a fan found earlier, so each fan is walked once.
    for (const index_t polygon : recorded) {
        const auto local = vertex_in_polygon(polygon, vertex);
        if (!local || holds(incident, polygon) ||
            std::any_of(fans.begin(), fans.end(), [&holds, polygon](const auto& fan) {
                return holds(fan, polygon);
            }))
            continue;
        // Walked from that polygon's own corner, since the vertex's incident record points into
        // another fan.
        fans.push_back(polygons_around_vertex(PolygonVertex{polygon, *local}));
    }
    return fans;
}

template <index_t dimension>
PolygonsAroundVertex SurfaceMesh<dimension>::polygons_around_vertex_in_every_fan(
    index_t vertex) const {
    // The incident fan first, then each other fan whole, each in its own walk order.
    auto result = polygons_around_vertex(vertex);
    for (const auto& fan : other_fans(vertex))
        result.insert(result.end(), fan.begin(), fan.end());
    return result;
}

template <index_t dimension>
VerticesAroundVertex SurfaceMesh<dimension>::vertices_around_vertex_in_every_fan(
    index_t vertex) const {
    VerticesAroundVertex result;
    add_fan_neighbours(polygons_around_vertex(vertex), result);
    for (const auto& fan : other_fans(vertex))
        add_fan_neighbours(fan, result);
    return result;
}

// ---- Polygons --------------------------------------------------------------------

template <index_t dimension>
index_t SurfaceMesh<dimension>::nb_polygons() const {
    return impl_->nb_polygons();
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::polygon_vertex(
    const PolygonVertex& polygon_vertex) const {
    ORVANE_CHECK_POLYGON(polygon_vertex.polygon_id, "polygon_vertex");
    ORVANE_CHECK_LOCAL(polygon_vertex.vertex_id, "polygon_vertex");
    return impl_->polygons[polygon_vertex.polygon_id].vertices[polygon_vertex.vertex_id];
}

template <index_t dimension>
const std::array<index_t, 3>& SurfaceMesh<dimension>::polygon_vertices(
    index_t polygon) const {
    ORVANE_CHECK_POLYGON(polygon, "polygon_vertices");
    return impl_->polygons[polygon].vertices;
}

template <index_t dimension>
std::optional<local_index_t> SurfaceMesh<dimension>::vertex_in_polygon(
    index_t polygon, index_t vertex) const {
    // Goes through polygon_vertices, so an out-of-range polygon throws; the first matching corner
    // is returned.
    const auto& pvs = polygon_vertices(polygon);
    for (local_index_t i = 0; i < 3; ++i) {
        if (pvs[i] == vertex)
            return i;
    }
    return std::nullopt;
}

template <index_t dimension>
index_t SurfaceMesh<dimension>::polygon_edge_vertex(const PolygonEdge& polygon_edge,
                                                    local_index_t vertex) const {
    ORVANE_CHECK_POLYGON(polygon_edge.polygon_id, "polygon_edge_vertex");
    ORVANE_CHECK_LOCAL(polygon_edge.edge_id, "polygon_edge_vertex");
    // An edge has two ends: 0 is the start corner edge_id, 1 the end corner next3(edge_id).
    if (vertex > 1)
        throw_out_of_range("polygon_edge_vertex", "Edge vertex", vertex, 2);
    const auto& pvs = impl_->polygons[polygon_edge.polygon_id].vertices;
    return vertex == 0 ? pvs[polygon_edge.edge_id] : pvs[next3(polygon_edge.edge_id)];
}

template <index_t dimension>
std::array<index_t, 2> SurfaceMesh<dimension>::polygon_edge_vertices(
    const PolygonEdge& polygon_edge) const {
    ORVANE_CHECK_POLYGON(polygon_edge.polygon_id, "polygon_edge_vertices");
    ORVANE_CHECK_LOCAL(polygon_edge.edge_id, "polygon_edge_vertices");
    const auto& pvs = impl_->polygons[polygon_edge.polygon_id].vertices;
    // Edge e runs from corner e to corner next3(e): edge 2 of {10, 11, 12} is (12, 10).
    return {{pvs[polygon_edge.edge_id], pvs[next3(polygon_edge.edge_id)]}};
}

template <index_t dimension>
PolygonVertex SurfaceMesh<dimension>::next_polygon_vertex(const PolygonVertex& pv) const {
    ORVANE_CHECK_LOCAL(pv.vertex_id, "next_polygon_vertex");
    // Only the local index is checked; the polygon index is carried over unchecked.
    return PolygonVertex{pv.polygon_id, next3(pv.vertex_id)};
}
template <index_t dimension>
PolygonVertex SurfaceMesh<dimension>::previous_polygon_vertex(
    const PolygonVertex& pv) const {
    ORVANE_CHECK_LOCAL(pv.vertex_id, "previous_polygon_vertex");
    return PolygonVertex{pv.polygon_id, prev3(pv.vertex_id)};
}
template <index_t dimension>
PolygonEdge SurfaceMesh<dimension>::next_polygon_edge(const PolygonEdge& pe) const {
    ORVANE_CHECK_LOCAL(pe.edge_id, "next_polygon_edge");
    return PolygonEdge{pe.polygon_id, next3(pe.edge_id)};
}
template <index_t dimension>
PolygonEdge SurfaceMesh<dimension>::previous_polygon_edge(const PolygonEdge& pe) const {
    ORVANE_CHECK_LOCAL(pe.edge_id, "previous_polygon_edge");
    return PolygonEdge{pe.polygon_id, prev3(pe.edge_id)};
}

template <index_t dimension>
std::optional<index_t> SurfaceMesh<dimension>::polygon_adjacent(
    const PolygonEdge& polygon_edge) const {
    ORVANE_CHECK_POLYGON(polygon_edge.polygon_id, "polygon_adjacent");
    ORVANE_CHECK_LOCAL(polygon_edge.edge_id, "polygon_adjacent");
    const index_t q =
        impl_->polygons[polygon_edge.polygon_id].adjacents[polygon_edge.edge_id];
    // NO_ID marks a border edge and becomes an empty optional.
    if (q == NO_ID)
        return std::nullopt;
    return q;
}

template <index_t dimension>
const std::array<index_t, 3>& SurfaceMesh<dimension>::polygon_adjacents(
    index_t polygon) const {
    ORVANE_CHECK_POLYGON(polygon, "polygon_adjacents");
    return impl_->polygons[polygon].adjacents;
}

template <index_t dimension>
std::optional<PolygonEdge> SurfaceMesh<dimension>::polygon_adjacent_edge(
    const PolygonEdge& polygon_edge) const {
    const auto adjacent = polygon_adjacent(polygon_edge);
    // An adjacent index outside the table yields no edge rather than a read past the end.
    if (!adjacent || *adjacent >= impl_->nb_polygons())
        return std::nullopt;
    const auto [a, b] = polygon_edge_vertices(polygon_edge);
    const auto& qv = impl_->polygons[*adjacent].vertices;
    local_index_t same_direction = NO_LID;
    for (local_index_t e = 0; e < 3; ++e) {
        // The opposite direction is returned at once, as for a consistently oriented neighbour.
        // Example: edge (5, 8) with neighbour {8, 5, 9} gives edge 0.
        if (qv[e] == b && qv[next3(e)] == a)
            return PolygonEdge{*adjacent, e};
        if (qv[e] == a && qv[next3(e)] == b)
            same_direction = e;
    }
    // Otherwise the neighbour runs the edge the same way (inverted neighbour) and that edge is
    // used; a neighbour lacking the edge yields nothing.
    if (same_direction != NO_LID)
        return PolygonEdge{*adjacent, same_direction};
    return std::nullopt;
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_edge_on_border(const PolygonEdge& polygon_edge) const {
    // A border edge is one without an adjacent polygon, whatever its other neighbours.
    return !polygon_adjacent(polygon_edge).has_value();
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_polygon_on_border(index_t polygon) const {
    ORVANE_CHECK_POLYGON(polygon, "is_polygon_on_border");
    const auto& adj = impl_->polygons[polygon].adjacents;
    return adj[0] == NO_ID || adj[1] == NO_ID || adj[2] == NO_ID;
}

namespace {

// Turns around the vertex `pv` from the polygon edge `edge` of pv's polygon (one of the
// two edges touching the vertex) until an edge without adjacent is found, and returns
// it. Bounded by `bound` steps.
template <typename Step>
PolygonEdge turn_to_border(const Step& step, PolygonVertex pv, local_index_t edge,
                           index_t bound, const char* operation) {
    // Checks the current edge before stepping, so when the first edge is already a border edge no
    // step is taken; bound + 1 tries before giving up.
    for (index_t steps = 0; steps <= bound; ++steps) {
        if (step.polygons[pv.polygon_id].adjacents[edge] == NO_ID) {
            return PolygonEdge{pv.polygon_id, edge};
        }
        // A failed step here is not a border: the adjacency existed, since NO_ID was tested above.
        if (!step(pv, edge)) {
            // The adjacency leads to a polygon that does not use the vertex.
            break;
        }
    }
    throw VelmoraBasicException("[SurfaceMesh::", operation,
                                "] No border edge found around the vertex (broken mesh)");
}

}  // namespace

template <index_t dimension>
PolygonEdge SurfaceMesh<dimension>::next_on_border(const PolygonEdge& border_edge) const {
    if (!is_edge_on_border(border_edge)) {
        throw VelmoraBasicException("[SurfaceMesh::next_on_border] Polygon edge ",
                                    border_edge.string(), " is not on the border");
    }
    const FanStep step{impl_->polygons};
    // Turns around the border edge's end corner starting from the edge leaving it: if edge `end`
    // is a border edge too, it is the next one at once.
    const local_index_t end = next3(border_edge.edge_id);
    return turn_to_border(step, PolygonVertex{border_edge.polygon_id, end}, end,
                          impl_->nb_polygons(), "next_on_border");
}

template <index_t dimension>
PolygonEdge SurfaceMesh<dimension>::previous_on_border(
    const PolygonEdge& border_edge) const {
    if (!is_edge_on_border(border_edge)) {
        throw VelmoraBasicException("[SurfaceMesh::previous_on_border] Polygon edge ",
                                    border_edge.string(), " is not on the border");
    }
    const FanStep step{impl_->polygons};
    // Turns around the start corner from the edge entering it, prev3(start), toward the previous
    // border edge.
    const local_index_t start = border_edge.edge_id;
    return turn_to_border(step, PolygonVertex{border_edge.polygon_id, start},
                          prev3(start), impl_->nb_polygons(), "previous_on_border");
}

template <index_t dimension>
PolygonEdgesAroundEdge SurfaceMesh<dimension>::polygons_from_edge_vertices(
    const std::array<index_t, 2>& vertices) const {
    ORVANE_CHECK_VERTEX(vertices[0], "polygons_from_edge_vertices");
    ORVANE_CHECK_VERTEX(vertices[1], "polygons_from_edge_vertices");
    PolygonsAroundVertex fan;
    // A fan too large for the stack buffer makes the partner's fan worth trying first, since
    // walk_fans_together stops at the smaller of the two.
    if (!small_fan(vertices[0], fan)) {
        // A vertex of high valence: its partner's fan is usually the smaller.
        if (auto found = edge_polygons_from_smaller_fan(vertices))
            return *std::move(found);
        fan = polygons_around_vertex(vertices[0]);
    }
    // Forward holds edges running vertices[0] to vertices[1]; backward those running the other
    // way. Forward come first in the result.
    PolygonEdgesAroundEdge forward;
    PolygonEdgesAroundEdge backward;
    for (const auto& pv : fan) {
        const auto& pvs = impl_->polygons[pv.polygon_id].vertices;
        if (pvs[next3(pv.vertex_id)] == vertices[1]) {
            forward.emplace_back(pv.polygon_id, pv.vertex_id);
        }
        if (pvs[prev3(pv.vertex_id)] == vertices[1]) {
            backward.emplace_back(pv.polygon_id, prev3(pv.vertex_id));
        }
    }
    if (forward.empty() && backward.empty()) {
        // vertices[0] may be non-manifold with the edge in another fan than its
        // incident one: look from the other end.
        for (const auto& pv : polygons_around_vertex(vertices[1])) {
            const auto& pvs = impl_->polygons[pv.polygon_id].vertices;
            if (pvs[prev3(pv.vertex_id)] == vertices[0]) {
                forward.emplace_back(pv.polygon_id, prev3(pv.vertex_id));
            }
            if (pvs[next3(pv.vertex_id)] == vertices[0]) {
                backward.emplace_back(pv.polygon_id, pv.vertex_id);
            }
        }
    }
    if (forward.empty() && backward.empty()) {
        // Both ends may point into other fans than the edge's where several meet.
        for (const auto& fan : other_fans(vertices[0])) {
            for (const auto& pv : fan) {
                const auto& pvs = impl_->polygons[pv.polygon_id].vertices;
                if (pvs[next3(pv.vertex_id)] == vertices[1])
                    forward.emplace_back(pv.polygon_id, pv.vertex_id);
                if (pvs[prev3(pv.vertex_id)] == vertices[1])
                    backward.emplace_back(pv.polygon_id, prev3(pv.vertex_id));
            }
        }
    }
    forward.insert(forward.end(), backward.begin(), backward.end());
    return forward;
}

template <index_t dimension>
std::optional<PolygonEdge> SurfaceMesh<dimension>::polygon_edge_from_vertices(
    index_t from, index_t to) const {
    ORVANE_CHECK_VERTEX(from, "polygon_edge_from_vertices");
    ORVANE_CHECK_VERTEX(to, "polygon_edge_from_vertices");
    PolygonsAroundVertex fan;
    if (!small_fan(from, fan)) {
        // The combined result lists forward edges first, so its front runs from `from` exactly
        // when some polygon has the edge in that direction.
        if (const auto found = edge_polygons_from_smaller_fan({{from, to}})) {
            // The edge running from `from` comes first.
            if (!found->empty() && polygon_edge_vertex(found->front(), 0) == from)
                return found->front();
            // Only backward edges exist: no polygon edge runs from `from` to `to`.
            return std::nullopt;
        }
        fan = polygons_around_vertex(from);
    }
    for (const auto& pv : fan) {
        // Edge pv.vertex_id leaves `from`; its end is the next corner.
        if (impl_->polygons[pv.polygon_id].vertices[next3(pv.vertex_id)] == to) {
            return PolygonEdge{pv.polygon_id, pv.vertex_id};
        }
    }
    // `from` may be non-manifold: look from the other end.
    for (const auto& pv : polygons_around_vertex(to)) {
        // From `to`'s fan, the edge ending at `to` is prev3 of its corner and starts at `from`
        // when the previous corner is `from`.
        if (impl_->polygons[pv.polygon_id].vertices[prev3(pv.vertex_id)] == from) {
            return PolygonEdge{pv.polygon_id, prev3(pv.vertex_id)};
        }
    }
    // Both ends may point into other fans than the edge's where several meet.
    for (const auto& fan : other_fans(from)) {
        for (const auto& pv : fan) {
            if (impl_->polygons[pv.polygon_id].vertices[next3(pv.vertex_id)] == to)
                return PolygonEdge{pv.polygon_id, pv.vertex_id};
        }
    }
    return std::nullopt;
}

// ---- Geometry --------------------------------------------------------------------

template <index_t dimension>
Triangle<dimension> SurfaceMesh<dimension>::triangle(index_t polygon) const {
    const auto& pvs = polygon_vertices(polygon);
    // Corner order follows the polygon, so the triangle keeps its orientation.
    return Triangle<dimension>{impl_->points[pvs[0]], impl_->points[pvs[1]],
                               impl_->points[pvs[2]]};
}

template <index_t dimension>
Segment<dimension> SurfaceMesh<dimension>::polygon_edge_segment(
    const PolygonEdge& polygon_edge) const {
    const auto v = polygon_edge_vertices(polygon_edge);
    return Segment<dimension>{impl_->points[v[0]], impl_->points[v[1]]};
}

template <index_t dimension>
double SurfaceMesh<dimension>::polygon_signed_area(index_t polygon) const {
    // The explicit instantiations are for dimension 2 only.
    static_assert(dimension == 2, "signed area is defined in the plane");
    const auto& pvs = polygon_vertices(polygon);
    const auto& a = impl_->points[pvs[0]];
    const auto& b = impl_->points[pvs[1]];
    const auto& c = impl_->points[pvs[2]];
    // Half the cross product of (b - a) and (c - a): positive for counter-clockwise corners.
    // Example: (0,0), (1,0), (0,1) gives 0.5 * (1*1 - 0*0) = 0.5.
    return 0.5 * ((b.value(0) - a.value(0)) * (c.value(1) - a.value(1)) -
                  (b.value(1) - a.value(1)) * (c.value(0) - a.value(0)));
}

template <index_t dimension>
double SurfaceMesh<dimension>::polygon_area(index_t polygon) const {
    return std::abs(polygon_signed_area(polygon));
}

template <index_t dimension>
Point<dimension> SurfaceMesh<dimension>::polygon_barycenter(index_t polygon) const {
    const auto& pvs = polygon_vertices(polygon);
    return (impl_->points[pvs[0]] + impl_->points[pvs[1]] + impl_->points[pvs[2]]) / 3.;
}

template <index_t dimension>
double SurfaceMesh<dimension>::edge_length(const PolygonEdge& polygon_edge) const {
    return polygon_edge_segment(polygon_edge).length();
}

template <index_t dimension>
Point<dimension> SurfaceMesh<dimension>::edge_barycenter(
    const PolygonEdge& polygon_edge) const {
    return polygon_edge_segment(polygon_edge).barycenter();
}

template <index_t dimension>
bool SurfaceMesh<dimension>::is_polygon_degenerated(index_t polygon) const {
    // Longest of the three edge lengths, starting from zero.
    double longest = 0;
    for (local_index_t e = 0; e < 3; ++e) {
        longest = std::max(longest, edge_length(PolygonEdge{polygon, e}));
    }
    // Written as a negated comparison so that a NaN length also counts as degenerate; a triangle
    // whose edges are all within epsilon is degenerate without computing an area.
    if (!(longest > GLOBAL_EPSILON))
        return true;
    // The smallest height is the one onto the longest edge.
    return 2 * polygon_area(polygon) / longest <= GLOBAL_EPSILON;
}

template <index_t dimension>
BoundingBox<dimension> SurfaceMesh<dimension>::bounding_box() const {
    BoundingBox<dimension> box;
    // Every point counts, isolated vertices included.
    for (const auto& p : impl_->points)
        box.add_point(p);
    return box;
}

template <index_t dimension>
AttributeManager& SurfaceMesh<dimension>::polygon_attribute_manager() const {
    return impl_->polygon_attributes;
}

// ---- Edges -----------------------------------------------------------------------

template <index_t dimension>
void SurfaceMesh<dimension>::enable_edges() const {
    // Already enabled: the existing set and its edge numbering are kept.
    if (impl_->edges)
        return;
    auto edges = std::make_unique<SurfaceEdges<dimension>>();
    auto& e = *edges->impl_;
    // Each interior edge is seen twice and each border edge once, so reserving
    // (3 F + B) / 2 entries is exact on a manifold surface with adjacencies computed.
    std::size_t nb_border = 0;
    for (const auto& record : impl_->polygons) {
        const auto& adj = record.adjacents;
        nb_border += (adj[0] == NO_ID) + (adj[1] == NO_ID) + (adj[2] == NO_ID);
    }
    // Example: two triangles sharing one edge have F = 2 and B = 4, so (6 + 4) / 2 = 5 edges.
    const std::size_t expected = (3 * impl_->polygons.size() + nb_border) / 2;
    e.vertices.reserve(expected);
    e.edge_of_vertices.reserve(expected);
    const auto& polygons = impl_->polygons;
    // Each probe lands at a random place of the map: prefetch a few polygons ahead.
    constexpr index_t ahead = 8;
    for (index_t p = 0; p < polygons.size(); ++p) {
        // Prefetches the three pairs of the polygon eight ahead, so their map slots are loading
        // while this one is processed.
        if (p + ahead < polygons.size()) {
            const auto& next = polygons[p + ahead].vertices;
            for (local_index_t i = 0; i < 3; ++i)
                e.prefetch({{next[i], next[i == 2 ? 0 : i + 1]}});
        }
        const auto& pvs = polygons[p].vertices;
        for (local_index_t i = 0; i < 3; ++i) {
            const index_t a = pvs[i];
            const index_t b = pvs[i == 2 ? 0 : i + 1];
            // An adjacent polygon seen before that really has this edge created it
            // already: skipping it halves the map probes on a manifold surface.
            const index_t q = polygons[p].adjacents[i];
            // Only a neighbour earlier in the loop has been processed; it must really hold both
            // ends, since an inconsistent adjacency could otherwise skip an edge nobody created.
            if (q < p) {
                const auto& qv = polygons[q].vertices;
                const bool has_a = qv[0] == a || qv[1] == a || qv[2] == a;
                const bool has_b = qv[0] == b || qv[1] == b || qv[2] == b;
                if (has_a && has_b)
                    continue;
            }
            // find_or_create keeps one edge per unordered pair, so an edge met again, for example
            // from a non-manifold neighbour, is not duplicated.
            e.find_or_create({{a, b}});
        }
    }
    // One attribute slot per edge created, sized after the build.
    e.edge_attributes.resize(static_cast<index_t>(e.vertices.size()));
    // Installed last: while the set is built, or if building throws, are_edges_enabled stays
    // false.
    impl_->edges = std::move(edges);
}

template <index_t dimension>
void SurfaceMesh<dimension>::disable_edges() const {
    if (impl_->edges) {
        // Enabled again, they are numbered afresh.
        impl_->edges.reset();
        record_renumbering();
    }
}

template <index_t dimension>
bool SurfaceMesh<dimension>::are_edges_enabled() const {
    return impl_->edges != nullptr;
}

template <index_t dimension>
const SurfaceEdges<dimension>& SurfaceMesh<dimension>::edges() const {
    // Edges are never built lazily here; enable_edges must have run.
    if (!impl_->edges) {
        throw VelmoraBasicException(
            "[SurfaceMesh::edges] Edges are not enabled (call enable_edges first)");
    }
    return *impl_->edges;
}

template <index_t dimension>
std::size_t SurfaceMesh<dimension>::allocated_bytes() const {
    // Sums capacities of the mesh tables, the vertex and polygon attribute stores and the inactive
    // flags.
    std::size_t bytes = impl_->points.capacity() * sizeof(Point<dimension>) +
                        impl_->incident.capacity() * sizeof(PolygonVertex) +
                        impl_->polygons.capacity() * sizeof(internal::PolygonRecord) +
                        inactive_.flags.capacity() +
                        vertex_attribute_manager().allocated_bytes() +
                        impl_->polygon_attributes.allocated_bytes();
    // The edge set counts only while enabled.
    if (impl_->edges)
        bytes += impl_->edges->allocated_bytes();
    return bytes;
}

// Explicit instantiations: the template members defined here are compiled for dimension 2.
template class SurfaceEdges<2>;
template class SurfaceMesh<2>;

}  // namespace orvane
