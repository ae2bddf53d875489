/*
 * Tests that ProgressLogger writes a start line, progress lines limited by a report period and one
 * closing line through the logger, and that Timer measures and formats durations. The fixture sets
 * the level to info and installs a sink that appends every line, in arrival order, to `lines`.
 * Each test builds its ProgressLogger in an inner block, so the destructor has run before `lines`
 * is checked.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <orvane/kernel/basic/logger.hpp>
#include <orvane/kernel/basic/progress_logger.hpp>
#include <orvane/kernel/basic/timer.hpp>

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

class ProgressLoggerTest : public ::testing::Test {
protected:
    // Filled only by the sink below, in the order the lines are written.
    std::vector<std::string> lines;
    // Info must be enabled, or no progress line reaches the sink; SilentWhenInfoIsOff lowers the
    // level again inside its own body.
    ScopedLoggerLevel level_guard{Logger::LEVEL::info};
    // Any line at another level fails the test, so progress output is checked to be info only.
    ScopedLoggerSink sink_guard{[this](Logger::LEVEL level, std::string_view text) {
        EXPECT_EQ(level, Logger::LEVEL::info);
        lines.emplace_back(text);
    }};
};

TEST_F(ProgressLoggerTest, ReportsEveryStepWithoutThrottleAndClosesOnce) {
    {
        // A zero report period means no increment is skipped for time, so every step short of the
        // last one produces a line.
        ProgressLogger progress{"Insertion of curve 7", 4, std::chrono::nanoseconds{0}};
        progress.increment();
        progress.increment(2);
        progress.increment();  // the last step: the closing line covers it
        EXPECT_EQ(progress.count(), 4u);
        progress.finish();
        // The second finish adds nothing, and neither does the destructor after it: exactly one
        // closing line.
        progress.finish();
    }
    // Trace: the start line; increment to 1 gives "1/4 (25%)"; increment(2) gives "3/4 (75%)"; the
    // step to 4 is left to the closing line; finish writes "done: 4/4". That makes 4 lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Insertion of curve 7 started (4 steps)");
    EXPECT_THAT(lines[1], MatchesRegex("Insertion of curve 7 1/4 \\(25%\\), elapsed "
                                       "[0-9.]+ [a-z]+, about [0-9.]+ [a-z]+ left"));
    EXPECT_THAT(lines[2], StartsWith("Insertion of curve 7 3/4 (75%), elapsed "));
    EXPECT_THAT(lines[3],
                MatchesRegex("Insertion of curve 7 done: 4/4 in [0-9.]+ [a-z]+"));
}

TEST_F(ProgressLoggerTest, DestructorWritesTheClosingLineWithTheCountReached) {
    {
        // The default report period applies, so only the start and closing lines are certain and
        // only the front and back are checked.
        ProgressLogger progress{"Insertion of point set", 10};
        progress.increment(3);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Insertion of point set started (10 steps)");
    // The closing line reports the count reached, 3, against the total of 10, even without finish.
    EXPECT_THAT(lines.back(), StartsWith("Insertion of point set done: 3/10 in "));
}

TEST_F(ProgressLoggerTest, DefaultThrottleKeepsLinesFewAndCountsExact) {
    // Started before the logger so that its elapsed time covers the whole run the bound below is
    // taken from.
    const Timer timer;
    {
        ProgressLogger progress{"Insertion of surface", 200000};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Four threads of 50000 increments each; an exact count of 200000 shows that no
            // concurrent increment is lost.
            threads.emplace_back([&progress] {
                for (int i = 0; i < 50000; ++i) {
                    progress.increment();
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(progress.count(), 200000u);
    }
    // At most one progress line per period, whatever the speed of the machine.
    const auto bound = 2 + static_cast<std::size_t>(
                               timer.elapsed() / ProgressLogger::DEFAULT_REPORT_PERIOD);
    // Two lines for start and closing plus one per full period elapsed, and one more for the
    // partial period at the end: 2.5 periods give bound 4 and allow at most 5 lines.
    EXPECT_LE(lines.size(), bound + 1);
    EXPECT_THAT(lines.back(), StartsWith("Insertion of surface done: 200000/200000 in "));
}

TEST_F(ProgressLoggerTest, OvershootAndZeroStepsStayReadable) {
    {
        // With 0 steps the single increment already reaches the total, so, as for a last step, no
        // progress line appears, only "done: 1/0".
        ProgressLogger progress{"Empty", 0, std::chrono::nanoseconds{0}};
        progress.increment();
    }
    {
        // increment(1) reports "1/2 (50%)"; increment(5) overshoots to 6 with no progress line,
        // and the closing line shows 6/2.
        ProgressLogger progress{"Over", 2, std::chrono::nanoseconds{0}};
        progress.increment(1);
        progress.increment(5);
    }
    EXPECT_THAT(
        lines,
        ElementsAre("Empty started (0 steps)", StartsWith("Empty done: 1/0 in "),
                    "Over started (2 steps)", StartsWith("Over 1/2 (50%), elapsed "),
                    StartsWith("Over done: 6/2 in ")));
}

TEST_F(ProgressLoggerTest, SilentWhenInfoIsOff) {
    // Warn filters out info lines, yet the count still advances.
    Logger::set_level(Logger::LEVEL::warn);
    {
        ProgressLogger progress{"Quiet", 3, std::chrono::nanoseconds{0}};
        progress.increment();
        EXPECT_EQ(progress.count(), 1u);
    }
    EXPECT_TRUE(lines.empty());
}

// Negative and NaN inputs collapse to "0 ns". Rounding may carry into the next unit: 0.9996 s
// gives "1.00 s", 59.999 s gives "1 min 0 s", 999.6 ns gives "1 us", and 3599.9 s gives "1 h 0
// min". Very large and infinite values give "a very long time".
TEST(Timer, DurationTextPicksAReadableUnit) {
    struct Case {
        double seconds;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : std::vector<Case>{
             {0.0, "0 ns"},
             {-1.0, "0 ns"},
             {nan, "0 ns"},
             {850e-9, "850 ns"},
             {12.4e-6, "12 us"},
             {0.012, "12 ms"},
             {0.9996, "1.00 s"},
             {1.234, "1.23 s"},
             {59.999, "1 min 0 s"},
             {59.994, "59.99 s"},
             {0.0004996, "500 us"},
             {999.6e-9, "1 us"},
             {123.0, "2 min 3 s"},
             {3599.4, "59 min 59 s"},
             {3599.9, "1 h 0 min"},
             {7199.0, "2 h 0 min"},
             {3900.0, "1 h 5 min"},
             {1e10, "a very long time"},
             {std::numeric_limits<double>::infinity(), "a very long time"}}) {
        EXPECT_EQ(Timer::duration_text(c.seconds), c.text) << c.seconds;
    }
    // The overload taking a std::chrono duration: 1500 ms formats as 1.5 seconds.
    EXPECT_EQ(Timer::duration_text(std::chrono::milliseconds{1500}), "1.50 s");
}

// Elapsed never decreases between reads; after reset, the text is still a number followed by a
// lower-case unit.
TEST(Timer, ElapsedGrowsAndResets) {
    Timer timer;
    const auto first = timer.elapsed();
    EXPECT_GE(first.count(), 0);
    EXPECT_GE(timer.elapsed(), first);
    timer.reset();
    EXPECT_GE(timer.elapsed_seconds(), 0.0);
    EXPECT_THAT(timer.elapsed_text(), MatchesRegex("[0-9.]+ [a-z]+"));
}

}  // namespace
}  // namespace orvane
