// Work ahead shared on Redis: a plan posted to one service is worked by all of them, the
// window moves with requests to any of them, and a replica killed mid-run loses no cell.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <thread>

#include "service/redis/redis_answer_cache.h"
#include "service/redis/redis_link.h"
#include "service/redis/redis_lookup_leases.h"
#include "service/redis/redis_pace_book.h"
#include "service/redis/redis_work_stream.h"
#include "service/redis_server.h"
#include "service/service_fixture.h"
#include "settings/egress_list.h"
#include "support/fake_engine.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::vector<EgressEntry> Identities(const std::vector<std::string>& texts) {
    std::vector<EgressEntry> entries;
    for (const std::string& text : texts) {
        const EgressList list = ParseEgressList(text);
        entries.insert(entries.end(), list.entries.begin(), list.entries.end());
    }
    return entries;
}

// One service joined to the test's Redis with everything shared, as zarkel-lookupd joins it.
struct Replica {
    Replica(const RedisServer& redis, const ServiceSettings& settings)
        : link(redis.Address(), kTestRedisLink),
          answers(link, settings.cacheLifetime),
          leases(link, {.leaseLife = 10s, .patience = 10s}),
          paces(link, settings.directName),
          ahead(link, {.windowHosts = settings.aheadHosts,
                       .workers = settings.aheadLookups,
                       .claimLease = 10s}),
          service(LookupService::Start(settings, "127.0.0.1", 0,
                                       {&answers, &leases, &paces, &ahead})) {}

    RedisLink link;
    RedisAnswerCache answers;
    RedisLookupLeases leases;
    RedisPaceBook paces;
    RedisWorkStream ahead;
    std::unique_ptr<LookupService> service;
};

std::string Host(int i) {
    return "h" + std::to_string(i) + ".test";
}

std::string PlanBody(const std::string& client, int hosts) {
    std::string body = "zarkel-plan 1\nclient " + client + "\nkinds baidu\n\n";
    for (int i = 0; i < hosts; ++i) body += Host(i) + '\n';
    return body;
}

int PostPlan(int port, const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Post("/plan", body, "text/plain");
    return reply ? reply->status : 0;
}

// A zarkel-lookupd of the test's own on 127.0.0.1, with the environment given; ended by its
// process id.
class LookupdProcess final {
  public:
    explicit LookupdProcess(const std::vector<std::string>& environment) {
        int out[2];
        if (::pipe(out) != 0) return;
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        char listen[] = "--listen=127.0.0.1:0";
        char binary[] = LOOKUPD_BINARY;
        char* argv[] = {binary, listen, nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execve(binary, argv, envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // "zarkel-lookupd: listening on 127.0.0.1:PORT" follows the line about Redis.
        FILE* said = ::fdopen(out[0], "r");
        char line[512];
        while (said != nullptr && std::fgets(line, sizeof line, said) != nullptr) {
            if (std::sscanf(line, "zarkel-lookupd: listening on 127.0.0.1:%d", &m_port) == 1) break;
        }
        if (said != nullptr) std::fclose(said);
    }
    ~LookupdProcess() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    LookupdProcess(const LookupdProcess&) = delete;
    LookupdProcess& operator=(const LookupdProcess&) = delete;

    void KillHard() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    int port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// An engine that answers every search with a count and tells how often each host was asked.
class CountingEngine final {
  public:
    CountingEngine() {
        m_web.server().Get("/s", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(reinterpret_cast<const char*>(u8"<span>找到相关结果约1,234个</span>"),
                              "text/html; charset=utf-8");
        });
        m_web.Start();
    }
    std::string SearchUrl() const { return m_web.Url("/s?wd=site%3A"); }
    std::map<std::string, int> AskedPerHost() {
        std::map<std::string, int> asked;
        for (const auto& seen : m_web.Requests()) {
            ++asked[seen.target.substr(seen.target.find("site%3A") + 7)];
        }
        return asked;
    }
    int Asked(const std::string& host) { return AskedPerHost()[host]; }
    std::size_t Total() { return m_web.RequestCount(); }

  private:
    FakeWeb m_web;
};

std::string AskPort(int port, const std::string& kind, const std::string& host) {
    return GetHttp10(port, "/get.php?" + kind + "&" + host + "&" + TagOf(kind));
}

class RedisWorkStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_redis.Start()); }

    // The hosts of [0, hosts) whose baidu figure is in the shared cache.
    std::vector<bool> Answered(int hosts) {
        RedisLink look(m_redis.Address(), kTestRedisLink);
        std::vector<bool> answered;
        for (int i = 0; i < hosts; ++i) {
            const auto reply = look.Command({"EXISTS", "zarkel:answer:baidu " + Host(i)});
            answered.push_back(reply && reply->integer == 1);
        }
        return answered;
    }
    int AnsweredCount(int hosts) {
        const auto answered = Answered(hosts);
        return static_cast<int>(std::count(answered.begin(), answered.end(), true));
    }

    RedisServer m_redis;
};

