// Services sharing one Redis: the cache, lookups done once, and Redis lost mid-run.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "protocol/answer_words.h"
#include "service/redis/redis_answer_cache.h"
#include "service/redis/redis_link.h"
#include "service/redis/redis_lookup_leases.h"
#include "service/redis/redis_replica_roster.h"
#include "service/redis_server.h"
#include "service/service_fixture.h"

namespace {

using namespace std::chrono_literals;

// One service joined to the test's Redis, as zarkel-lookupd joins it.
struct Replica {
    Replica(const RedisServer& redis, const ServiceSettings& settings,
            RedisLookupLeases::Options leaseOptions = {.leaseLife = 10s, .patience = 10s})
        : link(redis.Address(), kTestRedisLink),
          answers(link, settings.cacheLifetime),
          leases(link, leaseOptions),
          service(LookupService::Start(settings, "127.0.0.1", 0, {&answers, &leases})) {}

    RedisLink link;
    RedisAnswerCache answers;
    RedisLookupLeases leases;
    std::unique_ptr<LookupService> service;
};

// A site whose page has a title; it can hold its replies until told to answer.
class TitledSite final {
  public:
    explicit TitledSite(std::string page = "<title>Shared</title>") {
        m_web.server().Get("/", [this, page](const httplib::Request&, httplib::Response& reply) {
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, 10s, [this] { return !m_holding; });
            reply.set_content(page, "text/html; charset=utf-8");
        });
        m_web.Start();
    }
    ~TitledSite() { Release(); }

    void Hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    std::string HostPort() const { return m_web.HostPort(); }
    std::size_t Fetches() { return m_web.RequestCount(); }

  private:
    FakeWeb m_web;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
};

class RedisSharedStateTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_redis.Start()); }

    // What Redis holds under `key`, "<none>" when nothing.
    std::string Held(const std::string& key) {
        RedisLink look(m_redis.Address(), kTestRedisLink);
        const auto reply = look.Command({"GET", key});
        return reply && reply->IsString() ? reply->text : "<none>";
    }

    RedisServer m_redis;
};

TEST_F(RedisSharedStateTest, OneServicesFiguresAnswerTheOthers) {
    TitledSite site;
    TitledSite untitled("<p>no title here</p>");
    Replica first(m_redis, LoopbackSettings());
    Replica second(m_redis, LoopbackSettings());
    ASSERT_NE(first.service, nullptr);
    ASSERT_NE(second.service, nullptr);

    EXPECT_EQ(Ask(*first.service, "title", site.HostPort()), "Shared");
    EXPECT_EQ(Ask(*second.service, "title", site.HostPort()), "Shared");
    EXPECT_EQ(Ask(*second.service, "daochu", site.HostPort()), "0");  // from the same fetch
    EXPECT_EQ(site.Fetches(), 1U);
    // Kept with where it came from, so the other service can say it too.
    EXPECT_EQ(Held("zarkel:answer:title " + site.HostPort()), "@site\nShared");

    // A failure is asked again by the next service, and never lands in the cache.
    EXPECT_EQ(Ask(*first.service, "title", untitled.HostPort()), "-1");
    EXPECT_EQ(Ask(*second.service, "title", untitled.HostPort()), "-1");
    EXPECT_EQ(untitled.Fetches(), 2U);
    EXPECT_EQ(Held("zarkel:answer:title " + untitled.HostPort()), "<none>");

    // "未配置" neither: a key set later must take effect at once.
    EXPECT_EQ(Ask(*first.service, "pr", site.HostPort()), kNotConfigured);
    EXPECT_EQ(Held("zarkel:answer:pr " + site.HostPort()), "<none>");
}

TEST_F(RedisSharedStateTest, ALookupUnderWayIsDoneOnceAcrossServices) {
    TitledSite site;
    Replica first(m_redis, LoopbackSettings());
    Replica second(m_redis, LoopbackSettings());
    site.Hold();
    auto firstAnswer = std::async(std::launch::async,
                                  [&] { return Ask(*first.service, "title", site.HostPort()); });
    ASSERT_TRUE(WaitUntil([&] { return site.Fetches() == 1; }));
    // The other kind of the same page waits for the same fetch.
    auto secondAnswer = std::async(std::launch::async, [&] {
        return AskWithReason(*second.service, "daochu", site.HostPort());
    });
    ASSERT_TRUE(WaitUntil([&] { return second.link.counters().leaseWaits == 1; }));
    site.Release();
    EXPECT_EQ(firstAnswer.get(), "Shared");
    const ReasonedAnswer waited = secondAnswer.get();
    EXPECT_EQ(waited.body, "0");
    // The waiter says where the figure came from as the holder does.
    EXPECT_EQ(waited.origin, "site");
    EXPECT_EQ(site.Fetches(), 1U);
}

