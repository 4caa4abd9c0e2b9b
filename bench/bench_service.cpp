// Cached against uncached lookups through the service's HTTP interface, with a loopback
// site; and cached throughput with eight concurrent clients.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "loopback_get.h"
#include "service/serving/lookup_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// A home page of ordinary size (about 100 KB of HTML, near the median home page before
// compression): a head, a title, a thousand paragraphs and links.
std::string HomePage() {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Loopback Home &amp; "
        "News</title></head><body>";
    for (int i = 0; i < 1000; ++i) {
        page += "<p>Paragraph " + std::to_string(i) +
                " with some ordinary text to read past.</p><a href=\"http://site" +
                std::to_string(i % 40) + ".example/page" + std::to_string(i) + "\">link</a>";
    }
    return page + "</body></html>";
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    httplib::Server site;
    const std::string page = HomePage();
    // A type the fake does not compress on the fly: its brotli at the highest level costs
    // about 17 ms a page, which would measure the fake site instead of the service.
    site.Get("/", [&page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "application/x-test");
    });
    const int sitePort = site.bind_to_any_port("127.0.0.1");
    std::thread siteThread([&site] { site.listen_after_bind(); });
    while (!site.is_running()) std::this_thread::yield();

    ServiceSettings settings;
    settings.baiduUrl = settings.sogouUrl = settings.so360Url = "http://127.0.0.1:9/";
    settings.whoisServer = "127.0.0.1";
    auto cached = LookupService::Start(settings, "127.0.0.1", 0);
    settings.cacheLifetime = std::chrono::seconds(0);
    auto uncached = LookupService::Start(settings, "127.0.0.1", 0);
    if (!cached || !uncached || sitePort <= 0) {
        std::fprintf(stderr, "bench_service: cannot listen on loopback\n");
        return 1;
    }
    const std::string target = "/get.php?title&127.0.0.1:" + std::to_string(sitePort) + "&52610";
    const std::string expected = "Loopback Home & News";
    constexpr int kLookups = 1000;
    bool correct = true;

    // Five rounds of 200 lookups each way, alternating, and the median round of each: the
    // machine is shared, and a burst of other work should not decide the figure.
    constexpr int kRounds = 5;
    constexpr int kPerRound = kLookups / kRounds;
    correct = correct && LoopbackGet(cached->Port(), target) == expected;  // fills the cache
    std::vector<double> uncachedRounds;
    std::vector<double> cachedRounds;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < kPerRound; ++i) {
            correct = correct && LoopbackGet(uncached->Port(), target) == expected;
        }
        uncachedRounds.push_back(Seconds(Clock::now() - start) / kPerRound);
        start = Clock::now();
        for (int i = 0; i < kPerRound; ++i) {
            correct = correct && LoopbackGet(cached->Port(), target) == expected;
        }
        cachedRounds.push_back(Seconds(Clock::now() - start) / kPerRound);
    }
    const double uncachedSeconds = Median(uncachedRounds);
    const double cachedSeconds = Median(cachedRounds);

    constexpr int kClients = 8;
    constexpr int kPerClient = 2000;
    std::atomic<bool> allCorrect = true;
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            for (int i = 0; i < kPerClient; ++i) {
                if (LoopbackGet(cached->Port(), target) != expected) allCorrect = false;
            }
        });
    }
    for (auto& client : clients) client.join();
    const double concurrentSeconds = Seconds(Clock::now() - start);

    cached->Stop();
    uncached->Stop();
    site.stop();
    siteThread.join();

    if (!correct || !allCorrect) {
        std::fprintf(stderr, "bench_service: a lookup gave the wrong answer\n");
        return 1;
    }
    const double speedup = uncachedSeconds / cachedSeconds;
    const double perSecond = kClients * kPerClient / concurrentSeconds;
    std::printf("service_bench_page_size: %zu KiB (target: none, reported)\n", page.size() / 1024);
    std::printf("service_uncached_title_lookup: %.1f us (target: none, reported)\n",
                uncachedSeconds * 1e6);
    std::printf("service_cached_lookup: %.1f us (target: none, reported)\n", cachedSeconds * 1e6);
    // Reported only: on loopback a cached answer costs about what the connection itself costs,
    // so the ratio says more about the socket than about the cache.
    std::printf("service_cached_speedup: %.1f x (target: none, reported)\n", speedup);
    std::printf("service_cached_requests_8_clients: %.0f requests/s (target: >= 2000 requests/s)\n",
                perSecond);
    return perSecond >= 2000.0 ? 0 : 1;
}
