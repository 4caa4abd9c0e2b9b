/*
 * Tests ProgressReport, which turns host counts into a progress line for a writer callback and
 * reads time from an injected clock. On a terminal each line starts with a carriage return and
 * ends with an erase-to-end escape, so the writer replaces its text. Elsewhere a newline-ended
 * line is appended every ten seconds and at the end. SetHostFloor puts a per-host lower bound
 * under the time-left estimate, and DurationText formats the durations shown.
 */
#include "batch/progress_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// A settable clock: the test moves `now` forward by hand, so every rate and estimate comes out
// exact.
struct ScriptedClock {
    ProgressReport::Clock::time_point now{};
    ProgressReport::Now Function() {
        // The lambda captures this, so the clock must outlive any report built from the function.
        return [this] { return now; };
    }
};

TEST(ProgressReport, TerminalLineShowsRateAndTimeLeftAfterAFewHosts) {
    ScriptedClock clock;
    std::string out;
    ProgressReport report(
        true, [&out](std::string_view text) { out = text; }, clock.Function());
    clock.now += 500ms;
    // One host is too few for a rate, so only the bar and counts show. One of ten fills 2.4 of the
    // 24 cells, drawn as 2.
    report.Update(1, 10);
    EXPECT_EQ(out, "\r[##......................] 1/10 hosts\x1b[K");
    // Bar cells round down: four of ten is 9.6 cells, drawn as 9.
    for (int done = 2; done <= 4; ++done) {
        clock.now += 500ms;
        report.Update(done, 10);
    }
    // Four hosts half a second apart: two a second, six left.
    EXPECT_EQ(out, "\r[#########...............] 4/10 hosts, 2.0 hosts/s, about 3 s left\x1b[K");
    // Finish clears the line and ends it with a newline. 2 s of updates plus 95 s is 97 s, shown
    // as 1 min 37 s, and false makes it "stopped".
    clock.now += 95s;
    report.Finish(4, false);
    EXPECT_EQ(out, "\r\x1b[K4 hosts done, stopped in 1 min 37 s\n");
}

TEST(ProgressReport, ElsewhereWritesALineEveryTenSecondsAndAtTheEnd) {
    ScriptedClock clock;
    std::string out;
    // Here the writer appends, so every line written is kept in order.
    ProgressReport report(
        false, [&out](std::string_view text) { out += text; }, clock.Function());
    for (int done = 1; done <= 30; ++done) {
        clock.now += 1s;
        report.Update(done, 30);
    }
    // At one host a second, lines come at 10, 20 and 30 s. The last line, with all 30 hosts done,
    // has no time left.
    EXPECT_EQ(out,
              "10/30 hosts, 1.0 hosts/s, about 20 s left\n"
              "20/30 hosts, 1.0 hosts/s, about 10 s left\n"
              "30/30 hosts, 1.0 hosts/s\n");
}

// Engine figures over 4 identities at 2 s: at least 0.5 s a host from the first host on, even
// when cached answers come faster; a slower recent pace wins over it.
TEST(ProgressReport, TimeLeftNeverBelowTheEnginePace) {
    ScriptedClock clock;
    std::string out;
    ProgressReport report(
        true, [&out](std::string_view text) { out = text; }, clock.Function());
    // Half a second a host: with 1000 of 1001 hosts left, the estimate is at least 500 s, or 8 min
    // 20 s, even after a 10 ms first host.
    report.SetHostFloor(500ms);
    clock.now += 10ms;
    report.Update(1, 1001);
    EXPECT_EQ(out, "\r[........................] 1/1001 hosts, about 8 min 20 s left\x1b[K");
    for (int done = 2; done <= 5; ++done) {
        clock.now += 10ms;
        report.Update(done, 1001);
    }
    // At 100 hosts/s, 996 hosts would take under ten seconds. The floor gives 996 × 0.5 s = 498 s
    // instead.
    EXPECT_EQ(out,
              "\r[........................] 5/1001 hosts, 100.0 hosts/s, about 8 min 18 s "
              "left\x1b[K");
    for (int done = 6; done <= 25; ++done) {
        clock.now += 2s;
        report.Update(done, 1001);
    }
    // The rate shown is the recent 0.5 hosts/s, not the run's average. 976 hosts left at 2 s each
    // is 1952 s, or 32 min 32 s, which is above the floor.
    EXPECT_EQ(out,
              "\r[........................] 25/1001 hosts, 0.5 hosts/s, about 32 min 32 s "
              "left\x1b[K");
}

// Under a minute shows seconds. Under an hour shows minutes and zero-padded seconds. From an hour
// on it shows hours and zero-padded minutes, dropping the seconds.
TEST(ProgressReport, DurationText) {
    EXPECT_EQ(DurationText(0s), "0 s");
    EXPECT_EQ(DurationText(59s), "59 s");
    EXPECT_EQ(DurationText(65s), "1 min 05 s");
    EXPECT_EQ(DurationText(7620s), "2 h 07 min");
}

}  // namespace