TEST_F(RedisSharedStateTest, AWaiterTakesTheFailureOfTheLookupItWaitedFor) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    RedisLookupLeases holder(link, {.leaseLife = 10s, .patience = 10s});
    RedisLookupLeases waiter(link, {.leaseLife = 10s, .patience = 10s});
    const std::atomic<bool> stopping = false;
    std::promise<void> started;
    std::promise<void> finish;
    auto held = std::async(std::launch::async, [&] {
        return holder.Share(
            "baidu example.com", "baidu",
            [&] {
                started.set_value();
                finish.get_future().wait();
                return NoFigure(FailureReason::kBlocked);
            },
            stopping);
    });
    started.get_future().wait();
    int waiterRuns = 0;
    auto waited = std::async(std::launch::async, [&] {
        return waiter.Share(
            "baidu example.com", "baidu",
            [&] {
                ++waiterRuns;
                return SourceAnswer{"42", {}};
            },
            stopping);
    });
    ASSERT_TRUE(WaitUntil([&] { return link.counters().leaseWaits == 1; }));
    finish.set_value();
    EXPECT_EQ(held.get().reason, FailureReason::kBlocked);
    const SourceAnswer answer = waited.get();
    EXPECT_EQ(answer.figure, "-1");
    EXPECT_EQ(answer.reason, FailureReason::kBlocked);
    EXPECT_EQ(waiterRuns, 0);
}

TEST_F(RedisSharedStateTest, TheLeaseOfAHolderThatDiedIsTakenOver) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    // A service that took the lease and was killed: nobody will answer or release it.
    ASSERT_TRUE(
        link.Command({"SET", "zarkel:lease:title dead.example", "gone:1", "PX", "300"})->IsOk());
    RedisLookupLeases leases(link, {.leaseLife = 10s, .patience = 10s});
    const std::atomic<bool> stopping = false;
    int runs = 0;
    const SourceAnswer answer = leases.Share(
        "title dead.example", "title",
        [&] {
            ++runs;
            return SourceAnswer{"Mine", {}};
        },
        stopping);
    EXPECT_EQ(answer.figure, "Mine");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(link.counters().leaseWaits, 1U);
    EXPECT_EQ(link.counters().leaseTakeovers, 1U);
}

// A holder whose lookup takes longer than a lease's life (an engine's turn, a slow site)
// keeps renewing its lease: the waiter keeps waiting for its answer and never takes over.
TEST_F(RedisSharedStateTest, AHolderThatWorksLongKeepsItsLease) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    // A life long enough that a renewal held up on a loaded machine still comes in time.
    RedisLookupLeases holder(link, {.leaseLife = 1500ms, .patience = 30s});
    RedisLookupLeases waiter(link, {.leaseLife = 1500ms, .patience = 30s});
    const std::atomic<bool> stopping = false;
    std::promise<void> started;
    std::promise<void> finish;
    auto held = std::async(std::launch::async, [&] {
        return holder.Share(
            "title long.example", "title",
            [&] {
                started.set_value();
                finish.get_future().wait();
                return SourceAnswer{"Slow but sure", {}};
            },
            stopping);
    });
    started.get_future().wait();
    std::atomic<int> waiterRuns = 0;
    auto waited = std::async(std::launch::async, [&] {
        return waiter.Share(
            "title long.example", "title",
            [&] {
                ++waiterRuns;
                return SourceAnswer{"Mine", {}};
            },
            stopping);
    });
    // Four renewals: more than a lease's life has passed since the holder took it.
    ASSERT_TRUE(WaitUntil([&] { return link.counters().leaseRenewals >= 4; }));
    EXPECT_EQ(link.counters().leaseWaits, 1U);
    finish.set_value();
    EXPECT_EQ(held.get().figure, "Slow but sure");
    EXPECT_EQ(waited.get().figure, "Slow but sure");
    EXPECT_EQ(waiterRuns, 0);
    EXPECT_EQ(link.counters().leaseTakeovers, 0U);
}

TEST_F(RedisSharedStateTest, AWaiterStopsWhenTheServiceStops) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    ASSERT_TRUE(
        link.Command({"SET", "zarkel:lease:title slow.example", "other:1", "PX", "60000"})->IsOk());
    RedisLookupLeases leases(link, {.leaseLife = 60s, .patience = 60s});
    std::atomic<bool> stopping = false;
    auto waited = std::async(std::launch::async, [&] {
        return leases.Share(
            "title slow.example", "title",
            [] {
                return SourceAnswer{"x", {}};
            },
            stopping);
    });
    ASSERT_TRUE(WaitUntil([&] { return link.counters().leaseWaits == 1; }));
    stopping = true;
    EXPECT_EQ(waited.get().figure, "-1");
}

