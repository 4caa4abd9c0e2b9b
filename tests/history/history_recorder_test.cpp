/*
 * Tests HistoryRecorder as QueryRun's recorder over a HistoryStore. QueryRun reads the addresses
 * from an AddressFile and asks a MetricLookup for each figure chosen in a FakeRunWindow. The
 * recorder opens a run, stores the answered cells and ends the run with its outcome. Each test
 * waits for the store's writer with WaitIdle before reading history, runs or listener lines.
 */
#include "history/history_recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "history/failure_source.h"
#include "history/history_store.h"
#include "query/query_run.h"
#include "query/run_fakes.h"
#include "support/temp_dir.h"

namespace {

using Control = RunWindow::Control;

// Answers each figure from a table the test changes between runs; unknown ones are empty.
class TableLookup final : public MetricLookup {
  public:
    // Keyed by the figure's kind and the address.
    std::map<std::pair<std::string, Text>, Text> answers;
    Text LookupMetric(const FigureKind& figure, const Text& address) override {
        const auto found = answers.find({std::string(figure.kind), address});
        // A missing pair answers an empty Text, which is not stored as history.
        return found == answers.end() ? Text() : found->second;
    }
};

// Collects each change as "host kind previous>value". The mutex is there because the store may
// report from a thread of its own.
class ChangeLog final : public HistoryListener {
  public:
    void HistoryChanged(std::int64_t, const std::vector<CellChange>& changes) override {
        std::lock_guard lock(m_mutex);
        for (const CellChange& c : changes)
            m_lines.push_back(c.host + " " + c.kind + " " + c.previous + ">" + c.value);
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Two whole runs through QueryRun: the first stores what the cells show (empty cells are no
// history), the second stores and reports only what changed; both runs are recorded.
TEST(HistoryRecorder, RunsThroughTheQueryRunFillTheStore) {
    TempDir dir;
    AddressFile file(dir.path());
    ASSERT_TRUE(WriteWholeFile(file.Path(), "a.com\r\nb.com\r\n"));
    HistoryStore store(dir.File("h.sqlite"));
    ChangeLog log;
    store.SetListener(&log);
    HistoryTime now = 1000;
    // The clock reads `now`, so moving `now` between runs sets each run's start time.
    HistoryRecorder recorder(store, [&now] { return now; });
    FakeRunWindow window;
    // The count label matches the two lines of the address file.
    window.Put(Control::CountLabel, "2");
    // These ticks choose the figures the run later records as "baidu ip title".
    window.Tick({3, 4, 7});
    TableLookup lookup;
    lookup.answers = {{{"baidu", "a.com"}, "100"},
                      {{"ip", "a.com"}, "1.1.1.1"},
                      {{"title", "a.com"}, "A"},
                      {{"baidu", "b.com"}, "×"}};
    const auto run = [&] {
        QueryRun(
            window, file, lookup, [] {}, &recorder)
            .Run();
    };

    run();
    store.WaitIdle();
    EXPECT_EQ(store.HostHistory("a.com").size(), 3u);
    ASSERT_EQ(store.HostHistory("b.com").size(), 1u);  // the fail mark is shown, so kept
    // The first run has nothing earlier to compare with, so no change is reported.
    EXPECT_TRUE(log.Lines().empty());

    now = 2000;
    lookup.answers[{"baidu", "a.com"}] = "90";
    lookup.answers[{"title", "a.com"}] = "B";
    run();
    store.WaitIdle();
    // ip is unchanged and not reported. a.com now has its three first values plus the two changed
    // ones, five in all.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a.com baidu 100>90", "a.com title A>B"}));
    EXPECT_EQ(store.HostHistory("a.com").size(), 5u);

    const auto runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].started, 2000);
    EXPECT_EQ(runs[1].outcome, RunOutcome::Completed);
    EXPECT_EQ(runs[1].hosts, 2);
    EXPECT_EQ(runs[1].figures, "baidu ip title");
    // `log` is declared after the store and so is destroyed first; the listener is unset before
    // then.
    store.SetListener(nullptr);
}

// A fail mark keeps the reason the service gave as its source, a figure its origin; the
// history's own reader takes both back.
TEST(HistoryRecorder, AFailMarkKeepsItsReasonAsItsSource) {
    // Overrides LookupCell so each answer can carry a failure reason or a figure origin beside its
    // text.
    class ReasonLookup final : public MetricLookup {
      public:
        Text LookupMetric(const FigureKind&, const Text&) override { return {}; }
        CellAnswer LookupCell(const FigureKind& figure, const Text& address) override {
            if (figure.figure == Figure::kSiteIp) {
                return {"1.1.1.1", std::nullopt, FigureOrigin{OriginKind::kDns, {}, false}};
            }
            // a.com and b.com fail with a reason, and c.com fails with none.
            if (address == "a.com") return {"×", FailureReason::kBlocked};
            if (address == "b.com") return {"×", FailureReason::kUnreachable};
            return {"×", std::nullopt};
        }
    };
    TempDir dir;
    AddressFile file(dir.path());
    ASSERT_TRUE(WriteWholeFile(file.Path(), "a.com\r\nb.com\r\nc.com\r\n"));
    HistoryStore store(dir.File("h.sqlite"));
    HistoryRecorder recorder(store);
    FakeRunWindow window;
    window.Put(Control::CountLabel, "3");
    window.Tick({3, 4});
    ReasonLookup lookup;
    QueryRun(
        window, file, lookup, [] {}, &recorder)
        .Run();
    store.WaitIdle();
    // Returns the source of the host's first entry of that kind. A host with none gives "(none)",
    // which no expected value matches.
    const auto sourceOf = [&store](const Text& host, std::string_view kind) {
        for (const HistoryEntry& entry : store.HostHistory(host)) {
            if (entry.kind == kind) return entry.source;
        }
        return std::string("(none)");
    };
    EXPECT_EQ(sourceOf("a.com", "baidu"), "failed=blocked");
    EXPECT_EQ(sourceOf("b.com", "baidu"), "failed=unreachable");
    // A fail mark without a reason stores an empty source.
    EXPECT_EQ(sourceOf("c.com", "baidu"), "");
    EXPECT_EQ(sourceOf("a.com", "ip"), "dns");
    EXPECT_EQ(FailureOfSource(sourceOf("a.com", "baidu")), FailureReason::kBlocked);
    // Only a "failed=" source naming a known reason parses back; any other source gives nullopt.
    EXPECT_EQ(FailureOfSource("dns"), std::nullopt);
    EXPECT_EQ(FailureOfSource("failed=nonsense"), std::nullopt);
}

TEST(HistoryRecorder, AStoppedRunIsRecordedAsStopped) {
    TempDir dir;
    AddressFile file(dir.path());
    ASSERT_TRUE(WriteWholeFile(file.Path(), "a.com\r\nb.com\r\nc.com\r\n"));
    HistoryStore store(dir.File("h.sqlite"));
    HistoryRecorder recorder(store);
    FakeRunWindow window;
    window.Put(Control::CountLabel, "3");
    // The single ticked figure is the one answered below under the kind ip.
    window.Tick({4});
    TableLookup lookup;
    lookup.answers = {{{"ip", "a.com"}, "1.1.1.1"}, {{"ip", "b.com"}, "2.2.2.2"}};
    // Counts pause calls. The first pause requests a stop, so the run ends around the second
    // address.
    int pauses = 0;
    QueryRun(
        window, file, lookup,
        [&] {
            if (++pauses == 1) RequestStop(window);
        },
        &recorder)
        .Run();
    store.WaitIdle();
    const auto runs = store.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::Stopped);
    EXPECT_EQ(runs[0].hosts, 2);  // the second address got its row, then the run stopped
    EXPECT_EQ(store.HostHistory("a.com").size(), 1u);
    // b.com's row counted toward the run's hosts, but its value was not stored before the stop.
    EXPECT_TRUE(store.HostHistory("b.com").empty());
}

}  // namespace
