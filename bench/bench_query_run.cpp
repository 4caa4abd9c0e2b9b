// A whole query run of 1,000 hosts with all twelve metrics, the main window shown, against an
// instant loopback service in a child process (as the program runs its own). The run's own cost
// must stay small next to its fixed 50 ms pause per host and the requests themselves: the same
// 12,000 GETs with bare libcurl, timed in this program. Each host's twelve bare GETs are made while
// the run pauses after that host, so that they meet the same state of the shared machine (its load,
// threads woken from sleep) as the run's own requests; a tight loop of GETs before or after the run
// would not.
#include <curl/curl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "addresses/address_file.h"
#include "bare_getter.h"
#include "common/file_io.h"
#include "instant_service.h"
#include "query/lookup.h"
#include "results/result_model.h"
#include "ui/main_window.h"
#include "ui/query_controller.h"
#include "ui/run_window_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 1000;
constexpr double kPauseSeconds = 0.050;
constexpr double kTarget = 1.05;

std::string HostName(int i) {
    return "host" + std::to_string(i) + ".example.com";
}

// Notes when the run's final message appears (the run's work is then done) and closes it.
class FinalMessageWatch final : public QObject {
  public:
    Clock::time_point shownAt;
    bool shown = false;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box != nullptr && event->type() == QEvent::Show && !shown) {
            shownAt = Clock::now();
            shown = true;
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    ServeInstantlyIfChild(argc, argv, "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // The service in a child process, as the program runs it.
    const auto child = StartInstantService();
    const std::string service = child->CurrentHost();

    const auto directory =
        std::filesystem::temp_directory_path() / ("zarkel-bench-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::string list;
    for (int i = 0; i < kHosts; ++i) list += HostName(i) + "\r\n";
    const AddressFile addresses(directory.string());
    WriteWholeFile(addresses.Path(), list);

    MainWindow window;
    window.CountLabel()->setText(QString::number(kHosts));
    for (int column = 1; column < kResultColumnCount; ++column) {
        window.MetricCheck(column)->setChecked(true);
    }
    window.show();
    RunWindowBridge bridge(window);
    ServiceLookup lookup(*child);
    QueryController controller(window, bridge, addresses, lookup);
    FinalMessageWatch watch;
    app.installEventFilter(&watch);

    // The bar advances right before the pause after each host.
    BareGetter bareGetter(service, HostName);
    QObject::connect(window.ProgressBar(), &QProgressBar::valueChanged, &window, [&](int done) {
        if (done > 0) bareGetter.Hand(done - 1);
    });

    // From the press to the final message, with the GUI thread in its event loop meanwhile.
    QEventLoop loop;
    QTimer ended;
    QObject::connect(&ended, &QTimer::timeout, &loop, [&] {
        if (watch.shown && !controller.IsRunActive()) loop.quit();
    });
    ended.start(20);
    const auto pressed = Clock::now();
    window.StartButton()->click();
    loop.exec();
    const double run = std::chrono::duration<double>(watch.shownAt - pressed).count();

    const double bare = bareGetter.WaitFor(kHosts);

    bool complete = window.Results().RowCount() == kHosts;
    for (int column = 0; complete && column < kResultColumnCount; ++column) {
        complete = window.Results().GetCell(kHosts - 1, column) ==
                   (column == 0 ? HostName(kHosts - 1) : "1");
    }
    std::filesystem::remove_all(directory);

    const double limit = kTarget * (kHosts * kPauseSeconds + bare);
    std::fprintf(stderr, "run overhead beyond pauses and bare GETs: %.2f ms per host\n",
                 (run - kHosts * kPauseSeconds - bare) * 1000.0 / kHosts);
    std::printf(
        "query_run_1000_hosts_12_metrics: %.2f s (target: <= %.2f s = %.2f x (%d x 50 ms + %.2f s "
        "of %d bare libcurl GETs))\n",
        run, limit, kTarget, kHosts, bare, kHosts * 12);
    if (!complete) std::printf("query_run_rows_complete: 0 bool (target: 1)\n");
    return complete && run <= limit ? 0 : 1;
}
