// 200 hosts' 百度收录 through the service against a fake engine that shows its verification
// page to any source address asking again within 90 ms, at an interval of 100 ms: one
// identity, then eight (tinyproxy, microsocks and local addresses mixed), then the eight with
// one proxy dead. The lookups are asked 16 at a time, as a run working ahead keeps them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "loopback_get.h"
#include "service/serving/lookup_service.h"
#include "support/fake_engine.h"
#include "support/local_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kHosts = 200;
constexpr int kClients = 16;

struct Outcome {
    double seconds = 0;
    int filled = 0;
    std::size_t verifications = 0;
};

Outcome Run(const std::vector<std::string>& identities, const std::string& name) {
    FakeEngine engine(90ms);
    ServiceSettings settings;
    settings.baiduUrl = engine.SearchUrl();
    settings.engineInterval = 100ms;
    settings.fetchTimeout = 5s;
    std::string list;
    for (const std::string& identity : identities) list += identity + "\n";
    settings.egress = ParseEgressList(list).entries;
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    Outcome outcome;
    if (service == nullptr) return outcome;
    std::atomic<int> next = 0;
    std::atomic<int> filled = 0;
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int i = next++; i < kHosts; i = next++) {
                const std::string target =
                    "/get.php?baidu&" + name + std::to_string(i) + ".example&36259";
                if (LoopbackGet(service->Port(), target) == std::to_string(FakeEngine::kCount)) {
                    ++filled;
                }
            }
        });
    }
    for (std::thread& client : clients) client.join();
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.filled = filled;
    outcome.verifications = engine.Total().verifications;
    return outcome;
}

}  // namespace

int main() {
    LocalProxy http1(LocalProxy::Kind::kTinyproxy, "127.0.0.102", "127.0.0.103");
    LocalProxy http2(LocalProxy::Kind::kTinyproxy, "127.0.0.104", "127.0.0.105");
    LocalProxy socks1(LocalProxy::Kind::kMicrosocks, "127.0.0.106", "127.0.0.107");
    LocalProxy socks2(LocalProxy::Kind::kMicrosocks, "127.0.0.108", "127.0.0.109");
    if (!http1.Ready() || !http2.Ready() || !socks1.Ready() || !socks2.Ready()) {
        std::fprintf(stderr, "bench_identities: the proxies did not start\n");
        return 1;
    }
    const std::vector<std::string> eight = {
        "direct",    "bind:127.0.0.110", "bind:127.0.0.111", "bind:127.0.0.112",
        http1.Url(), http2.Url(),        socks1.Url(),       socks2.Url()};
    const Outcome one = Run({"direct"}, "one");
    const Outcome all = Run(eight, "eight");
    socks2.Stop();
    const Outcome dead = Run(eight, "dead");

    const double speedup = one.seconds / all.seconds;
    const double deadSpeedup = one.seconds / dead.seconds;
    std::printf("identities_one: %.2f s for %d hosts, %d filled (target: none, reported)\n",
                one.seconds, kHosts, one.filled);
    std::printf("identities_eight_speedup: %.2f x, %.2f s, %d filled (target: >= 7)\n", speedup,
                all.seconds, all.filled);
    std::printf("identities_verification_pages: %zu (target: 0)\n",
                one.verifications + all.verifications + dead.verifications);
    std::printf("identities_one_dead_speedup: %.2f x, %.2f s (target: >= 6)\n", deadSpeedup,
                dead.seconds);
    std::printf("identities_one_dead_filled: %d of %d (target: all)\n", dead.filled, kHosts);
    const bool met = speedup >= 7 && deadSpeedup >= 6 && dead.filled == kHosts &&
                     all.filled == kHosts && one.filled == kHosts &&
                     one.verifications + all.verifications + dead.verifications == 0;
    return met ? 0 : 1;
}
