#include "ui/history_controller.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <map>
#include <mutex>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "common/save_dialog.h"
#include "export/workbook_writing.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history/value_change.h"
#include "platform/qt_text.h"
#include "query/metric_lookup.h"
#include "results/figure_columns.h"
#include "results/result_model.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/workbook_reader.h"
#include "ui/history_file_controller.h"
#include "ui/main_window.h"
#include "ui/query_controller.h"
#include "ui/result_list.h"
#include "ui/run_window_bridge.h"
#include "ui/trend_window.h"

namespace {

bool WaitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10'000);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Answers, and where they came from, from a table the test changes between runs.
class TableLookup final : public MetricLookup {
  public:
    void Set(const std::string& kind, const Text& address, const Text& value,
             std::optional<FigureOrigin> origin = std::nullopt) {
        std::lock_guard lock(m_mutex);
        m_answers[{kind, address}] = {value, std::nullopt, std::move(origin)};
    }
    Text LookupMetric(const FigureKind& figure, const Text& address) override {
        return LookupCell(figure, address).text;
    }
    CellAnswer LookupCell(const FigureKind& figure, const Text& address) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_answers.find({std::string(figure.kind), address});
        return found == m_answers.end() ? CellAnswer{} : found->second;
    }

  private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, Text>, CellAnswer> m_answers;
};

std::vector<TrendWindow*> TrendWindows() {
    std::vector<TrendWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* trend = qobject_cast<TrendWindow*>(widget); trend && trend->isVisible()) {
            windows.push_back(trend);
        }
    }
    return windows;
}

// The main window with history: runs go through the query controller to the store.
struct HistoryFixture : ::testing::Test {
    TempDir dir;
    AddressFile addresses{dir.path()};
    HistoryStore store{dir.File("history.sqlite"), [] {
                           HistoryOptions options;
                           options.busyTimeoutMs = 50;
                           return options;
                       }()};
    // Some days ago: the runs of a test follow each other a day or more apart.
    HistoryTime now = static_cast<HistoryTime>(std::time(nullptr)) - 10 * 86400;
    HistoryRecorder recorder{store, [this] { return now; }};
    MainWindow window;
    FakeMessageBox box;
    HistoryController history{window, store, box};
    RunWindowBridge bridge{window};
    TableLookup lookup;
    QueryController queries{window, bridge, addresses, lookup, [] {}, &recorder};

    void SetUp() override {
        ASSERT_TRUE(WriteWholeFile(addresses.Path(), "a.com\r\nb.com\r\n"));
        window.CountLabel()->setText(QStringLiteral("2"));
        for (const int column : {3, 4, 7}) window.MetricCheck(column)->setChecked(true);
        window.show();
    }
    void TearDown() override {
        for (TrendWindow* trend : TrendWindows()) trend->close();
    }
    // One whole run; the final message is closed, the store has written everything.
    void Run() {
        queries.StartQueryRun();
        QMessageBox* done = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* message = qobject_cast<QMessageBox*>(widget);
                if (message != nullptr && message->isVisible()) done = message;
            }
            return done != nullptr;
        }));
        done->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(WaitUntil([&] { return !queries.IsRunActive(); }));
        store.WaitIdle();
        QCoreApplication::processEvents();
    }
    int Tint(int row, int column) {
        const QVariant tint =
            window.Results().data(window.Results().index(row, column), kCellTintRole);
        return tint.isValid() ? tint.toInt() : -1;
    }
    Text ToolTip(int row, int column) {
        return FromQString(
            window.Results().data(window.Results().index(row, column), Qt::ToolTipRole).toString());
    }
};