// Each replica has two identities of its own at the engine: the engine's requests by
// source address show which replica did the work, and none of them too fast.
TEST_F(RedisWorkStreamTest, APlanPostedToOneReplicaIsWorkedByAll) {
    FakeEngine engine(80ms);
    constexpr int kHosts = 36;
    std::vector<std::unique_ptr<Replica>> replicas;
    for (int r = 0; r < 3; ++r) {
        ServiceSettings settings = LoopbackSettings();
        settings.baiduUrl = engine.SearchUrl();
        settings.engineInterval = 100ms;
        settings.aheadHosts = kHosts;
        settings.egress = Identities({"bind:127.0.0." + std::to_string(20 + 2 * r),
                                      "bind:127.0.0." + std::to_string(21 + 2 * r)});
        replicas.push_back(std::make_unique<Replica>(m_redis, settings));
        ASSERT_NE(replicas.back()->service, nullptr);
    }
    ASSERT_EQ(PostPlan(replicas[0]->service->Port(), PlanBody("team", kHosts)), 204);
    // No replica holds more engine cells than its two identities have under way and one
    // read ahead: the rest wait in the stream for the replicas that are free.
    RedisLink look(m_redis.Address(), kTestRedisLink);
    std::size_t mostHeld = 0;
    ASSERT_TRUE(WaitUntil([&] {
        const auto streams = look.Command({"KEYS", "zarkel:work:*"});
        for (const RedisReply& stream : streams->elements) {
            const auto pending = look.Command({"XPENDING", stream.text, "ahead"});
            if (!pending || pending->elements.size() != 4) continue;
            for (const RedisReply& consumer : pending->elements[3].elements) {
                mostHeld = std::max<std::size_t>(mostHeld, std::stoul(consumer.elements[1].text));
            }
        }
        return AnsweredCount(kHosts) == kHosts;
    }));
    EXPECT_GE(mostHeld, 1U);
    EXPECT_LE(mostHeld, 3U);

    EXPECT_EQ(engine.Total().pages, std::size_t{kHosts});  // each cell asked once
    EXPECT_EQ(engine.Total().verifications, 0U);
    EXPECT_EQ(engine.BySource().size(), 6U);
    for (const auto& replica : replicas) EXPECT_GT(replica->link.counters().aheadWorked, 0U);
    // The work is gone from Redis with its last cell.
    EXPECT_TRUE(WaitUntil([&] { return look.Command({"SCARD", "zarkel:plans"})->integer == 0; }));
    EXPECT_EQ(look.Command({"KEYS", "zarkel:work:*"})->elements.size(), 0U);
    // The program's requests then come from the cache, to whichever replica they go.
    for (int i = 0; i < kHosts; ++i) {
        EXPECT_EQ(Ask(*replicas[i % 3]->service, "baidu", Host(i)), "1234") << i;
    }
    EXPECT_EQ(engine.Total().pages, std::size_t{kHosts});
}

// The window lives in Redis: requests to replicas that never saw the plan move it, and
// without them no more than one window is worked.
TEST_F(RedisWorkStreamTest, RequestsToAnyReplicaMoveTheSharedWindow) {
    FakeEngine engine(0ms);
    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = engine.SearchUrl();
    settings.aheadHosts = 4;
    Replica first(m_redis, settings);
    Replica second(m_redis, settings);
    constexpr int kHosts = 40;
    ASSERT_EQ(PostPlan(first.service->Port(), PlanBody("window", kHosts)), 204);
    ASSERT_TRUE(WaitUntil([&] { return AnsweredCount(kHosts) == 4; }));

    // The program is at host 10: hosts 10 to 14 are worked, by either replica. (A replica
    // sees a plan another took within a poll: the program's next request moves it then.)
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_EQ(Ask(*second.service, "baidu", Host(10)), "1234");
        return AnsweredCount(kHosts) == 4 + 5;
    }));
    const auto answered = Answered(kHosts);
    for (int i = 0; i < kHosts; ++i) EXPECT_EQ(answered[i], i < 4 || (i >= 10 && i <= 14)) << i;

    // A replica that joins later follows the same window.
    Replica third(m_redis, settings);
    EXPECT_EQ(Ask(*third.service, "baidu", Host(30)), "1234");
    ASSERT_TRUE(WaitUntil([&] { return AnsweredCount(kHosts) == 4 + 5 + 5; }));
    // No cell was asked twice, whichever replica worked it or was asked for it.
    EXPECT_EQ(engine.Total().pages, std::size_t{4 + 5 + 5});
}

