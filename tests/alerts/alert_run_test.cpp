#include "alerts/alert_run.h"

#include <gtest/gtest.h>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "support/temp_dir.h"

namespace {

const Text kFail = "×";  // code page 936, as the cells hold it

AlertRule Rule(const char* line) {
    ParsedAlertRules parsed = ParseAlertRules(line);
    EXPECT_TRUE(parsed.Ok()) << line;
    return parsed.rules.at(0);
}

// The reason of a fail mark goes through the history into the next run's baseline: a figure
// after a blocked engine's fail mark is no return, one after any other failure is.
TEST(AlertRun, TheBaselineKnowsABlockedFailMarkFromTheHistory) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    HistoryTime now = 1000;
    HistoryRecorder recorder(store, [&now] { return now; });
    const FigureKind& pr = KindOf(Figure::kPageRank);
    FigureSet ticked;
    ticked.Set(Figure::kPageRank);
    const auto run = [&](const std::vector<std::pair<Text, std::optional<FailureReason>>>& fails) {
        recorder.RunStarted(ticked);
        for (const auto& [host, reason] : fails) {
            if (reason) {
                recorder.CellFailed(host, pr, kFail, *reason);
            } else {
                recorder.CellFilled(host, pr, kFail);
            }
        }
        recorder.RunEnded(false, static_cast<int>(fails.size()));
        store.WaitIdle();
    };
    const std::vector<Text> hosts = {"blocked.com", "down.com", "silent.com", "unblocked.com"};
    run({{"blocked.com", FailureReason::kBlocked},
         {"down.com", FailureReason::kUnreachable},
         {"silent.com", std::nullopt},
         {"unblocked.com", FailureReason::kBlocked}});
    // The same fail mark again keeps its stored value but takes the latest reason.
    now = 2000;
    run({{"blocked.com", FailureReason::kBlocked},
         {"down.com", FailureReason::kUnreachable},
         {"silent.com", std::nullopt},
         {"unblocked.com", FailureReason::kUnreachable}});

    const std::vector<AlertRule> rules = {Rule("pr returns")};
    const AlertBaseline baseline([&store](const Text& host) { return store.HostHistory(host); },
                                 hosts, rules);
    std::vector<RunCell> cells;
    for (const Text& host : hosts) cells.push_back({host, Figure::kPageRank, "3"});
    const AlertReport report = baseline.Evaluate(rules, cells);
    std::vector<Text> alerted;
    for (const Alert& alert : report.alerts) alerted.push_back(alert.host);
    EXPECT_EQ(alerted, (std::vector<Text>{"down.com", "silent.com", "unblocked.com"}));
    EXPECT_FALSE(RuleFires(rules[0], baseline.CellOf("blocked.com", Figure::kPageRank, "3")));
    EXPECT_TRUE(RuleFires(rules[0], baseline.CellOf("down.com", Figure::kPageRank, "3")));
}

}  // namespace
