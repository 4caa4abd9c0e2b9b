// Alert rules over the latest run of 100,000 hosts x 12 figures against 10 runs of history:
// the baseline taken from each cell's stored values, then every rule evaluated.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "alerts/alert_evaluation.h"
#include "alerts/alert_run.h"

namespace {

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
    std::vector<std::vector<Text>> earlier(static_cast<std::size_t>(kHosts) * kFigureCount);
    std::vector<AlertCollector::FilledCell> run;
    run.reserve(earlier.size());
    std::vector<Text> hosts;
    for (int host = 0; host < kHosts; ++host) {
        hosts.push_back("host" + std::to_string(host) + ".example.com");
        for (int figure = 0; figure < kFigureCount; ++figure) {
            auto& values = earlier[static_cast<std::size_t>(host) * kFigureCount + figure];
            for (int r = 0; r < kRuns; ++r) values.push_back(Value(host, figure, r));
            run.push_back({hosts.back(), kFigureKinds[static_cast<std::size_t>(figure)].figure,
                           Value(host, figure, kRuns)});
        }
    }

    const auto start = std::chrono::steady_clock::now();
    AlertBaseline baseline;
    for (int host = 0; host < kHosts; ++host) {
        for (int figure = 0; figure < kFigureCount; ++figure) {
            baseline.Add(hosts[static_cast<std::size_t>(host)],
                         kFigureKinds[static_cast<std::size_t>(figure)].figure,
                         earlier[static_cast<std::size_t>(host) * kFigureCount + figure]);
        }
    }
    const AlertReport report = EvaluateAlerts(parsed.rules, AlertCells(baseline, run));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("alerts_100000_hosts_12_figures_10_runs: %.3f s (target: <= %.1f s; %zu alerts)\n",
                seconds, kTargetSeconds, report.alerts.size());
    return seconds <= kTargetSeconds && !report.alerts.empty() ? 0 : 1;
}
