// The worker's side of filling the result table: every call one host costs through the
// window face, with the window shown and 100,000 rows already in it; and the memory that
// 100,000 rows take.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "common/text.h"
#include "results/figure_columns.h"
#include "results/result_model.h"
#include "ui/main_window.h"
#include "ui/run_window_bridge.h"

namespace {

// These rows go in through the model before any timing starts; memoryMb is the resident growth
// they cause.
constexpr int kPrefilledRows = 100'000;
constexpr int kTimedHosts = 3'000;
constexpr double kHostTargetMs = 2.0;
constexpr double kMemoryTargetMb = 64.0;

// Gets the resident set size in kB from the VmRSS line of /proc/self/status, and 0 when the file
// or the line cannot be read.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test; stol skips the spaces after "VmRSS:" and stops at
        // " kB".
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// About ten bytes, different in every row.
Text CellText(int row, int column) {
    // Row 5, column 2 gives "c2-1000005"; the offset keeps the row part seven digits long.
    return ConcatText({"c", IntToText(column), "-", IntToText(1'000'000 + row)});
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A value equal to the target still counts as met.
bool Report(const char* name, double value, const char* unit, double target) {
    std::printf("%s: %.3f %s (target: <= %g %s)\n", name, value, unit, target, unit);
    return value <= target;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Uses the offscreen platform by default so the benchmark runs without a display; a platform
    // that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    Settle();

    // Taken after the window is shown and settled, so the window's own memory is not counted in
    // memoryMb.
    const long emptyKb = ResidentKb();
    ResultModel& results = window.Results();
    for (int row = 0; row < kPrefilledRows; ++row) {
        results.AppendRow();
        for (int column = 0; column < kResultColumnCount; ++column) {
            results.SetCell(row, column, CellText(row, column));
        }
    }
    Settle();
    // For example, a growth of 51,200 kB gives 50.0 MB.
    const double memoryMb = static_cast<double>(ResidentKb() - emptyKb) / 1024.0;

    RunWindowBridge face(window);
    double perHostMs = 0;
    std::thread worker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int host = 0; host < kTimedHosts; ++host) {
            const int row = face.AppendRow();
            for (int column = 0; column < kResultColumnCount; ++column) {
                face.SetCell(row, column, CellText(row, column));
            }
            face.SetCaption(RunWindow::Control::StatusLabel,
                            ConcatText({"正在查询 ", IntToText(host)}));
            face.SetProgressPosition(host % 100);
            face.ScrollToRow(face.RowCount() - 1);
        }
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        // For example, 4,500 ms spent over 3,000 hosts gives 1.5 ms per host.
        perHostMs = spent.count() / kTimedHosts;
        // Queued to the application's thread, so exec below returns only after the worker's last
        // call is done.
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    // Joined before perHostMs is read; the join makes the worker's write visible here.
    worker.join();

    bool met = Report("result_table_worker_calls_per_host", perHostMs, "ms", kHostTargetMs);
    // Report runs before && so the memory line prints even when the first target failed; the exit
    // code is 0 only when both targets are met.
    met = Report("result_table_memory_100k_rows", memoryMb, "MB", kMemoryTargetMb) && met;
    return met ? 0 : 1;
}
