/*
 * Runs the query controller against a real main window and a scripted HTTP service on the loopback
 * address, then checks the table rows, progress bar, captions, enabled controls and final message
 * box. The controller's worker runs the lookups while the test thread serves GUI events through
 * WaitUntil. Gate objects can park the worker inside a service request (ScriptedService::Hold) or
 * inside the pause callback, so a test can inspect the window mid-run and then release it. Most
 * tests follow one order: write addresses, tick columns, make a controller, click start, close the
 * final message and then wait for the run to end.
 */
#include "ui/query_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "platform/qt_text.h"
#include "query/lookup.h"
#include "results/result_model.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/result_list.h"
#include "ui/run_window_bridge.h"

namespace {

// Deadline in milliseconds for every wait. A wait that runs out returns false, so an ASSERT fails
// instead of the test hanging.
constexpr int kWaitMs = 10'000;

// Serves the GUI thread's events until `done`; unlike QTest::qWaitFor it never sleeps between
// rounds, so the worker's blocking window calls are carried out at once.
bool WaitUntil(const std::function<bool()>& done) {
    // One deadline covers the whole loop, not each round, so a condition that never holds fails
    // after kWaitMs in total.
    const QDeadlineTimer deadline(kWaitMs);
    QTimer tick;  // wakes the loop for conditions that no event announces
    // WaitForMoreEvents would block with no limit when the condition is changed by another thread
    // without posting an event, such as Gate::Waiting. The 5 ms tick means a check happens at
    // least that often.
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents does not carry out deferred deletions. Sending them here destroys objects
        // passed to deleteLater while the test waits, not only when it returns to an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns true as soon as done() holds, even before the first event is processed.
    return true;
}

// A gate the worker can be stopped at until the test opens it.
class Gate {
  public:
    // Called on the worker thread. It marks the gate as waiting and blocks until Open. m_open is
    // never reset, so after Open every later Arrive returns at once and a Gate works only once.
    // Tests make a fresh gate per case for this reason.
    void Arrive() {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        // The predicate form handles spurious wakeups and also an Open that came before Arrive.
        m_changed.wait(lock, [this] { return m_open; });
        m_waiting = false;
    }
    // Polled by the test thread to learn that the worker is parked. It is true only between
    // entering and leaving Arrive.
    bool Waiting() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void Open() {
        {
            // m_open is set under the mutex so a waiter cannot miss it between checking the
            // predicate and going to sleep. The notify comes after the lock is released.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_open = false;
};

// The lookup service on 127.0.0.1: answers "<kind>=<address>" unless a reply is scripted for a
// request target, and can hold one chosen target until released.
class ScriptedService {
  public:
    // When scripted as a body, this makes Serve finish the connection without sending any
    // response, so the client's lookup gets no reply.
    static constexpr const char* kNoReply = "\x01no reply";

    // m_server is declared last. It is built after the maps and gate that Serve reads, and
    // destroyed before them.
    ScriptedService() : m_server([this](LoopbackServer::Connection& c) { Serve(c); }) {}
    // Opens the hold gate before any member is destroyed, so a Serve call blocked in Arrive can
    // return while the server shuts down.
    ~ScriptedService() { m_hold.Open(); }

    std::string host() const { return m_server.host(); }
    // A later call for the same target replaces the earlier body. The maps are read by Serve
    // without a lock, so scripts must be set while no run is active.
    void Script(const std::string& target, std::string body) { m_replies[target] = body; }
    // A "-1" with the reason header, as the service explains a failure.
    void ScriptFailure(const std::string& target, const std::string& reason) {
        // A complete raw response, sent as it is. Because Serve checks m_raw first, it wins over a
        // Script for the same target. Content-Length 2 matches the body "-1".
        m_raw[target] =
            "HTTP/1.0 200 OK\r\nX-Zarkel-Reason: " + reason + "\r\nContent-Length: 2\r\n\r\n-1";
    }
    // Only one target can be held. A later Hold replaces the earlier one.
    void Hold(const std::string& target) { m_held = target; }
    Gate& HoldGate() { return m_hold; }

    // Each recorded request line is cut between its first and second space. For example, "GET
    // /plan HTTP/1.1" gives "/plan". Targets keep the order in which the server recorded them.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const std::string& head : m_server.Requests()) {
            const auto start = head.find(' ') + 1;
            targets.push_back(head.substr(start, head.find(' ', start) - start));
        }
        return targets;
    }

