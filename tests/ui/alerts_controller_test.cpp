/*
 * Runs the main window's query runs through the QueryController, with the AlertsController's
 * recorder between the runs and the history store, and checks the webhook messages each run sends.
 * TableLookup supplies each host's value, which the test changes between runs. Run advances a fake
 * clock by one day, closes the completion message box, and waits for the history store to go idle,
 * so each run is compared only with runs fully stored before it.
 */
#include "ui/alerts_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "platform/desktop/settings_store.h"
#include "query/metric_lookup.h"
#include "support/fake_keyring.h"
#include "support/fakes.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "support/webhook_receiver.h"
#include "ui/main_window.h"
#include "ui/query_controller.h"
#include "ui/run_window_bridge.h"

namespace {

using nlohmann::json;

// Answers each host from a table the test fills; a host never set gets an empty value, since
// operator[] inserts one.
class TableLookup final : public MetricLookup {
  public:
    void Set(const Text& address, const Text& value) {
        // Set and LookupMetric may be called from different threads, so one mutex guards the
        // table.
        std::lock_guard lock(m_mutex);
        m_answers[address] = value;
    }
    Text LookupMetric(const FigureKind& /*figure*/, const Text& address) override {
        std::lock_guard lock(m_mutex);
        return m_answers[address];
    }

  private:
    std::mutex m_mutex;
    std::map<Text, Text> m_answers;
};

// The window's runs through the query controller, with the alerts between it and the history.
struct AlertsFixture : ::testing::Test {
    TempDir dir;
    WebhookReceiver webhook;
    FakeKeyring keyring;
    SettingsStore settings{dir.File("zarkel.conf"), keyring};
    AddressFile addresses{dir.path()};
    HistoryStore store{dir.File("history.sqlite")};
    // Runs a day apart, so that the stored values' times alone order them.
    HistoryTime now = static_cast<HistoryTime>(std::time(nullptr)) - 10 * 86400;
    HistoryRecorder recorder{store, [this] { return now; }};
    MainWindow window;
    FakeMessageBox box;
    // Owned by the window, not by the fixture, so it is never deleted here.
    AlertsController* alerts = nullptr;  // the window's child
    RunWindowBridge bridge{window};
    TableLookup lookup;
    std::unique_ptr<QueryController> queries;

    void SetUp() override {
        ASSERT_TRUE(WriteWholeFile(addresses.Path(), "a.com\r\nb.com\r\n"));
        ASSERT_TRUE(settings.Save({{"ZARKEL_ALERT_RULES", "baidu falls 20%\n"},
                                   {"ZARKEL_ALERT_WEBHOOK", webhook.Url()}}));
        // Created before the QueryController, which receives the controller's recorder, so each
        // run's values pass through the alerts on their way to the history.
        alerts = new AlertsController(window, settings, box, store.Path(), addresses, &recorder,
                                      nullptr);
        queries = std::make_unique<QueryController>(
            window, bridge, addresses, lookup, [] {}, &alerts->Recorder());
        window.CountLabel()->setText(QStringLiteral("2"));
        // Only the Baidu index is looked up, so each run gives one value per host.
        window.MetricCheck(ColumnOf(Figure::kBaiduIndex))->setChecked(true);
        window.MetricCheck(ColumnOf(Figure::kBaiduWeight))->setChecked(false);
        window.show();
    }
    // Ends the QueryController, which holds the window, the bridge, the lookup and the recorder,
    // before the fixture's other members are destroyed.
    void TearDown() override { queries.reset(); }
    void Run() {
        now += 86400;
        queries->StartQueryRun();
        QMessageBox* done = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* message = qobject_cast<QMessageBox*>(widget);
                if (message != nullptr && message->isVisible()) done = message;
            }
            return done != nullptr;
        }));
        // The run ends with a message box; it must be closed before the run counts as finished.
        done->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(WaitUntil([&] { return !queries->IsRunActive(); }));
        // The next run's comparison reads the history, so this run's writes must land first.
        store.WaitIdle();
    }
};

TEST_F(AlertsFixture, EachRunIsComparedWithTheHistoryBeforeItAndSendsOneMessage) {
    lookup.Set("a.com", "100");
    lookup.Set("b.com", "100");
    Run();
    // The run after: a.com fell by half, b.com a little.
    lookup.Set("a.com", "50");
    lookup.Set("b.com", "90");
    // With the rule "falls 20%", a.com's drop from 100 to 50 (50%) alerts and b.com's drop from
    // 100 to 90 (10%) does not.
    Run();
    ASSERT_TRUE(WaitUntil([&] { return !webhook.Bodies().empty(); }));
    const json body = json::parse(webhook.Bodies()[0]);
    ASSERT_EQ(body["alerts"].size(), 1u) << body.dump();
    EXPECT_EQ(body["alerts"][0]["host"], "a.com");
    EXPECT_EQ(body["alerts"][0]["before"], "100");
    EXPECT_EQ(body["alerts"][0]["after"], "50");

    // Unchanged, then failing: nothing to say for either host, so no further message.
    Run();
    // Both hosts' lookups fail this time, with one value that is not a number and one that is
    // empty.
    lookup.Set("a.com", "×");
    lookup.Set("b.com", "");
    Run();
    // The failed run is a source failure: said in one message, with no alert.
    ASSERT_TRUE(WaitUntil([&] { return webhook.Bodies().size() == 2; }));
    const json failed = json::parse(webhook.Bodies()[1]);
    EXPECT_TRUE(failed["alerts"].empty());
    // The message counts both failed hosts under the source's failures instead of raising alerts
    // for them.
    EXPECT_EQ(failed["source_failures"][0]["failed"], 2);
}

}  // namespace
