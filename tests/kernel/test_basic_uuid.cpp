/*
 * Tests the uuid type: its 36-character lower-case text form, parsing that accepts either case and
 * rejects malformed text, distinct ids from several threads and across a fork, bits that vary, and
 * order, equality and hashing that agree with each other. It also tests Identifier, which pairs a
 * uuid with an optional name, and checks that meshes keep their id through clone and move. The
 * fork test uses POSIX pipe, fork and waitpid, so the file needs a POSIX system.
 */
#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash_testing.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <orvane/kernel/basic/identifier.hpp>
#include <orvane/kernel/basic/uuid.hpp>
#include <orvane/kernel/mesh/point_set.hpp>
#include <orvane/kernel/mesh/triangulated_surface.hpp>

namespace orvane {
namespace {

// Only lower-case hex digits pass, since string() must never emit upper case.
bool is_lower_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(Uuid, TextFormIsLowerCaseEightFourFourFourTwelve) {
    for (int i = 0; i < 100; ++i) {
        const std::string text = uuid{}.string();
        ASSERT_EQ(text.size(), 36u) << text;
        for (std::size_t c = 0; c < text.size(); ++c) {
            // The hyphen positions of the 8-4-4-4-12 form: 8, then 8+1+4=13, 18 and 23; with 32
            // hex digits that makes 36 characters.
            if (c == 8 || c == 13 || c == 18 || c == 23) {
                EXPECT_EQ(text[c], '-') << text;
            } else {
                EXPECT_TRUE(is_lower_hex(text[c])) << text;
            }
        }
    }
}

TEST(Uuid, TextRoundTripsAndRejectsMalformedText) {
    const uuid id;
    const auto parsed = uuid::from_string(id.string());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, id);

    // Upper case is accepted on input and printed back in lower case. high() holds the first 16
    // hex digits (0123abcd, 4567, 89ab) and low() the last 16, so the text is read most
    // significant digit first.
    const auto upper = uuid::from_string("0123ABCD-4567-89ab-CDEF-0123456789AB");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->string(), "0123abcd-4567-89ab-cdef-0123456789ab");
    EXPECT_EQ(upper->high(), 0x0123abcd456789abULL);
    EXPECT_EQ(upper->low(), 0xcdef0123456789abULL);

    // Rejected in turn: empty text, 35 and 37 characters, '0' where the first hyphen belongs, the
    // non-hex 'g', and '{' at the start.
    for (const char* bad :
         {"", "0123abcd-4567-89ab-cdef-0123456789a",
          "0123abcd-4567-89ab-cdef-0123456789abc", "0123abcd04567-89ab-cdef-0123456789ab",
          "0123abcd-4567-89ab-cdef-0123456789ag",
          "{123abcd-4567-89ab-cdef-0123456789ab"}) {
        EXPECT_FALSE(uuid::from_string(bad).has_value()) << bad;
    }
}

