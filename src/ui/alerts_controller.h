#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alerts/alert_channels.h"
#include "alerts/alert_rules_file.h"
#include "alerts/alert_run.h"
#include "history/history_database.h"

class AddressFile;
class DesktopNotifier;
class MainWindow;
class MessageBoxRoutine;
class SettingsStore;

// The window's alerts: "提醒设置" (Ctrl+Shift+A, and the tips pane's link) edits the rules and
// channels; every run, completed or stopped, is compared with the history held before it, and
// its alerts go out as one message per channel: a desktop notification (its click opens the
// first host's trend), the webhook and the mail, sent on a thread of their own.
class AlertsController final : public QObject {
    Q_OBJECT

  public:
    using OpenTrend = std::function<void(const Text& host)>;

    AlertsController(MainWindow& window, const SettingsStore& store, MessageBoxRoutine& box,
                     std::string historyPath, const AddressFile& addresses, RunRecorder* history,
                     DesktopNotifier* notifier);
    ~AlertsController() override;

    // What the query run reports to: the history's recorder, behind the alerts' collector.
    RunRecorder& Recorder() { return m_collector; }

    void OpenDialog();

  private:
    struct Setup {
        std::vector<AlertRule> rules;
        AlertChannels channels;
        bool notify = true;
    };
    void Load();
    void ReadBaseline();  // on the run's thread
    void RunEnded();

    MainWindow& m_window;
    const SettingsStore& m_store;
    MessageBoxRoutine& m_box;
    std::string m_historyPath;
    const AddressFile& m_addresses;
    DesktopNotifier* m_notifier;

    std::mutex m_mutex;
    std::shared_ptr<const Setup> m_setup;  // replaced whole by the dialog, read by the run
    AlertBaseline m_baseline;              // read before a run, on its thread; under m_mutex
    HistoryDatabase m_reader;              // the run's thread's own connection
    AlertCollector m_collector;
    std::thread m_sender;
    bool m_open = false;
};

inline constexpr const char* kAlertSettingsLink = "zarkel:alerts";
