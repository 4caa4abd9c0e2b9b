// Services sharing one Redis: a cached GET through Redis against one from the service's own
// cache, both through the HTTP interface with a new connection per GET as the program makes;
// and a plan's engine-bound work by one replica against three.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "loopback_get.h"
#include "service/redis/redis_answer_cache.h"
#include "service/redis/redis_link.h"
#include "service/redis/redis_lookup_leases.h"
#include "service/redis_server.h"
#include "service/service_settings.h"
#include "service/service_sharing.h"
#include "service/serving/lookup_service.h"
#include "settings/egress_list.h"
#include "support/fake_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Engine-bound work shared through the stream: the same plan's engine lookups by one replica
// and by three, each replica with two identities of its own (bind addresses on loopback), the
// engine's interval scaled to 100 ms. The program's GETs go in plan order, one at a time,
// spread over the replicas as ZARKEL_SERVICE_HOST spreads them; the plan goes to the first.
struct EngineRun {
    double seconds = 0;
    bool correct = true;
};

// One service on the bench's Redis, joined by the program's own wiring, as zarkel-lookupd joins.
struct Replica {
    Replica(const RedisServer& redis, ServiceSettings settings) {
        settings.redis = redis.Url();
        if (sharing.Open(settings).empty()) {
            service = LookupService::Start(settings, "127.0.0.1", 0, sharing.Sharing());
        }
    }

    ServiceSharing sharing;
    std::unique_ptr<LookupService> service;
};

EngineRun RunEngineBound(const RedisServer& redis, const FakeEngine& engine, int replicaCount,
                         int hosts, const std::string& prefix) {
    std::vector<std::unique_ptr<Replica>> replicas;
    for (int r = 0; r < replicaCount; ++r) {
        ServiceSettings settings;
        settings.baiduUrl = engine.SearchUrl();
        settings.engineInterval = std::chrono::milliseconds(100);
        settings.egress = ParseEgressList("bind:127.0.0." + std::to_string(130 + 2 * r) +
                                          ",bind:127.0.0." + std::to_string(131 + 2 * r))
                              .entries;
        replicas.push_back(std::make_unique<Replica>(redis, settings));
    }
    EngineRun run;
    for (const auto& replica : replicas) run.correct = run.correct && replica->service != nullptr;
    if (!run.correct) return run;
    std::string plan = "zarkel-plan 1\nclient bench\nkinds baidu\n\n";
    for (int i = 0; i < hosts; ++i) plan += prefix + std::to_string(i) + ".test\n";
    const auto start = Clock::now();
    httplib::Client client("127.0.0.1", replicas[0]->service->Port());
    const auto posted = client.Post("/plan", plan, "text/plain");
    run.correct = posted && posted->status == 204;
    for (int i = 0; i < hosts; ++i) {
        const int port = replicas[i % replicaCount]->service->Port();
        run.correct =
            run.correct && LoopbackGet(port, "/get.php?baidu&" + prefix + std::to_string(i) +
                                                 ".test&36259") == "1234";
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& replica : replicas) {
        const RedisCounters* counters = replica->sharing.Watch().redis;
        run.correct = run.correct && counters != nullptr && counters->errors == 0;
    }
    return run;
}

}  // namespace