TEST(Uuid, NewIdsAreDistinctAcrossThreads) {
    constexpr int per_thread = 2000;
    // Each thread appends only to its own vector, so storing the ids needs no lock.
    std::vector<std::vector<uuid>> made(4);
    std::vector<std::thread> threads;
    for (auto& ids : made) {
        threads.emplace_back([&ids] {
            for (int i = 0; i < per_thread; ++i) {
                ids.emplace_back();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Both absl and std hashing are exercised; a false .second from insert flags a duplicate id.
    absl::flat_hash_set<uuid> seen;
    std::unordered_set<uuid> seen_std;
    for (const auto& ids : made) {
        for (const auto& id : ids) {
            EXPECT_TRUE(seen.insert(id).second) << id.string();
            seen_std.insert(id);
        }
    }
    EXPECT_EQ(seen.size(), seen_std.size());
    EXPECT_EQ(seen.size(), 4u * per_thread);
}

// A forked child inherits the parent's generator; the ids made after the fork must
// still differ between the two.
TEST(Uuid, ForkedChildMakesOtherIds) {
    const uuid before;  // the generator exists before the fork
    static_cast<void>(before);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The child runs only the branch below and leaves it through _exit, so it never returns into
    // the test runner's code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child closes the read end and writes its id. It exits 0 only if all bytes were written,
    // 1 on a short write and 2 on an exception. _exit skips destructors and atexit handlers
    // inherited from the parent.
    if (child == 0) {
        close(pipe_ends[0]);
        try {
            const std::string text = uuid{}.string();
            const auto written = write(pipe_ends[1], text.data(), text.size());
            _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    // The parent must close its own write end, or read would never see end of file once the child
    // has exited.
    close(pipe_ends[1]);
    const std::string parent = uuid{}.string();
    std::string from_child;
    char buffer[64];
    // Reads until end of file (0) or an error; a read interrupted by a signal (EINTR) is retried.
    for (;;) {
        const auto got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got > 0) {
            from_child.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Checks that the child exited normally with status 0, meaning its whole id was written.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(from_child.size(), 36u);
    EXPECT_NE(from_child, parent);
}

TEST(Uuid, BitsAreNotStuck) {
    // Every one of the 128 bits takes both values over a few hundred ids: a generator
    // that leaves a half or a word constant would fail here.
    std::uint64_t high_or = 0, low_or = 0;
    // AND starts from all ones and OR from zero; a bit stuck at 1 keeps AND nonzero, and a bit
    // stuck at 0 keeps OR below all ones.
    std::uint64_t high_and = ~0ULL, low_and = ~0ULL;
    for (int i = 0; i < 256; ++i) {
        const uuid id;
        high_or |= id.high();
        low_or |= id.low();
        high_and &= id.high();
        low_and &= id.low();
    }
    EXPECT_EQ(high_or, ~0ULL);
    EXPECT_EQ(low_or, ~0ULL);
    EXPECT_EQ(high_and, 0ULL);
    EXPECT_EQ(low_and, 0ULL);
}

TEST(Uuid, OrderEqualityAndHashAgree) {
    // Fifty fresh ids plus a copy of the first: 51 entries but 50 distinct values, hence a set
    // size of 50.
    std::vector<uuid> ids(50);
    ids.push_back(ids.front());
    std::vector<uuid> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // The order of values is the order of their text forms.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_LE(sorted[i - 1].string(), sorted[i].string());
        EXPECT_TRUE(sorted[i - 1] <= sorted[i]);
    }
    EXPECT_EQ(std::set<uuid>(ids.begin(), ids.end()).size(), 50u);
    const uuid copy = ids.front();
    EXPECT_EQ(copy, ids.front());
    EXPECT_FALSE(copy != ids.front());
    EXPECT_EQ(std::hash<uuid>{}(copy), std::hash<uuid>{}(ids.front()));
    EXPECT_EQ(absl::Hash<uuid>{}(copy), absl::Hash<uuid>{}(ids.front()));
    // absl's checker verifies that values comparing equal hash equally across the listed ids.
    EXPECT_TRUE(absl::VerifyTypeImplementsAbslHashCorrectly(
        {ids[0], ids[1], ids[2],
         *uuid::from_string("00000000-0000-0000-0000-000000000000")}));
}

// A default Identifier has no name but still gets an id of its own, distinct from the named one's.
TEST(Identifier, IdAndOptionalName) {
    Identifier anonymous;
    EXPECT_FALSE(anonymous.name().has_value());
    Identifier named{"curve"};
    ASSERT_TRUE(named.name().has_value());
    EXPECT_EQ(*named.name(), "curve");
    EXPECT_NE(anonymous.id(), named.id());

    const uuid chosen;
    named.set_id(chosen);
    named.set_name("border");
    EXPECT_EQ(named.id(), chosen);
    EXPECT_EQ(*named.name(), "border");

    // A copy carries both the id and the name; clear_name then removes only the name.
    const Identifier copy = named;
    EXPECT_EQ(copy.id(), chosen);
    EXPECT_EQ(*copy.name(), "border");
    named.clear_name();
    EXPECT_FALSE(named.name().has_value());

    const Identifier given{chosen, std::string{"given"}};
    EXPECT_EQ(given.id(), chosen);
    EXPECT_EQ(given.name(), std::optional<std::string_view>{"given"});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_FALSE((Identifier{chosen, std::nullopt}.name().has_value()));
}

// Meshes are the input components whose uuid names their macro entities: each has its
// own id, a clone and a move keep it.
TEST(Identifier, MeshesCarryTheirIdThroughCloneAndMove) {
    // Two default meshes get different ids; a clone keeps both id and name, and a move keeps the
    // id.
    PointSet<2> points;
    points.set_name("wells");
    const PointSet<2> other;
    EXPECT_NE(points.id(), other.id());
    const auto clone = points.clone();
    EXPECT_EQ(clone->id(), points.id());
    EXPECT_EQ(clone->name(), std::optional<std::string_view>{"wells"});
    const uuid id = points.id();
    PointSet<2> moved{std::move(points)};
    EXPECT_EQ(moved.id(), id);

    const auto surface = TriangulatedSurface<2>::create();
    EXPECT_EQ(surface->clone()->id(), surface->id());
}

}  // namespace
}  // namespace orvane
