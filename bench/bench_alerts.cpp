// Alert rules over the latest run of 100,000 hosts x 12 figures against 10 runs of history:
// the baseline taken from each cell's stored values, then every rule evaluated.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "alerts/alert_evaluation.h"
#include "alerts/alert_run.h"

namespace {

// The process's CPU time: the machine may be shared by builds, which stretch the wall clock.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr int kHosts = 100000;
constexpr int kRuns = 10;
constexpr double kTargetSeconds = 1.0;

// A figure's text in run `run`: counts drift, now and then a fail mark or a new title.
Text Value(int host, int figure, int run) {
    if ((host + run) % 17 == 0) return "×";
    if (!FigureIsNumber(kFigureKinds[static_cast<std::size_t>(figure)].figure)) {
        return "site " + std::to_string(host) + (run % 5 == 0 ? " new" : "");
    }
    return std::to_string(1000 + host % 997 - run * ((host + figure) % 7) * 13);
}

}  // namespace

int main() {
    const ParsedAlertRules parsed = ParseAlertRules(
        "baidupr falls\npr returns\nbaidu falls 20%\nip changes\ndaochu rises 10\n"
        "whois changes\ntitle changes\nalexa rises 1000\nsl1 changes 50%\nsogousl falls 5\n"
        "sogoupr falls\nhaosousl rises 10%\n");
    if (!parsed.Ok()) return 1;

    // The history as the store hands it over: per host and figure, values oldest first.
    std::vector<AlertBaseline::HostValues> earlier(static_cast<std::size_t>(kHosts));
    std::vector<AlertCollector::FilledCell> run;
    run.reserve(earlier.size());
    std::vector<Text> hosts;
    for (int host = 0; host < kHosts; ++host) {
        hosts.push_back("host" + std::to_string(host) + ".example.com");
        for (int figure = 0; figure < kFigureCount; ++figure) {
            auto& values =
                earlier[static_cast<std::size_t>(host)][static_cast<std::size_t>(figure)];
            for (int r = 0; r < kRuns; ++r) values.push_back(Value(host, figure, r));
            run.push_back({hosts.back(), kFigureKinds[static_cast<std::size_t>(figure)].figure,
                           Value(host, figure, kRuns)});
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    AlertBaseline baseline;
    for (std::size_t host = 0; host < hosts.size(); ++host)
        baseline.Add(hosts[host], earlier[host]);
    const AlertReport report = EvaluateRunAlerts(parsed.rules, baseline, run);
    const double seconds = CpuSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf(
        "alerts_100000_hosts_12_figures_10_runs: %.3f s CPU (target: <= %.1f s; wall "
        "%.3f s, %zu alerts)\n",
        seconds, kTargetSeconds, wall, report.alerts.size());
    return seconds <= kTargetSeconds && !report.alerts.empty() ? 0 : 1;
}