// A second run with changed figures tints those cells, with the earlier value in the tooltip;
// the texts, and so the export, stay as the run filled them.
TEST_F(HistoryFixture, ChangedFiguresAreTintedAfterTheSecondRun) {
    lookup.Set("baidu", "a.com", "12000");
    lookup.Set("ip", "a.com", "1.1.1.1");
    lookup.Set("title", "a.com", "Old");
    lookup.Set("baidu", "b.com", "50");
    Run();
    for (int column : {3, 4, 7}) EXPECT_EQ(Tint(0, column), -1);
    const Text firstDay = HistoryDate(now);

    now += 3 * 86400;
    lookup.Set("baidu", "a.com", "9000");
    lookup.Set("title", "a.com", "New");
    lookup.Set("baidu", "b.com", "60");
    Run();
    ASSERT_TRUE(WaitUntil([&] { return Tint(1, 3) >= 0; }));
    EXPECT_EQ(Tint(0, 3), static_cast<int>(CellTint::Down));
    EXPECT_EQ(Tint(0, 4), -1);
    EXPECT_EQ(Tint(0, 7), static_cast<int>(CellTint::Changed));
    EXPECT_EQ(Tint(1, 3), static_cast<int>(CellTint::Up));
    EXPECT_EQ(ToolTip(0, 3), ConcatText({"上次：12000（", firstDay, "）"}));
    EXPECT_EQ(ToolTip(0, 7), ConcatText({"上次：Old（", firstDay, "）"}));

    const ExportRows rows = TakeExportRows(window.Results());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][3], "9000");
    EXPECT_EQ(rows[0][7], "New");
    EXPECT_EQ(rows[1][3], "60");
    EXPECT_EQ(window.StatusLabel()->text(), ToQString("全部查询完成"));
}

// Where each figure came from goes from the lookup into the cell's tooltip, the history and
// the trend window; a figure without a source says nothing of one.
TEST_F(HistoryFixture, EachFigureKeepsWhereItCameFrom) {
    const FigureOrigin engine{OriginKind::kEnginePage, "www.baidu.com", true};
    lookup.Set("baidu", "a.com", "12000", engine);
    lookup.Set("title", "a.com", "Home", FigureOrigin{OriginKind::kSitePage, ""});
    lookup.Set("ip", "a.com", "1.1.1.1");
    Run();
    const Text fromEngine = "来源：搜索引擎页面 www.baidu.com（估算值）";
    EXPECT_EQ(ToolTip(0, 3), fromEngine);
    EXPECT_EQ(ToolTip(0, 7), "来源：网站首页");
    EXPECT_EQ(ToolTip(0, 4), "");

    std::map<std::string, HistoryEntry> stored;
    for (const HistoryEntry& entry : store.HostHistory("a.com")) stored[entry.kind] = entry;
    EXPECT_EQ(stored["baidu"].source, "engine=www.baidu.com");
    EXPECT_TRUE(stored["baidu"].estimate);
    EXPECT_EQ(stored["title"].source, "site");
    EXPECT_FALSE(stored["title"].estimate);
    EXPECT_EQ(stored["ip"].source, "");

    // A changed figure: its source above what the history says of the earlier one.
    const Text firstDay = HistoryDate(now);
    now += 86400;
    lookup.Set("baidu", "a.com", "9000", engine);
    Run();
    EXPECT_EQ(ToolTip(0, 3), ConcatText({fromEngine, "\n上次：12000（", firstDay, "）"}));

    TrendWindow* trend = history.OpenTrendWindow("a.com");
    ASSERT_NE(trend, nullptr);
    const auto* sources = trend->findChild<QTableWidget*>(QStringLiteral("Sources"));
    ASSERT_NE(sources, nullptr);
    std::map<Text, Text> shown;
    for (int row = 0; row < sources->rowCount(); ++row) {
        shown[FromQString(sources->item(row, 0)->text())] =
            FromQString(sources->item(row, 1)->text());
    }
    EXPECT_EQ(shown.size(), 2u);  // the address has no source
    EXPECT_EQ(shown[Text(FindFigureColumn("baidu")->caption)], fromEngine);

    // The export button's menu writes the whole history, sources and all, to a workbook.
    struct ChosenPath final : SaveDialog {
        std::string path;
        std::optional<std::string> AskSavePath() override { return path; }
    } dialog;
    dialog.path = dir.File("history.xls");
    std::optional<std::string> importPath;
    HistoryFileController out(window, store, dialog, box, [&importPath] { return importPath; });
    ASSERT_NE(window.ExportButton()->findChild<QAction*>(QStringLiteral("HistoryOutAction")),
              nullptr);
    out.WriteHistoryOut();
    ASSERT_FALSE(box.shown.empty());
    EXPECT_EQ(box.shown.back().text, "已导出 4 条历史记录。");
    const ReadBackWorkbook book = ReadWorkbook(dialog.path);
    ASSERT_TRUE(book.ok);
    EXPECT_EQ(book.maxRow, 5);  // the header; a.com's two counts, its address and title
    EXPECT_EQ(book.cells.at("A2").utf8, "a.com");
    EXPECT_EQ(book.cells.at("B2").utf8, "baidu");
    EXPECT_EQ(book.cells.at("C2").utf8, "12000");
    EXPECT_EQ(book.cells.at("F2").utf8, "engine=www.baidu.com;estimate");
    EXPECT_EQ(book.cells.at("F5").utf8, "site");

    // Back in through the same menu: a table of this history adds nothing; a foreign file is
    // refused with its line.
    ASSERT_TRUE(WriteWholeFile(dir.File("history.csv"),
                               "host,figure,value,first_seen,last_seen,source\n"
                               "new.com,ip,9.9.9.9,2026-03-09 23:00:00,2026-03-09 23:00:00,dns\n"));
    importPath = dir.File("history.csv");
    out.ReadHistoryIn();
    EXPECT_EQ(box.shown.back().text, "已导入：读到 1 条，其中 1 条为新记录。");
    out.ReadHistoryIn();
    EXPECT_EQ(box.shown.back().text, "已导入：读到 1 条，其中 0 条为新记录。");
    ASSERT_EQ(store.HostHistory("new.com").size(), 1u);
    EXPECT_EQ(store.HostHistory("new.com")[0].source, "dns");
    ASSERT_TRUE(WriteWholeFile(dir.File("foreign.csv"), "rank,domain\n1,google.com\n"));
    importPath = dir.File("foreign.csv");
    out.ReadHistoryIn();
    EXPECT_EQ(box.shown.back().caption, "操作失败");
    EXPECT_NE(box.shown.back().text.find("第 1 行"), Text::npos);

    // The workbook the menu wrote comes back in the same way, and holds nothing new; a damaged
    // one is refused without a row to name.
    importPath = dialog.path;
    out.ReadHistoryIn();
    EXPECT_EQ(box.shown.back().text, "已导入：读到 4 条，其中 0 条为新记录。");
    ASSERT_TRUE(WriteWholeFile(dir.File("damaged.xlsx"), std::string("PK\x03\x04", 4) + "rest"));
    importPath = dir.File("damaged.xlsx");
    out.ReadHistoryIn();
    EXPECT_EQ(box.shown.back().caption, "操作失败");
    EXPECT_EQ(box.shown.back().text.find("行"), Text::npos) << box.shown.back().text;
}

