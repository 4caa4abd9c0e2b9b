// Services sharing one Redis: a cached GET through Redis against one from the service's own
// cache, both through the HTTP interface with a new connection per GET as the program makes.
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
#include "service/serving/lookup_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    correct = correct && held && held->text == "=" + expected;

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
    std::printf("replicas_cached_get_own_memory: %.1f us (target: none, reported)\n",
                ownSeconds * 1e6);
    std::printf("replicas_cached_get_through_redis: %.1f us (target: none, reported)\n",
                sharedSeconds * 1e6);
    std::printf("replicas_cached_get_redis_ratio: %.2f x (target: <= 1.5 x)\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}