int main() {
    RedisServer redis;
    if (!redis.Start()) {
        std::fprintf(stderr, "bench_replicas: redis-server did not start\n");
        return 1;
    }
    httplib::Server site;
    site.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Cached Title</title>", "text/html; charset=utf-8");
    });
    const int sitePort = site.bind_to_any_port("127.0.0.1");
    std::thread siteThread([&site] { site.listen_after_bind(); });
    while (!site.is_running()) std::this_thread::yield();

    ServiceSettings settings;
    settings.baiduUrl = settings.sogouUrl = settings.so360Url = "http://127.0.0.1:9/";
    settings.whoisServer = "127.0.0.1";
    RedisLink link(redis.Address(), RedisLink::Options{});
    RedisAnswerCache answers(link, settings.cacheLifetime);
    RedisLookupLeases leases(
        link, {.leaseLife = std::chrono::seconds(35), .patience = std::chrono::seconds(35)});
    auto own = LookupService::Start(settings, "127.0.0.1", 0);
    auto shared = LookupService::Start(settings, "127.0.0.1", 0, {&answers, &leases});
    if (!own || !shared || sitePort <= 0) {
        std::fprintf(stderr, "bench_replicas: cannot listen on loopback\n");
        return 1;
    }
    const std::string target = "/get.php?title&127.0.0.1:" + std::to_string(sitePort) + "&52610";
    const std::string expected = "Cached Title";
    bool correct = LoopbackGet(own->Port(), target) == expected &&
                   LoopbackGet(shared->Port(), target) == expected;
    // From here on the shared service answers from Redis alone: the site is not asked again,
    // and its own memory is not read while Redis answers.
    const std::string key = "zarkel:answer:title 127.0.0.1:" + std::to_string(sitePort);
    const auto held = link.Command({"GET", key});
    correct = correct && held && held->text == "@site\n" + expected;

    // The two GETs alternate one by one, so both meet the same load of this shared machine,
    // and each side's figure is its median GET: a few GETs that wait for a core on a loaded
    // machine would otherwise decide a mean.
    constexpr int kPairs = 3000;
    std::vector<double> ownGets;
    std::vector<double> sharedGets;
    const auto timedGet = [&](const LookupService& service, std::vector<double>& times) {
        const auto start = Clock::now();
        correct = correct && LoopbackGet(service.Port(), target) == expected;
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    for (int i = 0; i < kPairs; ++i) {
        // Each goes first half the time: the second of a pair finds the caches warm.
        if (i % 2 == 0) {
            timedGet(*own, ownGets);
            timedGet(*shared, sharedGets);
        } else {
            timedGet(*shared, sharedGets);
            timedGet(*own, ownGets);
        }
    }
    const double ownSeconds = Median(ownGets);
    const double sharedSeconds = Median(sharedGets);
    const double ratio = sharedSeconds / ownSeconds;
    const bool redisErrors = link.counters().errors > 0 || link.counters().fallbacks > 0;

    own->Stop();
    shared->Stop();
    site.stop();
    siteThread.join();
    if (!correct || redisErrors) {
        std::fprintf(stderr, "bench_replicas: a GET gave the wrong answer or Redis failed\n");
        return 1;
    }

    // The engine shows its verification page to an address that asks again within 90 ms: a
    // pace broken by the sharing would count there.
    constexpr int kEngineHosts = 150;
    FakeEngine engine(std::chrono::milliseconds(90));
    const EngineRun alone = RunEngineBound(redis, engine, 1, kEngineHosts, "one");
    const EngineRun three = RunEngineBound(redis, engine, 3, kEngineHosts, "three");
    const FakeEngine::Counts asked = engine.Total();
    if (!alone.correct || !three.correct || asked.verifications != 0 ||
        asked.pages != 2 * std::size_t{kEngineHosts}) {
        std::fprintf(stderr,
                     "bench_replicas: engine-bound run wrong (answers %d/%d, pages %zu, "
                     "verifications %zu)\n",
                     alone.correct, three.correct, asked.pages, asked.verifications);
        return 1;
    }
    const double speedUp = alone.seconds / three.seconds;
    std::printf("replicas_cached_get_own_memory: %.1f us (target: none, reported)\n",
                ownSeconds * 1e6);
    std::printf("replicas_cached_get_through_redis: %.1f us (target: none, reported)\n",
                sharedSeconds * 1e6);
    std::printf("replicas_cached_get_redis_ratio: %.2f x (target: <= 1.5 x)\n", ratio);
    std::printf("replicas_engine_bound_one: %.1f cells/s (target: none, reported)\n",
                kEngineHosts / alone.seconds);
    std::printf("replicas_engine_bound_three: %.1f cells/s (target: none, reported)\n",
                kEngineHosts / three.seconds);
    std::printf("replicas_engine_bound_speedup: %.2f x (target: >= 2.7 x)\n", speedUp);
    return ratio <= 1.5 && speedUp >= 2.7 ? 0 : 1;
}
