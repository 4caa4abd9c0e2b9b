#include "service/desk/memory_pace_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/slot_bracket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kThree = {"direct", "bind:127.0.0.2", "socks5://127.0.0.3:1080"};

// Fresh identities are booked at once, one each; the next booking waits for the earliest.
TEST(MemoryPaceBook, BooksTheIdentityWhoseSlotComesFirst) {
    MemoryPaceBook book;
    std::vector<std::size_t> chosen;
    for (int i = 0; i < 3; ++i) {
        const auto slot = book.ReserveFirst(kThree, "engine", 10s);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->wait, 0ms);
        chosen.push_back(slot->identity);
    }
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 1, 2}));
    const auto fourth = book.ReserveFirst(kThree, "engine", 10s);
    ASSERT_TRUE(fourth);
    EXPECT_GT(fourth->wait, 9s);
    EXPECT_LE(fourth->wait, 10s);
    // Another server keeps its own pace.
    const auto other = book.ReserveFirst(kThree, "rdap.example", 10s);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->wait, 0ms);
}

// A request that ended late moves its identity's next slot to an interval after its end.
TEST(MemoryPaceBook, TheIntervalHoldsFromTheEndOfARequest) {
    MemoryPaceBook book;
    const std::vector<std::string> one = {"direct"};
    ASSERT_EQ(book.ReserveFirst(one, "engine", 1ms)->wait, 0ms);
    book.Finished("direct", "engine", 10s);
    EXPECT_GT(book.ReserveFirst(one, "engine", 1ms)->wait, 9s);
    // An earlier end does not pull a later slot forward.
    book.Finished("direct", "engine", 1ms);
    EXPECT_GT(book.ReserveFirst(one, "engine", 1ms)->wait, 9s);
}

TEST(MemoryPaceBook, SkipsAnIdentityInBackOffAtThatServerOnly) {
    MemoryPaceBook book;
    book.BackOff("direct", "engine", 60s);
    EXPECT_GT(book.BackOffLeft("direct", "engine"), 59s);
    EXPECT_EQ(book.BackOffLeft("direct", "other"), 0ms);
    EXPECT_EQ(book.BackOffLeft("bind:127.0.0.2", "engine"), 0ms);
    for (int i = 0; i < 4; ++i) {
        const auto slot = book.ReserveFirst(kThree, "engine", 1ms);
        ASSERT_TRUE(slot);
        EXPECT_NE(slot->identity, 0u);
    }
    const auto elsewhere = book.ReserveFirst(std::span(kThree).first(1), "other", 1ms);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->identity, 0u);

    // A shorter back-off does not cut a running one short.
    book.BackOff("direct", "engine", 1ms);
    EXPECT_GT(book.BackOffLeft("direct", "engine"), 59s);
}

TEST(MemoryPaceBook, NoSlotWhenEveryIdentityIsInBackOff) {
    MemoryPaceBook book;
    EXPECT_FALSE(book.ReserveFirst({}, "engine", 1ms));
    for (const std::string& name : kThree) book.BackOff(name, "engine", 60s);
    EXPECT_FALSE(book.ReserveFirst(kThree, "engine", 1ms));
    const auto start = Clock::now();
    book.BackOff("x", "short", 20ms);
    while (book.BackOffLeft("x", "short") > 0ms) std::this_thread::yield();
    EXPECT_GE(Clock::now() - start, 20ms);
    EXPECT_TRUE(book.ReserveFirst(std::vector<std::string>{"x"}, "short", 1ms));
}

// Many threads booking at once: the slots of one identity never begin closer than the
// interval.
TEST(MemoryPaceBook, KeepsEachIdentitysIntervalUnderContention) {
    MemoryPaceBook book;
    constexpr auto kInterval = 20ms;
    std::mutex mutex;
    std::map<std::size_t, std::vector<SlotBracket>> slots;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 6; ++i) {
                const auto before = Clock::now();
                const auto slot = book.ReserveFirst(kThree, "engine", kInterval);
                const auto after = Clock::now();
                ASSERT_TRUE(slot);
                std::lock_guard lock(mutex);
                slots[slot->identity].emplace_back(before + slot->wait, after + slot->wait);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(slots.size(), 3u);
    ExpectSlotsApart(slots, kInterval - 1ms);
}

}  // namespace
