/*
 * Connects alerts to the main window. Load parses the stored rules and channels into a Setup held
 * by shared_ptr under m_mutex. The collector's first callback reads a history baseline, and its
 * second queues RunEnded onto the GUI thread. RunEnded checks the run against that baseline, shows
 * a desktop notice and sends webhook or mail on one background thread. Ctrl+Shift+A or the ad
 * pane's settings link opens the dialog, and accepting it reloads the setup.
 */
#include "ui/alerts_controller.h"

#include <QDateTime>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <chrono>

#include "addresses/address_file.h"
#include "common/message_box.h"
#include "platform/desktop/desktop_notifier.h"
#include "platform/desktop/settings_store.h"
#include "platform/encoding.h"
#include "platform/qt_text.h"
#include "settings/alert_setting_fields.h"
#include "ui/alert_settings_dialog.h"
#include "ui/main_window.h"

namespace {

// An environment variable that is set wins even when empty; otherwise the stored value under the
// variable name is used, and a missing value gives an empty string.
std::string ValueOf(const ConfigValues& values, const char* name) {
    if (const char* set = std::getenv(name); set != nullptr) return set;
    const auto found = values.find(std::string_view(name));
    return found == values.end() ? std::string() : found->second;
}

}  // namespace

AlertsController::AlertsController(MainWindow& window, const SettingsStore& store,
                                   MessageBoxRoutine& box, std::string historyPath,
                                   const AddressFile& addresses, RunRecorder* history,
                                   DesktopNotifier* notifier)
    : QObject(&window),
      m_window(window),
      m_store(store),
      m_box(box),
      m_historyPath(std::move(historyPath)),
      m_addresses(addresses),
      m_notifier(notifier),
      m_collector(
          history, [this] { ReadBaseline(); },
          [this] {
              // Evaluated on the GUI thread: the rules and the channels are its own.
              QMetaObject::invokeMethod(this, &AlertsController::RunEnded, Qt::QueuedConnection);
          }) {
    // Loaded here so that m_setup is never null: ReadBaseline and RunEnded dereference it without
    // a check.
    Load();
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &window);
    connect(shortcut, &QShortcut::activated, this, &AlertsController::OpenDialog);
    connect(window.AdPane(), &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url == QUrl(QString::fromLatin1(kAlertSettingsLink))) OpenDialog();
    });
}

// Destroying a joinable std::thread calls std::terminate, so a send still in flight is waited for
// here.
AlertsController::~AlertsController() {
    if (m_sender.joinable()) m_sender.join();
}

// A fresh Setup is built outside the lock and swapped in whole, so a reader holding the old
// pointer keeps a consistent copy. The rules are converted from UTF-8 to GB18030 before parsing.
// Any refused line leaves setup->rules empty, which turns alerts off in both ReadBaseline and
// RunEnded.
void AlertsController::Load() {
    const ConfigValues stored = m_store.Load();
    auto setup = std::make_shared<Setup>();
    // Rules that no longer read (a hand-edited file) leave the alerts off, said at the dialog.
    const std::string rules = ValueOf(stored, setting::kAlertRules.name);
    ParsedAlertRules parsed =
        ParseAlertRulesWithLists(Utf8ToGb18030Lenient(rules), m_addresses.Directory());
    if (parsed.Ok()) setup->rules = std::move(parsed.rules);
    ChannelSettings channels =
        AlertChannelsFrom([&stored](const char* name) { return ValueOf(stored, name); });
    setup->channels = std::move(channels.channels);
    setup->notify = ValueOf(stored, setting::kAlertNotify.name) != "off";
    const std::lock_guard lock(m_mutex);
    m_setup = std::move(setup);
}

void AlertsController::OpenDialog() {
    // exec runs a nested event loop in which the shortcut or the link can fire again; this flag
    // keeps a second dialog from opening.
    if (m_open) return;
    m_open = true;
    AlertSettingsDialog dialog(m_store.Load(), &m_window);
    if (dialog.exec() == QDialog::Accepted) {
        if (!m_store.Save(dialog.Values())) {
            m_box.Show(
                "提醒设置无法保存到 " + FromQString(QString::fromStdString(m_store.ConfigPath())),
                MessageBoxRoutine::kOk, "错误");
        }
        // Reloaded even when saving failed.
        Load();
    }
    m_open = false;
}

// The setup is copied under the lock, and the history is read outside it. The reader is opened
// once and then reused, with 0 from Open meaning success. With no rules or an unopenable history,
// an empty baseline is stored.
void AlertsController::ReadBaseline() {
    std::shared_ptr<const Setup> setup;
    {
        const std::lock_guard lock(m_mutex);
        setup = m_setup;
    }
    AlertBaseline baseline;
    if (!setup->rules.empty() && (m_reader.IsOpen() || m_reader.Open(m_historyPath) == 0)) {
        baseline = AlertBaseline([this](const Text& host) { return m_reader.HostHistory(host); },
                                 m_addresses.ReadAddressList(), setup->rules);
    }
    const std::lock_guard lock(m_mutex);
    m_baseline = std::move(baseline);
}

void AlertsController::RunEnded() {
    std::shared_ptr<const Setup> setup;
    AlertBaseline baseline;
    {
        const std::lock_guard lock(m_mutex);
        setup = m_setup;
        // exchange leaves an empty baseline behind, so one run's baseline is never reused for the
        // next run.
        baseline = std::exchange(m_baseline, {});
    }
    // Taken before the rules check, so the collected run is consumed even when alerts are off.
    AlertCollector::Run run = m_collector.TakeRun();
    if (setup->rules.empty()) return;
    auto report =
        std::make_shared<const AlertReport>(EvaluateRunAlerts(setup->rules, baseline, run.cells));
    if (report->Empty()) return;
    if (setup->notify && m_notifier != nullptr) {
        const QString host =
            report->alerts.empty() ? QString() : ToQString(report->alerts.front().host);
        // The first line of the text becomes the notice title and the rest its body; "A\nB\nC"
        // gives the title "A" and the body "B\nC", and text with no newline is all title.
        const std::string text = AlertText(*report, run.run, 64 * 1024);
        const std::size_t titleEnd = text.find('\n');
        m_notifier->Notify(QString::fromStdString(text.substr(0, titleEnd)),
                           titleEnd == std::string::npos
                               ? QString()
                               : QString::fromStdString(text.substr(titleEnd + 1)),
                           host);
    }
    if (setup->channels.webhookUrl.empty() && setup->channels.mail.url.empty()) return;
    // Only one send runs at a time; this join blocks the GUI thread until the previous send ends.
    // The thread holds setup and report by shared_ptr, so a later Load cannot free them.
    if (m_sender.joinable()) m_sender.join();
    const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
    m_sender = std::thread([setup, report, alertRun = run.run, nowMs] {
        SendAlertReport(setup->channels, *report, alertRun, nowMs);
    });
}
