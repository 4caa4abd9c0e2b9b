// Opening the trend window of a host with 1,000 stored values for each of the 12 figures (nine
// charts of 2,000 points, three lists of 1,000 changes), until it has been painted. The
// fastest of five openings counts.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "history/history_store.h"
#include "results/figure_columns.h"
#include "ui/trend_window.h"

namespace {

constexpr int kPoints = 1000;
constexpr double kTargetMs = 200;

// Answers every box with Cancel without showing it, so no dialog can hold up an opening that is
// being timed.
class NoBox final : public MessageBoxRoutine {
  protected:
    int ShowBox(const Text&, int, const Text&) override { return kResultCancel; }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto directory = std::filesystem::temp_directory_path() /
                           ("zarkel-bench-trend-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const HistoryTime now = static_cast<HistoryTime>(std::time(nullptr));
    std::size_t stored = 0;
    // Starts far above any real time, so the first round replaces it.
    double bestMs = 1e9;
    {
        HistoryStore store((directory / "history.sqlite").string());
        // A value every 40 minutes: all 1,000 inside the window's default 30 days.
        const std::int64_t run = store.BeginRun(now - kPoints * 2400, "all");
        std::vector<HistoryCell> cells;
        for (int i = 0; i < kPoints; ++i) {
            // At i = 0 the value is 2,400,000 s (about 27.8 days) back; at i = 999 it is 2,400 s
            // back.
            const HistoryTime time = now - (kPoints - i) * 2400;
            for (const FigureKind& figure : kFigureKinds) {
                const int column = ColumnOf(figure.figure);
                // The values vary with i and column: i = 0 at column 4 gives 1044, and i = 1 at
                // column 4 gives 1082, so each figure has changes to list.
                cells.push_back({"www.example.com", std::string(figure.kind),
                                 std::to_string(1000 + (i * 37 + column * 11) % 500 + i), time});
            }
        }
        store.Record(run, std::move(cells));
        store.EndRun(run, now, RunOutcome::Completed, 1);
        store.WaitIdle();
        // Expected to reach kPoints × kFigureCount; anything less fails the check at the end.
        stored = store.HostHistory("www.example.com").size();

        NoBox box;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            // A new window each round, so every timing includes building the window from the
            // store.
            auto* window = new TrendWindow(store, box, "www.example.com");
            window->show();
            // repaint paints at once, so the time covers painting and not only layout.
            window->repaint();
            QCoreApplication::processEvents();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            bestMs = std::min(bestMs, ms);
            // Three figures are lists, not charts. A wrong chart count sets stored to 0 so the
            // data check fails.
            if (window->ChartCount() != kFigureCount - 3) stored = 0;
            delete window;
        }
    }
    // Runs after the store's scope ends, so the database is closed before its directory is
    // removed.
    std::filesystem::remove_all(directory);
    std::printf("trend_window_open_1000_points_per_figure: %.1f ms (target: <= %.0f ms)\n", bestMs,
                kTargetMs);
    if (stored != kPoints * kFigureCount)
        std::printf("trend_window_data_complete: 0 bool (target: 1)\n");
    // Exit 0 needs both complete data and a best opening within 200 ms.
    return stored == kPoints * kFigureCount && bestMs <= kTargetMs ? 0 : 1;
}