// A new plan of the same program replaces its old one on every replica; another program's
// plan is kept beside it.
TEST_F(RedisWorkStreamTest, ANewPlanReplacesTheSameProgramsOldOne) {
    ServiceSettings settings = LoopbackSettings();
    settings.aheadHosts = 2;  // nothing answers: the windows stay as they are
    Replica first(m_redis, settings);
    Replica second(m_redis, settings);
    RedisLink look(m_redis.Address(), kTestRedisLink);
    const auto plans = [&] { return look.Command({"SCARD", "zarkel:plans"})->integer; };
    ASSERT_EQ(PostPlan(first.service->Port(), PlanBody("one", 50)), 204);
    ASSERT_EQ(PostPlan(second.service->Port(), PlanBody("one", 60)), 204);
    EXPECT_EQ(plans(), 1);
    ASSERT_EQ(PostPlan(second.service->Port(), PlanBody("two", 60)), 204);
    EXPECT_EQ(plans(), 2);
    // One plan's keys and its stream: the first plan's are gone.
    EXPECT_EQ(look.Command({"KEYS", "zarkel:plan:*:hosts"})->elements.size(), 2U);
    EXPECT_EQ(look.Command({"KEYS", "zarkel:work:*"})->elements.size(), 2U);
}

// What other services leave in the stream is untrusted: entries that are no cell of ours
// are acknowledged and dropped, and a plan id out of form is never read.
TEST_F(RedisWorkStreamTest, EntriesThatAreNoCellAreDropped) {
    CountingEngine engine;
    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = engine.SearchUrl();
    settings.aheadHosts = 1;
    Replica replica(m_redis, settings);
    ASSERT_EQ(PostPlan(replica.service->Port(), PlanBody("odd", 3)), 204);
    ASSERT_TRUE(WaitUntil([&] { return engine.Total() == 1; }));
    RedisLink look(m_redis.Address(), kTestRedisLink);
    const auto streams = look.Command({"KEYS", "zarkel:work:*"});
    ASSERT_EQ(streams->elements.size(), 1U);
    const std::string stream = streams->elements[0].text;
    const std::string longHost(400, 'h');
    const std::vector<std::vector<std::string_view>> entries = {
        {"host", "not a host", "kind", "baidu"},
        {"host", longHost, "kind", "baidu"},
        {"host", "odd.test", "kind", std::string_view("no-such-kind")},
        {"kind", "baidu"},
        {"something", "else"},
    };
    for (const auto& fields : entries) {
        std::vector<std::string_view> add{"XADD", stream, "*"};
        add.insert(add.end(), fields.begin(), fields.end());
        ASSERT_TRUE(look.Command(add)->IsString());
    }
    ASSERT_EQ(look.Command({"SADD", "zarkel:plans", "../../x"})->integer, 1);
    // All of them taken and acknowledged; the engine asked only for the plan's own cell.
    EXPECT_TRUE(WaitUntil([&] { return look.Command({"XLEN", stream})->integer == 0; }));
    EXPECT_EQ(look.Command({"XPENDING", stream, "ahead"})->elements[0].integer, 0);
    EXPECT_EQ(engine.Total(), 1U);
    // The plan goes on as before.
    EXPECT_EQ(Ask(*replica.service, "baidu", Host(2)), "1234");
    EXPECT_EQ(Ask(*replica.service, "baidu", Host(1)), "1234");
    EXPECT_EQ(engine.Asked(Host(1)), 1);
}

// Redis lost: a plan is worked by the replica that took it, as without Redis.
TEST_F(RedisWorkStreamTest, WithoutRedisThePlanIsWorkedHere) {
    FakeEngine engine(0ms);
    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = engine.SearchUrl();
    settings.aheadHosts = 8;
    Replica replica(m_redis, settings);
    m_redis.Stop();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PostPlan(replica.service->Port(), PlanBody("alone", 8)), 204);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_TRUE(WaitUntil([&] { return engine.Total().pages == 8; }));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Ask(*replica.service, "baidu", Host(i)), "1234");
    EXPECT_EQ(engine.Total().pages, 8U);
}

