// The while an unreachable server is left alone: its start, its growth and its end.
#include "service/desk/reach_backoff.h"

#include <gtest/gtest.h>

#include <thread>

// The whiles are a few hundred milliseconds, so a test held up between two calls on a
// loaded machine does not find a while already over.
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long until `backoff` may try again, polled.
Clock::duration WhileLeft(ReachBackoff& backoff) {
    const auto start = Clock::now();
    const auto deadline = start + 10s;
    while (!backoff.MayTry() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
    return Clock::now() - start;
}

TEST(ReachBackoffTest, WhileStartsAtTheFirstFailureAndDoublesUpToTheLongest) {
    ReachBackoff backoff(200ms, 600ms);
    EXPECT_TRUE(backoff.MayTry());
    const Clock::duration lower[] = {200ms, 400ms, 600ms, 600ms};
    for (const auto least : lower) {
        backoff.Unreachable();
        EXPECT_FALSE(backoff.MayTry());
        const auto waited = WhileLeft(backoff);
        EXPECT_GE(waited, least);
        EXPECT_LT(waited, 5s);
    }
}

TEST(ReachBackoffTest, AReplyStartsOver) {
    ReachBackoff backoff(200ms, 10s);
    for (int i = 0; i < 3; ++i) {  // 200, 400, 800 ms
        backoff.Unreachable();
        WhileLeft(backoff);
    }
    backoff.Unreachable();  // the fourth while: 1.6 s
    backoff.Reached();
    EXPECT_TRUE(backoff.MayTry());
    backoff.Unreachable();
    EXPECT_FALSE(backoff.MayTry());
    EXPECT_LT(WhileLeft(backoff), 1200ms);  // the first while again
}

TEST(ReachBackoffTest, FailuresDuringTheWhileDoNotLengthenIt) {
    ReachBackoff backoff(200ms, 10s);
    backoff.Unreachable();
    for (int i = 0; i < 20; ++i) backoff.Unreachable();  // of requests sent before it began
    EXPECT_LT(WhileLeft(backoff), 2s);
    backoff.Unreachable();  // the first failure after it: the second while, 400 ms
    EXPECT_GE(WhileLeft(backoff), 400ms);
}

}  // namespace