  private:
    void Serve(LoopbackServer::Connection& c) {
        const auto start = c.request().find(' ') + 1;
        const std::string target = c.request().substr(start, c.request().find(' ', start) - start);
        // A held target parks this connection before anything is sent, so the client's lookup
        // hangs until the test opens the gate.
        if (target == m_held) m_hold.Arrive();
        if (const auto raw = m_raw.find(target); raw != m_raw.end()) {
            c.Send(raw->second);
            c.Finish();
            return;
        }
        const auto scripted = m_replies.find(target);
        const std::string body =
            scripted != m_replies.end() ? scripted->second : DefaultBody(target);
        // For kNoReply only Finish runs, so the client sees the connection close with no response.
        if (body != kNoReply) c.Send(LoopbackServer::HttpReply(body));
        c.Finish();
    }
    // Worked example: "/get.php?ip&b.com&30472" gives kind "ip" and address "b.com", so the body
    // is "ip=b.com". The tag after the last '&' is ignored.
    static std::string DefaultBody(const std::string& target) {
        // "/get.php?kind&address&tag"
        const auto kind = target.find('?') + 1;
        const auto address = target.find('&', kind) + 1;
        // address - 1 is the position of the '&' after the kind, so address - 1 - kind is the
        // kind's length.
        return target.substr(kind, address - 1 - kind) + "=" +
               target.substr(address, target.find('&', address) - address);
    }

    std::map<std::string, std::string> m_replies;  // set before the run starts
    std::map<std::string, std::string> m_raw;
    std::string m_held;
    Gate m_hold;
    LoopbackServer m_server;
};

// Builds the same shape that DefaultBody and the tests' expected target lists parse.
std::string Target(const std::string& kind, const std::string& address, const std::string& tag) {
    return "/get.php?" + kind + "&" + address + "&" + tag;
}

// Only visible message boxes count. A hidden box that is still a top-level widget is skipped.
std::vector<QMessageBox*> OpenMessages() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) boxes.push_back(box);
    }
    return boxes;
}