// A smaller alexa rank is the better one: its fall is tinted as a rise, beside a count's rise.
TEST_F(HistoryFixture, ARankThatFallsIsTintedAsTheRise) {
    constexpr int kAlexa = 8;
    window.MetricCheck(kAlexa)->setChecked(true);
    lookup.Set("alexa", "a.com", "5,000");
    lookup.Set("alexa", "b.com", "100");
    lookup.Set("baidu", "a.com", "10");
    Run();
    now += 86400;
    lookup.Set("alexa", "a.com", "3,000");
    lookup.Set("alexa", "b.com", "200");
    lookup.Set("baidu", "a.com", "20");
    Run();
    ASSERT_TRUE(WaitUntil([&] { return Tint(1, kAlexa) >= 0; }));
    EXPECT_EQ(Tint(0, kAlexa), static_cast<int>(CellTint::Up));
    EXPECT_EQ(Tint(1, kAlexa), static_cast<int>(CellTint::Down));
    EXPECT_EQ(Tint(0, 3), static_cast<int>(CellTint::Up));
}

// A store another program holds locked: the run completes, the status line says so once,
// and the values stored before are still there afterwards.
TEST_F(HistoryFixture, LockedStoreIsToldOnTheStatusLineAfterTheRun) {
    lookup.Set("baidu", "a.com", "1");
    Run();
    SqliteDb other;
    ASSERT_EQ(other.Open(store.Path()), SQLITE_OK);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    lookup.Set("baidu", "a.com", "2");
    Run();
    const Text expected = "全部查询完成；历史记录未保存（文件被占用）";
    ASSERT_TRUE(WaitUntil([&] { return FromQString(window.StatusLabel()->text()) == expected; }));
    other.Exec("ROLLBACK");
    QTest::qWait(50);  // a second notice would have come by now
    EXPECT_EQ(FromQString(window.StatusLabel()->text()), expected);
    const auto entries = store.HostHistory("a.com");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value, "1");
}