// Redis lost mid-run: the replica that took a shared plan works its own copy of it, moved by
// the requests it gets; the others answer what they are asked.
TEST_F(RedisWorkStreamTest, RedisLostMidRunTheTakerWorksThePlan) {
    CountingEngine engine;
    ServiceSettings settings = LoopbackSettings();
    settings.baiduUrl = engine.SearchUrl();
    settings.aheadHosts = 4;
    Replica taker(m_redis, settings);
    Replica other(m_redis, settings);
    constexpr int kHosts = 40;
    ASSERT_EQ(PostPlan(taker.service->Port(), PlanBody("lost", kHosts)), 204);
    ASSERT_TRUE(WaitUntil([&] { return AnsweredCount(kHosts) == 4; }));
    EXPECT_EQ(engine.Total(), 4U);  // the shared stream's work, not the copy's too

    m_redis.Stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(*other.service, "baidu", Host(1)), "1234");  // its own memory
    EXPECT_EQ(Ask(*taker.service, "baidu", Host(2)), "1234");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Hosts 2 to 6 are the copy's window now: 4, 5 and 6 are worked ahead here.
    ASSERT_TRUE(WaitUntil([&] {
        return engine.Asked(Host(4)) == 1 && engine.Asked(Host(5)) == 1 &&
               engine.Asked(Host(6)) == 1;
    }));
    EXPECT_EQ(engine.Asked(Host(7)), 0);  // past the window
    for (int i = 4; i <= 6; ++i) {
        EXPECT_EQ(Ask(*taker.service, "baidu", Host(i)), "1234") << i;
        EXPECT_EQ(engine.Asked(Host(i)), 1) << i;
    }
}

// Three replicas as real processes; one is killed with SIGKILL while it holds cells it read
// from the stream. The others take them over once their lease ends: every cell is answered,
// and no host the engine had answered is asked again.
TEST_F(RedisWorkStreamTest, AReplicaKilledMidRunLosesNoCell) {
    CountingEngine engine;
    TempDir home;
    constexpr int kHosts = 60;
    std::vector<std::unique_ptr<LookupdProcess>> replicas;
    for (int r = 0; r < 3; ++r) {
        replicas.push_back(std::make_unique<LookupdProcess>(std::vector<std::string>{
            "HOME=" + home.path(),
            "XDG_CONFIG_HOME=" + home.path(),
            "ZARKEL_LOOKUP_REDIS=" + m_redis.Url(),
            "ZARKEL_LOOKUP_BAIDU_URL=" + engine.SearchUrl(),
            "ZARKEL_LOOKUP_ENGINE_INTERVAL_MS=100",
            "ZARKEL_LOOKUP_DIRECT_NAME=replica-" + std::to_string(r),
            "ZARKEL_LOOKUP_AHEAD_HOSTS=" + std::to_string(kHosts),
        }));
        ASSERT_GT(replicas.back()->port(), 0);
    }
    ASSERT_EQ(PostPlan(replicas[0]->port(), PlanBody("killed", kHosts)), 204);
    ASSERT_TRUE(WaitUntil([&] { return AnsweredCount(kHosts) >= 15; }));
    replicas[1]->KillHard();
    const std::vector<bool> answeredBefore = Answered(kHosts);

    // Its cells come back after the lease (10 s), so the wait is longer than WaitUntil's.
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (AnsweredCount(kHosts) < kHosts && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(AnsweredCount(kHosts), kHosts);
    const auto asked = engine.AskedPerHost();
    for (int i = 0; i < kHosts; ++i) {
        const auto times = asked.find(Host(i));
        ASSERT_NE(times, asked.end()) << Host(i);
        // A lookup the killed replica had under way may be asked again; an answered one not.
        if (answeredBefore[i]) {
            EXPECT_EQ(times->second, 1) << Host(i);
        }
        EXPECT_LE(times->second, 2) << Host(i);
    }
    // The program's requests, spread over the replicas left, come from the cache.
    const std::size_t engineRequests = engine.Total();
    for (int i = 0; i < kHosts; ++i) {
        EXPECT_EQ(AskPort(replicas[i % 2 == 0 ? 0 : 2]->port(), "baidu", Host(i)), "1234") << i;
    }
    EXPECT_EQ(engine.Total(), engineRequests);
}

}  // namespace
