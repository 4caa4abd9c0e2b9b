/*
 * Checks how many days of history are kept and the pruning that follows from it. HistoryKeepDays
 * reads history/keep_days from the settings and turns it into a day count. ApplyHistoryRetention
 * uses that count to prune the history store.
 */
#include "app/history_retention.h"

#include <gtest/gtest.h>

#include "history/history_store.h"
#include "settings/config_file.h"
#include "support/temp_dir.h"

namespace {

TEST(HistoryRetention, KeepsForEverUnlessAPositiveNumberOfDaysIsSet) {
    TempDir dir;
    UserSettings settings(QString::fromStdString(dir.File("zarkel.conf")));
    EXPECT_EQ(HistoryKeepDays(settings), 0);
    // Only a positive whole number counts: the text "90" gives 90, while 0, -5 and "abc" all give
    // 0, which means keep for ever.
    const std::vector<std::pair<QVariant, int>> cases = {
        {QStringLiteral("90"), 90}, {0, 0}, {-5, 0}, {QStringLiteral("abc"), 0}, {365, 365}};
    for (const auto& [value, days] : cases) {
        settings.SetValue(QStringLiteral("history/keep_days"), value);
        EXPECT_EQ(HistoryKeepDays(settings), days) << value.toString().toStdString();
    }
}

TEST(HistoryRetention, DropsWhatWasNotSeenWithinTheKeptDays) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    // old.com was last seen 100 days before kNow and new.com 10 days before it, so a 30-day limit
    // falls between them.
    constexpr HistoryTime kNow = 1'765'000'000;
    const std::int64_t run = store.BeginRun(kNow - 100 * 86400, "baidu");
    store.Record(run, {{"old.com", "baidu", "1", kNow - 100 * 86400},
                       {"new.com", "baidu", "2", kNow - 10 * 86400}});
    store.EndRun(run, kNow, RunOutcome::Completed, 2);

    // Zero days prunes nothing; WaitIdle lets the store finish its queued work before the history
    // is read.
    ApplyHistoryRetention(store, 0, kNow);
    store.WaitIdle();
    EXPECT_EQ(store.HostHistory("old.com").size(), 1u);

    ApplyHistoryRetention(store, 30, kNow);
    store.WaitIdle();
    EXPECT_TRUE(store.HostHistory("old.com").empty());
    EXPECT_EQ(store.HostHistory("new.com").size(), 1u);
}

}  // namespace
