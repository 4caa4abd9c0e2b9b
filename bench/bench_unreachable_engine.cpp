// 200 hosts' 百度收录 through the service with the engine unreachable, at the engine's usual
// pace: refusing connections, and accepting them but never answering (the first lookup waits
// its time-out, the rest are left alone).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "loopback_get.h"
#include "service/serving/lookup_service.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHosts = 200;

// A loopback port that takes connections into its backlog and never answers; its descriptor.
int SilentListener(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 64);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

// Seconds for kHosts lookups one after another, as a run asks; -1 when one gave a figure.
double Run(const std::string& engineUrl, std::chrono::milliseconds timeout) {
    ServiceSettings settings;  // the usual pace between an engine's requests
    settings.baiduUrl = engineUrl;
    settings.fetchTimeout = timeout;
    auto service = LookupService::Start(settings, "127.0.0.1", 0);
    if (service == nullptr) return -1;
    const auto start = Clock::now();
    for (int i = 0; i < kHosts; ++i) {
        const std::string target = "/get.php?baidu&host" + std::to_string(i) + ".example&36259";
        if (LoopbackGet(service->Port(), target) != "-1") return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const ServiceSettings usual;
    const double refused = Run("http://127.0.0.1:9/s?wd=site%3A", usual.fetchTimeout);
    int port = 0;
    const int silent = SilentListener(port);
    const std::chrono::milliseconds timeout{2000};
    const double timedOut =
        Run("http://127.0.0.1:" + std::to_string(port) + "/s?wd=site%3A", timeout);
    close(silent);
    if (refused < 0 || timedOut < 0) {
        std::fprintf(stderr, "bench_unreachable_engine: a lookup did not answer -1\n");
        return 1;
    }
    const double paced = kHosts * std::chrono::duration<double>(usual.engineInterval).count();
    std::printf(
        "unreachable_engine_pace_would_cost: %.0f s for %d hosts (target: none, reported)\n", paced,
        kHosts);
    std::printf("unreachable_engine_refused: %.3f s for %d hosts (target: < 2 s)\n", refused,
                kHosts);
    std::printf(
        "unreachable_engine_silent: %.3f s for %d hosts, first time-out 2 s (target: < 4 s)\n",
        timedOut, kHosts);
    return refused < 2.0 && timedOut < 4.0 ? 0 : 1;
}
