// The pace book on Redis: two services' books keep one identity's pace between them.
#include "service/redis/redis_pace_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "service/redis_server.h"
#include "service/service_fixture.h"
#include "service/slot_bracket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kThree = {"direct", "bind:127.0.0.2", "socks5://127.0.0.3:1080"};

class RedisPaceBookTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_redis.Start()); }

    RedisServer m_redis;
};

// Two services, one Redis: the slots each identity gets are spread over both books, and the
// fourth booking waits, whichever service makes it.
TEST_F(RedisPaceBookTest, TwoServicesShareEachIdentitysPace) {
    RedisLink firstLink(m_redis.Address(), kTestRedisLink);
    RedisLink secondLink(m_redis.Address(), kTestRedisLink);
    RedisPaceBook first(firstLink, "office");
    RedisPaceBook second(secondLink, "office");
    std::vector<std::size_t> chosen;
    for (RedisPaceBook* book : {&first, &second, &first}) {
        const auto slot = book->ReserveFirst(kThree, "engine", 10s);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->wait, 0ms);
        chosen.push_back(slot->identity);
    }
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 1, 2}));
    const auto fourth = second.ReserveFirst(kThree, "engine", 10s);
    ASSERT_TRUE(fourth);
    EXPECT_GT(fourth->wait, 9s);
    EXPECT_LE(fourth->wait, 10s);
    // Another server keeps its own pace.
    const auto other = second.ReserveFirst(kThree, "rdap.example", 10s);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->wait, 0ms);
    EXPECT_EQ(firstLink.counters().errors + secondLink.counters().errors, 0U);
}

// "direct" is the machine's own address: services behind the same one share its pace, those
// behind another (named otherwise) do not.
TEST_F(RedisPaceBookTest, TheMachinesOwnAddressGoesByItsName) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    RedisPaceBook office(link, "office");
    RedisPaceBook officeToo(link, "office");
    RedisPaceBook home(link, "home");
    const std::vector<std::string> direct = {"direct"};
    EXPECT_EQ(office.ReserveFirst(direct, "engine", 10s)->wait, 0ms);
    EXPECT_GT(officeToo.ReserveFirst(direct, "engine", 10s)->wait, 9s);
    EXPECT_EQ(home.ReserveFirst(direct, "engine", 10s)->wait, 0ms);
}

TEST_F(RedisPaceBookTest, ABackOffHoldsForEveryService) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    RedisPaceBook first(link, "office");
    RedisPaceBook second(link, "office");
    first.BackOff("bind:127.0.0.2", "engine", 60s);
    EXPECT_GT(second.BackOffLeft("bind:127.0.0.2", "engine"), 59s);
    EXPECT_EQ(second.BackOffLeft("bind:127.0.0.2", "other"), 0ms);
    EXPECT_EQ(second.BackOffLeft("direct", "engine"), 0ms);
    for (int i = 0; i < 4; ++i) {
        const auto slot = second.ReserveFirst(kThree, "engine", 1ms);
        ASSERT_TRUE(slot);
        EXPECT_NE(slot->identity, 1U);
    }
    // A shorter back-off does not cut a running one short.
    second.BackOff("bind:127.0.0.2", "engine", 1ms);
    EXPECT_GT(first.BackOffLeft("bind:127.0.0.2", "engine"), 59s);
    for (const std::string& name : kThree) second.BackOff(name, "engine", 60s);
    EXPECT_FALSE(first.ReserveFirst(kThree, "engine", 1ms));
    EXPECT_FALSE(first.ReserveFirst({}, "engine", 1ms));
}

// Threads of two services booking at once: the slots of one identity never begin closer
// than the interval.
TEST_F(RedisPaceBookTest, KeepsEachIdentitysIntervalAcrossServicesUnderContention) {
    RedisLink firstLink(m_redis.Address(), kTestRedisLink);
    RedisLink secondLink(m_redis.Address(), kTestRedisLink);
    RedisPaceBook first(firstLink, "office");
    RedisPaceBook second(secondLink, "office");
    constexpr auto kInterval = 20ms;
    std::mutex mutex;
    std::map<std::size_t, std::vector<SlotBracket>> slots;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        RedisPaceBook& book = t % 2 == 0 ? first : second;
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
    ASSERT_EQ(slots.size(), 3U);
    ExpectSlotsApart(slots, kInterval - 2ms);  // Redis counts in whole milliseconds
    EXPECT_EQ(firstLink.counters().errors + secondLink.counters().errors, 0U);
}

// Redis forgot the scripts (restarted, or flushed): they are sent whole again. Redis lost:
// the service paces alone and answers at once; back with Redis again.
TEST_F(RedisPaceBookTest, OutlivesForgottenScriptsAndALostRedis) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    RedisPaceBook book(link, "office");
    const std::vector<std::string> direct = {"direct"};
    EXPECT_EQ(book.ReserveFirst(direct, "engine", 10s)->wait, 0ms);
    ASSERT_TRUE(link.Command({"SCRIPT", "FLUSH"}));
    EXPECT_GT(book.ReserveFirst(direct, "engine", 10s)->wait, 9s);

    m_redis.Stop();
    book.BackOff("direct", "other", 60s);  // kept by the service itself meanwhile
    const auto start = Clock::now();
    const auto alone = book.ReserveFirst(direct, "engine", 10s);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->wait, 0ms);  // its own book had no slot booked
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_GT(book.BackOffLeft("direct", "other"), 59s);

    ASSERT_TRUE(m_redis.Start());  // a fresh Redis: no paces, no scripts
    ASSERT_TRUE(WaitUntil([&] { return link.Command({"PING"}).has_value(); }));
    EXPECT_EQ(book.ReserveFirst(direct, "engine", 10s)->wait, 0ms);
    const auto pace = link.Command({"HGET", "zarkel:pace:engine office", "next"});
    ASSERT_TRUE(pace && pace->IsString());
    const auto ttl = link.Command({"PTTL", "zarkel:pace:engine office"});
    ASSERT_TRUE(ttl);
    EXPECT_GT(ttl->integer, 60000);  // the slot's interval and a minute
    EXPECT_LE(ttl->integer, 70000);
}

}  // namespace
