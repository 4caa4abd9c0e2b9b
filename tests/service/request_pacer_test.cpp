/*
 * Exercises RequestPacer, which gives out one request turn at a time through Begin and End, and
 * ServerPacers, which keeps one pacer per server URL and can stop them all.
 */
#include "service/desk/request_pacer.h"

#include <gtest/gtest.h>

#include <future>

#include "service/desk/server_pacers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RequestPacerTest, KeepsTheIntervalBetweenTheEndOfOneRequestAndTheNext) {
    RequestPacer pacer(80ms, 60s);
    ASSERT_TRUE(pacer.Begin());
    pacer.End(false);
    const auto start = Clock::now();
    // The second Begin must wait the 80 ms interval, counted from End rather than from the first
    // Begin.
    ASSERT_TRUE(pacer.Begin());
    EXPECT_GE(Clock::now() - start, 80ms);
    pacer.End(false);
}

TEST(RequestPacerTest, AnswersFalseAtOnceDuringABackOff) {
    RequestPacer pacer(0ms, 60s);
    ASSERT_TRUE(pacer.Begin());
    // End(true) starts the 60 s back-off given to the constructor. Begin then returns false rather
    // than waiting it out, bounded here by 5 s.
    pacer.End(true);
    const auto start = Clock::now();
    EXPECT_FALSE(pacer.Begin());
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(RequestPacerTest, StopReleasesAWaiterAndRefusesLaterTurns) {
    RequestPacer pacer(0ms, 60s);
    ASSERT_TRUE(pacer.Begin());  // busy: the next Begin waits
    auto waiter = std::async(std::launch::async, [&pacer] { return pacer.Begin(); });
    // Stop wakes the waiter still blocked on the held turn, and that waiter gets false.
    pacer.Stop();
    EXPECT_FALSE(waiter.get());
    pacer.End(false);
    // Even after the held turn ends, a stopped pacer refuses.
    EXPECT_FALSE(pacer.Begin());
}

TEST(ServerPacersTest, PacesEachServerOnItsOwnAndStopsLaterOnesToo) {
    ServerPacers pacers(0ms, 60s);
    RequestPacer& first = pacers.For("https://rdap.one/");
    // The same URL yields the same pacer, so its back-off persists between lookups.
    EXPECT_EQ(&first, &pacers.For("https://rdap.one/"));
    ASSERT_TRUE(first.Begin());
    first.End(true);  // the first server is left alone; the second is not
    EXPECT_FALSE(first.Begin());
    RequestPacer& second = pacers.For("https://rdap.two/");
    ASSERT_TRUE(second.Begin());
    second.End(false);

    pacers.Stop();
    EXPECT_FALSE(second.Begin());
    // A pacer first made after Stop is already stopped.
    EXPECT_FALSE(pacers.For("https://rdap.three/").Begin());
}

}  // namespace