// Returns null when no box appears before the deadline, or when more than one box is showing.
QMessageBox* WaitForMessage() {
    if (!WaitUntil([] { return !OpenMessages().empty(); })) return nullptr;
    const auto boxes = OpenMessages();
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

void Close(QMessageBox* box) {
    box->button(QMessageBox::Ok)->click();
}

// Members are built in order: the window before the bridge that takes it, and the service before
// the lookup that uses its host. The controller is declared after them, so it is destroyed before
// the window, file, lookup and service.
struct QueryWindowTest : ::testing::Test {
    TempDir dir;
    AddressFile file{dir.path()};
    ScriptedService service;
    MainWindow window;
    RunWindowBridge bridge{window};
    ServiceLookup lookup{service.host()};
    std::unique_ptr<QueryController> controller;
    // Pauses after completed addresses, counted from 1; `holdPause` stops the worker at one.
    int pauses = 0;
    // pauses is incremented before the comparison, so it is at least 1 there. A holdPause of 0
    // therefore never parks the worker.
    int holdPause = 0;
    Gate pauseGate;

    void SetUp() override { window.show(); }
    // Both gates are opened first, so a worker parked in a request or a pause can move on. Open
    // messages are closed next, because the worker waits for its final message. Only then is the
    // end of the run awaited.
    void TearDown() override {
        pauseGate.Open();
        service.HoldGate().Open();
        for (QMessageBox* box : OpenMessages()) Close(box);
        if (controller) {
            EXPECT_TRUE(WaitUntil([&] { return !controller->IsRunActive(); }));
        }
    }

    // The count label is set on its own and is not read from the file.
    // ChangedFileIsCoveredWhileTheOldCountStays depends on the two differing.
    void Addresses(const std::string& bytes, const char* count) {
        ASSERT_TRUE(WriteWholeFile(file.Path(), bytes));
        window.CountLabel()->setText(ToQString(count));
    }
    void Tick(std::initializer_list<int> columns) {
        // Column 0 holds the address and has no check box, so the loop starts at 1. All boxes are
        // cleared before the listed ones are ticked.
        for (int c = 1; c < kResultColumnCount; ++c) window.MetricCheck(c)->setChecked(false);
        for (const int c : columns) window.MetricCheck(c)->setChecked(true);
    }
    // The program's own 50 ms pause, or one that can hold the worker.
    void MakeController(bool realPause) {
        // With realPause the Pause stays default-constructed and is passed on empty.
        QueryRun::Pause pause;
        if (!realPause) {
            // Runs on the worker thread once per completed address.
            // NoMetricTickedShowsAddressesOnly expects 3 calls for three addresses.
            pause = [this] {
                if (++pauses == holdPause) pauseGate.Arrive();
            };
        }
        controller = std::make_unique<QueryController>(window, bridge, file, lookup, pause);
    }
    void ClickStart() { QTest::mouseClick(window.StartButton(), Qt::LeftButton); }
    void ClickStop() { QTest::mouseClick(window.StopButton(), Qt::LeftButton); }
    bool WaitForEnd() {
        return WaitUntil([&] { return !controller->IsRunActive(); });
    }

    Text Caption(QLabel* label) { return FromQString(label->text()); }
    Text Caption(QPushButton* button) { return FromQString(button->text()); }
    Text Cell(int row, int column) { return window.Results().GetCell(row, column); }
    std::vector<Text> Row(int row) {
        std::vector<Text> cells;
        // Reads columns 0 to 12 of one row, in the same 13-cell shape that MakeRow builds.
        for (int c = 0; c < 13; ++c) cells.push_back(Cell(row, c));
        return cells;
    }
    std::vector<Text> MakeRow(const Text& address, std::map<int, Text> cells) {
        // Thirteen empty cells with the address in cell 0. For example, {{4, "×"}} fills only
        // column 4.
        std::vector<Text> row(13);
        row[0] = address;
        for (const auto& [column, text] : cells) row[static_cast<std::size_t>(column)] = text;
        return row;
    }

    // These controls are disabled during a run and enabled when idle. The stop button follows the
    // reverse rule, so it is checked separately.
    std::vector<QWidget*> RunDisabledControls() {
        std::vector<QWidget*> controls = {window.StartButton(),     window.WeightFilterButton(),
                                          window.ExportButton(),    window.PrFilterButton(),
                                          window.ClearListButton(), window.EditAddressesButton()};
        for (int c = 1; c < kResultColumnCount; ++c) controls.push_back(window.MetricCheck(c));
        return controls;
    }
    void ExpectRunningControls() {
        for (QWidget* control : RunDisabledControls())
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_TRUE(window.StopButton()->isEnabled());
        EXPECT_TRUE(window.ProgressBar()->isVisible());
    }
    void ExpectIdleControls() {
        for (QWidget* control : RunDisabledControls())
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_FALSE(window.StopButton()->isEnabled());
        EXPECT_FALSE(window.ProgressBar()->isVisible());
        // The bar is reset to 0 at the end of a run, which is the final 0 in the recorded
        // positions.
        EXPECT_EQ(window.ProgressBar()->value(), 0);
    }
};

TEST_F(QueryWindowTest, RunFillsTheTableHostByHostWithoutBlockingTheWindow) {
    Addresses("a.com\r\nb.com\r\nc.com\r\n", "3");
    // Ticks columns 1, 4, 7 and 11. Their lookups are requested in that column order for each
    // address, as the expected target list below shows.
    Tick({1, 4, 7, 11});
    const char8_t title[] = u8"标题";
    // A char8_t array does not convert to std::string, so its UTF-8 bytes are passed through a
    // char pointer.
    service.Script(Target("title", "a.com", "52610"), reinterpret_cast<const char*>(title));
    // A "-1" body is shown as "×" in b.com's column 4.
    service.Script(Target("ip", "b.com", "30472"), "-1");
    // With no reply, c.com's column 11 stays empty. Row 2 below has no entry for 11.
    service.Script(Target("sogoupr", "c.com", "16290"), ScriptedService::kNoReply);
    // When b.com's title request hangs, its column 1 and 4 lookups are already done. That gives a
    // status of 2/3, a bar value of 1 and two rows.
    service.Hold(Target("title", "b.com", "52610"));
    MakeController(true);
    QSignalSpy positions(window.ProgressBar(), &QProgressBar::valueChanged);
    ClickStart();

    // While a lookup hangs, the worker is in the middle of the second address.
    ASSERT_TRUE(WaitUntil([&] { return service.HoldGate().Waiting(); }));
    EXPECT_EQ(Caption(window.StatusLabel()), "正在查询：（2/3）b.com");
    EXPECT_EQ(Caption(window.RunStateLabel()), "正常运行");
    EXPECT_EQ(window.ProgressBar()->maximum(), 3);
    EXPECT_EQ(window.ProgressBar()->value(), 1);
    EXPECT_EQ(window.Results().RowCount(), 2);
    ExpectRunningControls();
    // ... and the window still takes clicks.
    const auto firstRow = [&] {
        return window.ResultTable()
            ->visualRect(window.ResultTable()->model()->index(0, 0))
            .center();
    };
    // Waits until row 0 is laid out under that point. A click before then would hit no row.
    ASSERT_TRUE(WaitUntil([&] { return window.ResultTable()->indexAt(firstRow()).row() == 0; }));
    QTest::mouseClick(window.ResultTable()->viewport(), Qt::LeftButton, {}, firstRow());
    EXPECT_EQ(window.ResultTable()->SelectedRow(), 0);
    service.HoldGate().Open();

    QMessageBox* done = WaitForMessage();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(FromQString(done->text()), "OK，查询完成");
    EXPECT_EQ(FromQString(done->windowTitle()), "信息：");
    EXPECT_EQ(done->parentWidget(), &window);
    // The final message is non-modal and belongs to the window, so the window keeps taking input
    // behind it.
    EXPECT_FALSE(done->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Caption(window.StatusLabel()), "全部查询完成");
    EXPECT_FALSE(window.ProgressBar()->isVisible());
    // The worker waits for the message: the run has not ended yet.
    EXPECT_TRUE(controller->IsRunActive());
    EXPECT_FALSE(window.StartButton()->isEnabled());
    Close(done);
    ASSERT_TRUE(WaitForEnd());

    // The run's plan goes to the service once, before the lookups.
    std::vector<std::string> targets = {"/plan"};
    for (const std::string a : {"a.com", "b.com", "c.com"}) {
        targets.push_back(Target("baidupr", a, "61038"));
        targets.push_back(Target("ip", a, "30472"));
        targets.push_back(Target("title", a, "52610"));
        targets.push_back(Target("sogoupr", a, "16290"));
    }
    EXPECT_EQ(service.Targets(), targets);
    EXPECT_EQ(Row(0),
              MakeRow("a.com",
                      {{1, "baidupr=a.com"}, {4, "ip=a.com"}, {7, "标题"}, {11, "sogoupr=a.com"}}));
    EXPECT_EQ(Row(1),
              MakeRow("b.com",
                      {{1, "baidupr=b.com"}, {4, "×"}, {7, "title=b.com"}, {11, "sogoupr=b.com"}}));
    EXPECT_EQ(Row(2),
              MakeRow("c.com", {{1, "baidupr=c.com"}, {4, "ip=c.com"}, {7, "title=c.com"}}));
    EXPECT_EQ(window.Results().RowCount(), 3);
    std::vector<int> seen;
    for (const auto& args : positions) seen.push_back(args.at(0).toInt());
    // valueChanged fires for 1, 2 and 3 as each address completes, then 0 when the bar is reset.
    // The starting value 0 emits nothing.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(window.ProgressBar()->maximum(), 3);
    EXPECT_EQ(Caption(window.StopButton()), "停止查询");
    ExpectIdleControls();
}

// The service's reason for a "-1" reaches the cell's tooltip; the cell shows "×" as ever.
TEST_F(QueryWindowTest, AFailedCellsTooltipGivesTheServicesReason) {
    Addresses("a.com\r\nb.com\r\n", "2");
    // The failures scripted with a reason give their own tooltips. A bare "-1" gives a general
    // tooltip, and a successful cell gives an empty one.
    Tick({3, 8});
    service.ScriptFailure(Target("baidu", "a.com", "36259"), "unreachable");
    service.ScriptFailure(Target("alexa", "a.com", "94305"), "rank-list-missing");
    service.Script(Target("baidu", "b.com", "36259"), "-1");
    // Uses the test pause with holdPause 0, which never parks, so the run does not wait 50 ms per
    // address.
    MakeController(false);
    ClickStart();
    QMessageBox* done = WaitForMessage();
    ASSERT_NE(done, nullptr);
    Close(done);
    ASSERT_TRUE(WaitForEnd());

    const auto toolTip = [&](int row, int column) {
        const ResultModel& model = window.Results();
        return FromQString(model.data(model.index(row, column), Qt::ToolTipRole).toString());
    };
    const struct {
        int row, column;
        const char* cell;
        const char* toolTip;
    } cases[] = {
        {0, 3, "×", "无法连接（引擎、服务商或网站无法访问）"},
        {0, 8, "×", "排名列表尚未下载完成"},
        {1, 3, "×", "未能取得数据"},
        {1, 8, "alexa=b.com", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cell(c.row, c.column), Text(c.cell)) << c.row << "," << c.column;
        EXPECT_EQ(toolTip(c.row, c.column), Text(c.toolTip)) << c.row << "," << c.column;
    }
}

TEST_F(QueryWindowTest, EmptyOrMissingFileEndsWithTheUsualMessage) {
    // Both cases share one fixture and one controller. In the "missing" case the address file is
    // never written, and the "empty" case then writes it with no bytes.
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        if (missing) {
            // No address file exists in this case, so only the count label is set.
            window.CountLabel()->setText(QStringLiteral("0"));
        } else {
            Addresses("", "0");
        }
        if (!controller) MakeController(true);
        ClickStart();
        QMessageBox* box = WaitForMessage();
        ASSERT_NE(box, nullptr);
        if (missing) {
            EXPECT_EQ(FromQString(box->text()), "没有网址数据，请点击功能区 编辑网址");
            EXPECT_EQ(box->parentWidget(), &window);
            // Still starting: the start button is enabled, but a second press starts nothing.
            EXPECT_TRUE(window.StartButton()->isEnabled());
            ClickStart();
            // One round of events gives a second run a chance to open another box. Exactly one
            // must remain.
            QCoreApplication::processEvents();
            EXPECT_EQ(OpenMessages().size(), 1u);
            Close(box);
            // After the warning closes, the run goes on to its usual completion message. This
            // waits for that message to replace the warning.
            ASSERT_TRUE(WaitUntil([] {
                const auto boxes = OpenMessages();
                return boxes.size() == 1 &&
                       FromQString(boxes[0]->text()) != "没有网址数据，请点击功能区 编辑网址";
            }));
            box = OpenMessages().front();
        }
        EXPECT_EQ(FromQString(box->text()), "OK，查询完成");
        Close(box);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(OpenMessages().empty());
        EXPECT_EQ(window.Results().RowCount(), 0);
        EXPECT_EQ(Caption(window.StatusLabel()), "全部查询完成");
        ExpectIdleControls();
    }
    // Neither case contacts the service, not even for "/plan".
    EXPECT_TRUE(service.Targets().empty());
}

