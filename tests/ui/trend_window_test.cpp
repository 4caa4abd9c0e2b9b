#include "ui/trend_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <set>

#include "history/history_store.h"
#include "history/trend_data.h"
#include "platform/qt_text.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/trend_plot.h"

namespace {

constexpr HistoryTime kDay = 86400;
constexpr HistoryTime kNow = 1'765'000'000;

// A numeric figure draws a level line per held value; text figures list their changes,
// newest first; the range leaves out what was last seen before it.
TEST(CentredPlace, OverTheWindowYetWithinTheScreen) {
    const QRect screen(0, 0, 1920, 1040);
    const QSize size(660, 600);
    const struct {
        QRect over;
        QPoint place;
    } cases[] = {
        {{400, 200, 800, 600}, {469, 199}},    // centred
        {{0, 0, 200, 100}, {0, 0}},            // pushed right and down onto the screen
        {{1700, 900, 400, 300}, {1260, 440}},  // pushed back from the far corner
        {{-5000, -5000, 100, 100}, {0, 0}},    // a window off every edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredPlace(c.over, size, screen), c.place) << c.over.x();
    // Larger than the screen: its top-left corner stays on it.
    EXPECT_EQ(CentredPlace({0, 0, 100, 100}, {3000, 2000}, screen), QPoint(0, 0));
}

TEST(TrendData, BuildsLinesAndTextChangesWithinTheRange) {
    const std::vector<HistoryEntry> entries = {
        {"baidu", "100", kNow - 400 * kDay, kNow - 390 * kDay},
        {"baidu", "120", kNow - 40 * kDay, kNow - 10 * kDay},
        {"baidu", "×", kNow - 5 * kDay, kNow - 5 * kDay},
        {"baidu", "90", kNow, kNow},
        {"ip", "0.0.0.0", kNow - 500 * kDay, kNow - 450 * kDay},
        {"ip", "1.1.1.1", kNow - 400 * kDay, kNow - 20 * kDay},
        {"ip", "2.2.2.2", kNow - 2 * kDay, kNow},
        {"pr", "未配置", kNow, kNow},
    };
    struct Case {
        HistoryTime from;
        std::vector<std::pair<HistoryTime, double>> baidu;
        std::vector<Text> ips;
    };
    const std::vector<Case> cases = {
        {0,
         {{kNow - 400 * kDay, 100},
          {kNow - 390 * kDay, 100},
          {kNow - 40 * kDay, 120},
          {kNow - 10 * kDay, 120},
          {kNow, 90}},
         {"2.2.2.2", "1.1.1.1", "0.0.0.0"}},
        // 1.1.1.1 was still held within the range, so it is listed.
        {kNow - 30 * kDay,
         {{kNow - 30 * kDay, 120}, {kNow - 10 * kDay, 120}, {kNow, 90}},
         {"2.2.2.2", "1.1.1.1"}},
    };
    for (const Case& c : cases) {
        const TrendData trend = BuildTrend(entries, c.from);
        ASSERT_EQ(trend.series.size(), 1u);  // pr has no number
        EXPECT_EQ(trend.series[0].kind, "baidu");
        std::vector<std::pair<HistoryTime, double>> points;
        for (const TrendPoint& p : trend.series[0].points) points.emplace_back(p.time, p.value);
        EXPECT_EQ(points, c.baidu);
        std::vector<Text> ips;
        for (const TextChange& change : trend.textChanges) ips.push_back(change.value);
        EXPECT_EQ(ips, c.ips);
    }
}

TEST(TrendWindow, ShowsAHostsHistoryOrSaysThereIsNone) {
    TempDir dir;
    HistoryStore store(dir.File("h.sqlite"));
    const std::int64_t run = store.BeginRun(kNow - 100 * kDay, "baidu ip");
    store.Record(run, {{"a.com", "baidu", "5", kNow - 100 * kDay},
                       {"a.com", "baidu", "7", kNow - 3 * kDay},
                       {"a.com", "sogousl", "8", kNow - 3 * kDay},
                       {"a.com", "title", "T", kNow - 100 * kDay}});
    store.EndRun(run, kNow, RunOutcome::Completed, 1);
    store.WaitIdle();
    FakeMessageBox box;

    TrendWindow none(store, box, "b.com", [] { return kNow; });
    EXPECT_TRUE(none.ShowsNoHistory());
    EXPECT_EQ(none.ChartCount(), 0);

    TrendWindow some(store, box, "a.com", [] { return kNow; });
    EXPECT_FALSE(some.ShowsNoHistory());
    EXPECT_EQ(some.ChartCount(), 2);  // baidu and sogousl within 30 days
    EXPECT_EQ(some.TextChangeCount(), 0);
    some.SetRange(TrendWindow::Range::Year);
    EXPECT_EQ(some.ChartCount(), 2);
    EXPECT_EQ(some.TextChangeCount(), 1);
    const auto* chart = some.findChild<TrendPlot*>(QStringLiteral("Chart_sogousl"));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Title(), ToQString("搜狗收录"));
    EXPECT_GE(chart->minimumHeight(), 190);
}

// Every point within the range can be hovered for its date and value; one before the range
// start cannot, and neither can the empty plot.
TEST(TrendPlot, HoverNamesTheNearestPoint) {
    const HistoryTime from = kNow - 30 * kDay;
    const TrendSeries series{"baidu",
                             {{kNow - 40 * kDay, 100}, {kNow - 20 * kDay, 1250}, {kNow, 1300.5}}};
    TrendPlot plot(series, from, kNow, QStringLiteral("B"));
    plot.resize(480, 200);
    std::set<QString> shown;
    for (int x = 0; x < plot.width(); ++x) {
        for (int y = 0; y < plot.height(); ++y) {
            const QString text = plot.PointText({x, y});
            if (!text.isEmpty()) shown.insert(text);
        }
    }
    const auto when = [](HistoryTime time) {
        return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    EXPECT_EQ(shown, (std::set<QString>{when(kNow - 20 * kDay) + QStringLiteral("  1250"),
                                        when(kNow) + QStringLiteral("  1300.5")}));
    EXPECT_TRUE(plot.PointText({2, 2}).isEmpty());
    EXPECT_FALSE(plot.TimeLabels().isEmpty());
}

}  // namespace
