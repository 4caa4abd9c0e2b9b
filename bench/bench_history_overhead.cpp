// What the history costs a query run: 1,000 hosts x 12 figures through QueryRun against an
// instant loopback service, headless, with no pause, once without a recorder and once with the
// history recorder and its store; alternated three times, the fastest of each kind compared.
// The worker's own time inside the recorder's calls is printed beside it.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "addresses/address_file.h"
#include "common/file_io.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "query/lookup.h"
#include "query/query_run.h"
#include "query/run_window.h"
#include "results/figure_columns.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHosts = 1000;
constexpr double kTargetMs = 0.5;

// A window that only keeps what a run writes; every figure ticked.
class HeadlessWindow final : public RunWindow {
  public:
    // An unseen control gets an empty caption inserted by the map lookup.
    Text Caption(Control control) override { return m_captions[control]; }
    void SetCaption(Control control, const Text& caption) override {
        m_captions[control] = caption;
    }
    void SetEnabled(Control, bool) override {}
    bool IsMetricTicked(int) override { return true; }
    void SetMetricChecksEnabled(bool) override {}
    void HideUntickedColumns() override {}
    void DeleteAllRows() override { m_rows.clear(); }
    int AppendRow() override {
        m_rows.emplace_back();
        return static_cast<int>(m_rows.size()) - 1;
    }
    void SetCell(int row, int column, const Text& text) override {
        // The row must already exist through AppendRow and the column must be below
        // kResultColumnCount; nothing is checked.
        m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    }
    int RowCount() override { return static_cast<int>(m_rows.size()); }
    void ScrollToRow(int) override {}
    void SetProgressVisible(bool) override {}
    void SetProgressMaximum(int) override {}
    int ProgressPosition() override { return m_position; }
    void SetProgressPosition(int position) override { m_position = position; }
    void ShowMessage(const Text&) override {}

  private:
    std::map<Control, Text> m_captions;
    std::vector<std::array<Text, kResultColumnCount>> m_rows;
    int m_position = 0;
};

// Times the worker's calls into the recorder it passes them to.
class TimedRecorder final : public RunRecorder {
  public:
    explicit TimedRecorder(RunRecorder& inner) : m_inner(inner) {}
    void RunStarted(const FigureSet& ticked) override {
        const auto start = Clock::now();
        m_inner.RunStarted(ticked);
        m_spent += Clock::now() - start;
    }
    void CellFilled(const Text& address, const FigureKind& figure, const Text& cell) override {
        const auto start = Clock::now();
        m_inner.CellFilled(address, figure, cell);
        m_spent += Clock::now() - start;
    }
    void RunEnded(bool stopped, int addresses) override {
        const auto start = Clock::now();
        m_inner.RunEnded(stopped, addresses);
        m_spent += Clock::now() - start;
    }
    double Seconds() const { return std::chrono::duration<double>(m_spent).count(); }

  private:
    RunRecorder& m_inner;
    Clock::duration m_spent{};
};

}  // namespace

int main() {
    httplib::Server server;
    int served = 0;
    // Targets holding "baidu&" get a counter modulo 97, so their answers change between runs (the
    // 97th such answer is 0); all others answer "1".
    server.Get("/get.php", [&served](const httplib::Request& request, httplib::Response& response) {
        // Some figures change from run to run, as they do.
        const bool changes = request.target.find("baidu&") != std::string::npos;
        response.set_content(changes ? std::to_string(++served % 97) : std::string("1"),
                             "text/plain; charset=utf-8");
    });
    // Takes a free loopback port and serves on a second thread until stop.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string service = "127.0.0.1:" + std::to_string(port);

    const auto directory = std::filesystem::temp_directory_path() /
                           ("zarkel-bench-history-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::string list;
    for (int i = 0; i < kHosts; ++i) list += "host" + std::to_string(i) + ".example.com\r\n";
    const AddressFile addresses(directory.string());
    WriteWholeFile(addresses.Path(), list);

    ServiceLookup lookup(service);
    HistoryStore store((directory / "history.sqlite").string());
    HistoryRecorder recorder(store);
    // Start high so each first round sets the minimum; each kind keeps its fastest round.
    double bestWithout = 1e9;
    double bestWith = 1e9;
    double inRecorder = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Both kinds run in every round, one after the other, so each meets similar conditions.
        for (const bool withHistory : {false, true}) {
            HeadlessWindow window;
            window.SetCaption(RunWindow::Control::CountLabel, std::to_string(kHosts));
            TimedRecorder timed(recorder);
            const auto start = Clock::now();
            // A null recorder runs without history; the pause does nothing, so only query work is
            // timed.
            QueryRun(
                window, addresses, lookup, [] {}, withHistory ? &timed : nullptr)
                .Run();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (withHistory) {
                bestWith = std::min(bestWith, seconds);
                inRecorder = std::min(inRecorder, timed.Seconds());
                // Waits after the time is taken, so the store's leftover work neither counts here
                // nor spills into the next round without history.
                store.WaitIdle();
            } else {
                bestWithout = std::min(bestWithout, seconds);
            }
        }
    }
    // The last host in the list; any values stored for it show the recorder's cells reached the
    // store.
    const std::size_t stored = store.HostHistory("host999.example.com").size();
    server.stop();
    serving.join();

    // E.g. 2.3 s with history and 1.9 s without gives (0.4 x 1000) / 1000 = 0.4 ms per host.
    const double overheadMs = (bestWith - bestWithout) * 1000.0 / kHosts;
    std::fprintf(stderr,
                 "run without history %.2f s, with %.2f s; worker inside the recorder %.4f ms per "
                 "host\n",
                 bestWithout, bestWith, inRecorder * 1000.0 / kHosts);
    std::filesystem::remove_all(directory);
    std::printf("history_overhead_per_host_1000_hosts: %.3f ms (target: <= %.1f ms)\n", overheadMs,
                kTargetMs);
    if (stored == 0) std::printf("history_values_stored: 0 bool (target: 1)\n");
    // Passes only when values were stored and the overhead is at most 0.5 ms per host.
    return stored > 0 && overheadMs <= kTargetMs ? 0 : 1;
}
