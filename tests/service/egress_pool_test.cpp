#include "service/egress/egress_pool.h"

#include <gtest/gtest.h>

#include <thread>

#include "service/desk/memory_pace_book.h"

namespace {

using namespace std::chrono_literals;

EgressPool::Health Breaker(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    return {.failuresInARow = 3, .firstPause = first, .longestPause = longest};
}

TEST(EgressPool, NamesEachIdentityAndIsDirectWhenEmpty) {
    MemoryPaceBook book;
    EgressPool empty({}, book, Breaker(10s, 10s));
    ASSERT_EQ(empty.Size(), 1u);
    EXPECT_EQ(empty.Name(0), "direct");
    EXPECT_TRUE(empty.Route(0).proxyUrl.empty());

    EgressPool pool(ParseEgressList("bind:127.0.0.2, socks5h://u:pw@127.0.0.3:1080").entries, book,
                    Breaker(10s, 10s));
    ASSERT_EQ(pool.Size(), 2u);
    EXPECT_EQ(pool.Name(0), "bind:127.0.0.2");
    EXPECT_EQ(pool.Route(0).localAddress, "127.0.0.2");
    EXPECT_EQ(pool.Name(1), "socks5h://u@127.0.0.3:1080");
    EXPECT_EQ(pool.Route(1).proxyUrl, "socks5h://127.0.0.3:1080");
    EXPECT_EQ(pool.Route(1).proxyPassword, "pw");
}

// Three failures in a row set an identity aside; a success in between starts the count
// over; after the pause one more failure sets it aside again, for twice as long.
TEST(EgressPool, SetsAsideAfterFailuresInARowForAGrowingTime) {
    MemoryPaceBook book;
    EgressPool pool(ParseEgressList("bind:127.0.0.2, bind:127.0.0.3").entries, book,
                    Breaker(300ms, 10min));  // long enough that no stall outlasts it
    pool.Failed(0);
    pool.Failed(0);
    pool.Worked(0);
    pool.Failed(0);
    pool.Failed(0);
    EXPECT_TRUE(pool.Usable(0));
    const auto tripped = std::chrono::steady_clock::now();
    pool.Failed(0);
    EXPECT_FALSE(pool.Usable(0));
    EXPECT_TRUE(pool.Usable(1));
    pool.Failed(0);  // a request that was under way: no longer pause
    while (!pool.Usable(0)) std::this_thread::yield();
    const auto firstPause = std::chrono::steady_clock::now() - tripped;
    EXPECT_GE(firstPause, 300ms);

    const auto again = std::chrono::steady_clock::now();
    pool.Failed(0);
    EXPECT_FALSE(pool.Usable(0));
    while (!pool.Usable(0)) std::this_thread::yield();
    EXPECT_GE(std::chrono::steady_clock::now() - again, 600ms);

    // A success restores the first pause and the full count.
    pool.Worked(0);
    pool.Failed(0);
    pool.Failed(0);
    EXPECT_TRUE(pool.Usable(0));
}

}  // namespace