// Redis killed, or hung without answering, in the middle of a run: the lookups go on from
// the service's own memory, none waits anywhere near its time-out, and once Redis answers
// again the service shares its answers there again.
TEST_F(RedisSharedStateTest, ARunOutlivesRedisAndRejoinsIt) {
    struct Case {
        const char* what;
        void (RedisServer::*lose)();
        void (RedisServer::*bringBack)();
    };
    const Case cases[] = {
        {"killed and started again", &RedisServer::Stop, nullptr},
        {"hung and thawed", &RedisServer::Freeze, &RedisServer::Thaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<TitledSite>> sites;
        for (int i = 0; i < 6; ++i) sites.push_back(std::make_unique<TitledSite>());
        ServiceSettings settings = LoopbackSettings();
        Replica replica(m_redis, settings);
        const auto askInTime = [&](int site) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(Ask(*replica.service, "title", sites[site]->HostPort()), "Shared") << site;
            // Well inside the lookup time-out: a lost Redis costs one command time-out at most.
            EXPECT_LT(std::chrono::steady_clock::now() - start, settings.fetchTimeout / 2) << site;
        };
        askInTime(0);
        askInTime(1);
        (m_redis.*c.lose)();
        askInTime(0);  // from the service's own memory
        askInTime(2);
        askInTime(3);
        askInTime(1);
        EXPECT_EQ(sites[0]->Fetches(), 1U);
        EXPECT_EQ(sites[1]->Fetches(), 1U);
        EXPECT_GE(replica.link.counters().errors, 1U);

        if (c.bringBack != nullptr) {
            (m_redis.*c.bringBack)();
        } else {
            ASSERT_TRUE(m_redis.Start());
        }
        ASSERT_TRUE(WaitUntil([&] { return replica.link.Command({"PING"}).has_value(); }));
        askInTime(4);
        EXPECT_EQ(Held("zarkel:answer:title " + sites[4]->HostPort()), "@site\nShared");
        EXPECT_GE(replica.link.counters().reconnects, 1U);
    }
}

// Each replica announces itself; what is listed is read back through a bounded scan, and what
// other replicas left there is untrusted.
TEST_F(RedisSharedStateTest, ReplicasSeeEachOther) {
    RedisLink link(m_redis.Address(), kTestRedisLink);
    const RedisReplicaRoster::Options quick{.life = 60s, .every = 50ms};
    auto first = std::make_unique<RedisReplicaRoster>(link, quick);
    RedisReplicaRoster second(link, quick);
    // Not yet joined: nobody is listed.
    ASSERT_TRUE(second.Seen().has_value());
    EXPECT_TRUE(second.Seen()->empty());
    first->Join("lookup-1 0.0.0.0:8080");
    second.Join("lookup-2\r\n<b> 0.0.0.0:8080");
    // Left by something else under the replicas' prefix: listed only when it reads right.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"zarkel:replica:no-time", "1.0"},
             {"zarkel:replica:bad-time", "12x 1.0"},
             {"zarkel:replica:future", "99999999999 1.0"},
             {"zarkel:replica:" + std::string(400, 'n'), "1 1.0"},
         }) {
        ASSERT_TRUE(link.Command({"SET", key, value}));
    }
    std::vector<ReplicaSeen> seen;
    ASSERT_TRUE(WaitUntil([&] {
        seen = second.Seen().value_or(std::vector<ReplicaSeen>{});
        return seen.size() == 3;
    }));
    EXPECT_EQ(seen[0].name, "future");
    EXPECT_EQ(seen[0].ago, 0s);
    EXPECT_EQ(seen[1].name, "lookup-1 0.0.0.0:8080");
    EXPECT_EQ(seen[1].version, ZARKEL_VERSION);
    EXPECT_LE(seen[1].ago, 2s);
    EXPECT_EQ(seen[2].name, "lookup-2?\?<b> 0.0.0.0:8080");

    // One that stops takes itself off the list at once; one that dies expires within a life.
    first.reset();
    EXPECT_EQ(second.Seen()->size(), 2U);
    EXPECT_GT(link.Command({"TTL", "zarkel:replica:lookup-2?\?<b> 0.0.0.0:8080"})->integer, 50);

    // Redis gone: the list cannot be had, and saying so takes one command's time-out at most.
    m_redis.Stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Seen().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