// A damaged store found as the program starts (before the window's controller listens): one
// box names where it went, and the window's runs go to the new store.
TEST(HistoryControllerDamage, DamagedStoreIsToldOnceInABox) {
    TempDir dir;
    const std::string path = dir.File("history.sqlite");
    ASSERT_TRUE(WriteWholeFile(path, std::string(4096, '\x5A')));
    HistoryStore store(path);
    store.WaitIdle();
    MainWindow window;
    FakeMessageBox box;
    HistoryController history(window, store, box);
    ASSERT_TRUE(WaitUntil([&] { return !box.shown.empty(); }));
    QTest::qWait(50);  // a second box would have come by now
    ASSERT_EQ(box.shown.size(), 1u);
    const Text& text = box.shown[0].text;
    EXPECT_EQ(text.rfind("历史记录文件已损坏，已另存为 " + path + ".damaged-", 0), 0u) << text;
    EXPECT_NE(text.find("，并新建了历史记录。"), std::string::npos) << text;
    const std::int64_t run = store.BeginRun(100, "baidu");
    store.Record(run, {{"a.com", "baidu", "1", 100}});
    store.EndRun(run, 101, RunOutcome::Completed, 1);
    store.WaitIdle();
    EXPECT_EQ(store.HostHistory("a.com").size(), 1u);
}

// A double click on a row or Enter on the selected row opens that host's trend window; a
// double click below the rows opens nothing.
TEST_F(HistoryFixture, DoubleClickOrEnterOnARowOpensItsTrends) {
    lookup.Set("baidu", "a.com", "1");
    Run();
    ResultList* table = window.ResultTable();
    // The list shows appended rows in batches.
    ASSERT_TRUE(
        WaitUntil([&] { return table->visualRect(table->model()->index(1, 0)).isValid(); }));
    const QRect second = table->visualRect(table->model()->index(1, 0));

    const QPoint below(second.center().x(), second.bottom() + 40);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(TrendWindows().empty());

    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(TrendWindows().size(), 1u);
    EXPECT_EQ(TrendWindows()[0]->Host(), "b.com");
    EXPECT_TRUE(TrendWindows()[0]->ShowsNoHistory());  // b.com had no figure yet
    TrendWindows()[0]->close();

    table->setFocus();
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(TrendWindows().size(), 1u);
    EXPECT_EQ(TrendWindows()[0]->Host(), "a.com");
    EXPECT_FALSE(TrendWindows()[0]->ShowsNoHistory());
}

// An open trend window follows the values a run stores, and deleting the host's history
// (after the question) leaves it saying there is none.
TEST_F(HistoryFixture, TrendWindowFollowsNewValuesAndDeletesTheHostsHistory) {
    window.move(300, 200);
    TrendWindow* trend = history.OpenTrendWindow("a.com");
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(window.frameGeometry().contains(trend->frameGeometry().center()));
    EXPECT_TRUE(trend->ShowsNoHistory());
    EXPECT_EQ(history.OpenTrendWindow("a.com"), trend);  // one window per host

    lookup.Set("baidu", "a.com", "100");
    lookup.Set("title", "a.com", "T1");
    Run();
    ASSERT_TRUE(WaitUntil([&] { return !trend->ShowsNoHistory(); }));
    now += 86400;
    lookup.Set("title", "a.com", "T2");
    Run();
    ASSERT_TRUE(WaitUntil([&] { return trend->TextChangeCount() == 2; }));
    EXPECT_EQ(trend->ChartCount(), 1);

    box.answers = {MessageBoxRoutine::kResultCancel, MessageBoxRoutine::kResultOk};
    auto* remove = trend->findChild<QPushButton*>(QStringLiteral("DeleteHistoryButton"));
    remove->click();
    store.WaitIdle();
    EXPECT_EQ(store.HostHistory("a.com").size(), 3u);
    remove->click();
    ASSERT_TRUE(WaitUntil([&] { return trend->ShowsNoHistory(); }));
    EXPECT_TRUE(store.HostHistory("a.com").empty());
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].style, MessageBoxRoutine::kOkCancelInformation);
}

}  // namespace