TEST_F(QueryWindowTest, NoMetricTickedShowsAddressesOnly) {
    Addresses("a.com\r\nb.com\r\nc.com\r\n", "3");
    Tick({});
    MakeController(false);
    ClickStart();
    QMessageBox* done = WaitForMessage();
    ASSERT_NE(done, nullptr);
    Close(done);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(window.Results().RowCount(), 3);
    EXPECT_EQ(Row(2), MakeRow("c.com", {}));
    // With no column ticked, the run hides every metric column and leaves only the 150-wide
    // address column.
    EXPECT_EQ(window.ResultTable()->ColumnWidth(0), 150);
    for (int c = 1; c < kResultColumnCount; ++c)
        EXPECT_EQ(window.ResultTable()->ColumnWidth(c), 0) << c;
    EXPECT_TRUE(service.Targets().empty());
    // The pause still runs once per address even with nothing to look up.
    EXPECT_EQ(pauses, 3);
}

// Stop pressed while the worker is held at a chosen place of the second address (or of the third,
// the last one), then released.
TEST_F(QueryWindowTest, StopTakesEffectAtTheNextCheck) {
    struct Case {
        const char* name;
        std::string heldTarget;
        int heldPause;
        std::vector<std::vector<Text>> rows;
        std::vector<int> positions;
    };
    // full is every ticked column answered. firstGroup is what b.com has when the stop takes
    // effect after columns 1 and 4 but before column 11.
    const auto full = [this](const Text& a) {
        return MakeRow(a, {{1, "baidupr=" + a}, {4, "ip=" + a}, {11, "sogoupr=" + a}});
    };
    const auto firstGroup = [this](const Text& a) {
        return MakeRow(a, {{1, "baidupr=" + a}, {4, "ip=" + a}});
    };
    // The positions show how far the bar got. {1, 0} means b.com never counted as completed, even
    // in the second case where all its cells are filled.
    const std::vector<Case> cases = {
        {"during a lookup of columns 1 to 9",
         Target("ip", "b.com", "30472"),
         0,
         {full("a.com"), firstGroup("b.com")},
         {1, 0}},
        {"during a lookup of columns 10 to 12",
         Target("sogoupr", "b.com", "16290"),
         0,
         {full("a.com"), full("b.com")},
         {1, 0}},
        {"at the next address's first check (pressed during the pause)",
         "",
         1,
         {full("a.com"), MakeRow("b.com", {})},
         {1, 0}},
        {"after the last address's third check",
         "",
         3,
         {full("a.com"), full("b.com"), full("c.com")},
         {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh service, lookup, gate and controller, because a Gate stays open
        // once opened. Only the window, bridge and file are shared between cases.
        ScriptedService caseService;
        ServiceLookup caseLookup(caseService.host());
        Addresses("a.com\r\nb.com\r\nc.com\r\n", "3");
        Tick({1, 4, 11});
        caseService.Hold(c.heldTarget);
        pauses = 0;
        holdPause = c.heldPause;
        Gate gate;
        // Declared after gate and caseLookup, so it is destroyed before the objects its pause and
        // lookups use.
        QueryController caseController(window, bridge, file, caseLookup, [&] {
            if (++pauses == holdPause) gate.Arrive();
        });
        QSignalSpy positions(window.ProgressBar(), &QProgressBar::valueChanged);
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        // A case with no held target parks the worker in the pause instead.
        Gate& held = c.heldTarget.empty() ? gate : caseService.HoldGate();
        ASSERT_TRUE(WaitUntil([&] { return held.Waiting(); }));

        // The captions change on the click itself, while the worker is still parked, before it has
        // seen the request.
        ClickStop();
        EXPECT_EQ(Caption(window.StopButton()), "正在停止");
        EXPECT_EQ(Caption(window.StatusLabel()), "正在停止...");
        EXPECT_EQ(Caption(window.RunStateLabel()), "停止");
        held.Open();
        ASSERT_TRUE(WaitUntil([&] { return !caseController.IsRunActive(); }));

        std::vector<std::vector<Text>> rows;
        for (int r = 0; r < window.Results().RowCount(); ++r) rows.push_back(Row(r));
        EXPECT_EQ(rows, c.rows);
        std::vector<int> seen;
        for (const auto& args : positions) seen.push_back(args.at(0).toInt());
        EXPECT_EQ(seen, c.positions);
        // Every case, including the one where every address was already done, ends with the
        // stopped status and no completion message.
        EXPECT_EQ(Caption(window.StatusLabel()), "ok,已停止");
        EXPECT_EQ(Caption(window.StopButton()), "停止查询");
        EXPECT_TRUE(OpenMessages().empty());
        ExpectIdleControls();
    }
}

// The final message belongs to the window and comes with the stop button disabled: a click on the
// window leaves it open above it, and no stop can be asked for the ended run. The next run starts
// with the stop button's own caption.
TEST_F(QueryWindowTest, FinalMessageStaysWithTheWindowAndNoStopCanBeAskedMeanwhile) {
    Addresses("a.com\r\n", "1");
    Tick({1});
    MakeController(false);
    ClickStart();
    QMessageBox* done = WaitForMessage();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->parentWidget(), &window);
    EXPECT_FALSE(window.StopButton()->isEnabled());
    // The stop button is disabled while the message shows, so this click must leave the status and
    // run-state captions unchanged.
    ClickStop();
    EXPECT_EQ(Caption(window.StatusLabel()), "全部查询完成");
    EXPECT_EQ(Caption(window.RunStateLabel()), "正常运行");
    const auto firstRow = [&] {
        return window.ResultTable()
            ->visualRect(window.ResultTable()->model()->index(0, 0))
            .center();
    };
    ASSERT_TRUE(WaitUntil([&] { return window.ResultTable()->indexAt(firstRow()).row() == 0; }));
    QTest::mouseClick(window.ResultTable()->viewport(), Qt::LeftButton, {}, firstRow());
    EXPECT_EQ(window.ResultTable()->SelectedRow(), 0);
    // A click on the window behind the non-modal message must not close the message.
    EXPECT_TRUE(done->isVisible());
    Close(done);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(Caption(window.StatusLabel()), "全部查询完成");
    EXPECT_EQ(Caption(window.StopButton()), "停止查询");

    // Whatever caption the button was left with, a run shows its own.
    window.StopButton()->setText(ToQString("正在停止"));
    Addresses("b.com\r\n", "1");
    // The hold is set while no run is active, and Serve only reads it during a run.
    service.Hold(Target("baidupr", "b.com", "61038"));
    ClickStart();
    ASSERT_TRUE(WaitUntil([&] { return service.HoldGate().Waiting(); }));
    EXPECT_EQ(Caption(window.StopButton()), "停止查询");
    EXPECT_TRUE(window.StopButton()->isEnabled());
    service.HoldGate().Open();
    done = WaitForMessage();
    ASSERT_NE(done, nullptr);
    Close(done);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(window.Results().RowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "b.com");
}

// url.txt has three hosts, CountLabel still holds an older count: the loop covers the file, the
// status line and the bar's maximum use the old count (far past 32767 in the second case).
TEST_F(QueryWindowTest, ChangedFileIsCoveredWhileTheOldCountStays) {
    // The status line and the bar's maximum follow the count label, while the loop follows the
    // file's three lines.
    for (const char* count : {"120", "100000"}) {
        SCOPED_TRACE(count);
        ScriptedService caseService;
        ServiceLookup caseLookup(caseService.host());
        Addresses("a.com\r\nb.com\r\nc.com\r\n", count);
        Tick({1});
        caseService.Hold(Target("baidupr", "c.com", "61038"));
        QueryController caseController(window, bridge, file, caseLookup, [] {});
        ClickStart();
        ASSERT_TRUE(WaitUntil([&] { return caseService.HoldGate().Waiting(); }));
        // The third address shows "3/" with the label's count, not the file's three.
        EXPECT_EQ(Caption(window.StatusLabel()), "正在查询：（3/" + std::string(count) + "）c.com");
        EXPECT_EQ(window.ProgressBar()->maximum(), std::stoi(count));
        // Two addresses are complete when the third one's lookup is parked.
        EXPECT_EQ(window.ProgressBar()->value(), 2);
        caseService.HoldGate().Open();
        QMessageBox* done = WaitForMessage();
        ASSERT_NE(done, nullptr);
        Close(done);
        ASSERT_TRUE(WaitUntil([&] { return !caseController.IsRunActive(); }));
        EXPECT_EQ(window.Results().RowCount(), 3);
        EXPECT_EQ(Cell(2, 1), "baidupr=c.com");
    }
}

// The program is ending mid-run: the controller goes first, and its destruction returns once the
// worker has finished, without anything more reaching the window.
TEST_F(QueryWindowTest, DestroyingTheControllerMidRunAbandonsTheRun) {
    Addresses("a.com\r\nb.com\r\n", "2");
    Tick({1});
    // The first address's lookup is parked, so the run is stopped while a request is in flight and
    // its row is still empty.
    service.Hold(Target("baidupr", "a.com", "61038"));
    MakeController(false);
    ClickStart();
    ASSERT_TRUE(WaitUntil([&] { return service.HoldGate().Waiting(); }));
    // The service never answers the request in flight: the destruction cancels it.
    controller.reset();
    EXPECT_EQ(window.Results().RowCount(), 1);
    EXPECT_EQ(Cell(0, 1), "");
    // Only the plan and the parked request ever reached the service. No lookup for b.com was
    // started.
    EXPECT_EQ(service.Targets(),
              (std::vector<std::string>{"/plan", Target("baidupr", "a.com", "61038")}));
    EXPECT_TRUE(window.StopButton()->isEnabled());  // the run's end never reached the window

    // The worker waiting for its final message: closing the main window still ends the program (the
    // message does not keep it going), and the destruction closes the message.
    Addresses("a.com\r\n", "1");
    MakeController(false);
    controller->StartQueryRun();  // the abandoned run left the start button disabled
    ASSERT_NE(WaitForMessage(), nullptr);
    // The close is posted so that it happens inside exec. If closing the last window quits the
    // program, exec returns before stillGoing fires.
    QTimer::singleShot(0, &window, [&] { window.close(); });
    QTimer stillGoing;  // ends the loop if the close did not
    stillGoing.setSingleShot(true);
    QObject::connect(&stillGoing, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stillGoing.start(kWaitMs);
    QApplication::exec();
    // stillGoing is still active only if exec returned because of the close rather than the
    // timeout.
    EXPECT_TRUE(stillGoing.isActive()) << "the open message kept the program going";
    // Destroying the controller while its worker waits on the final message must close that
    // message.
    controller.reset();
    EXPECT_TRUE(OpenMessages().empty());
}

}  // namespace
