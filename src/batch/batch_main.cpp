// zarkel-batch: the window's query run without a window, for cron and systemd timers.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addresses/address_file.h"
#include "alerts/alert_channels.h"
#include "alerts/alert_rules_file.h"
#include "alerts/alert_run.h"
#include "app/engine_pace.h"
#include "app/file_layout.h"
#include "app/service_choice.h"
#include "app/skin.h"
#include "batch/batch_arguments.h"
#include "batch/failed_cells.h"
#include "batch/headless_run_window.h"
#include "batch/progress_report.h"
#include "common/file_io.h"
#include "export/csv_writing.h"
#include "export/history_table.h"
#include "export/workbook_writing.h"
#include "history/history_path.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history/history_table_reader.h"
#include "history/history_workbook_reader.h"
#include "platform/command_line.h"
#include "platform/encoding.h"
#include "platform/stop_requests.h"
#include "query/lookup.h"
#include "query/query_run.h"
#include "query/service_host.h"
#include "settings/config_file.h"

namespace {

constexpr int kCompleted = 0;
constexpr int kFileError = 1;
constexpr int kStopped = 2;
constexpr int kTooManyFailed = 3;  // completed, but more than --max-failed of the cells failed
constexpr int kInterrupted = 130;  // a second SIGINT: 128 + the signal, as shells report it

void Error(const std::string& message) {
    std::cerr << "zarkel-batch: " << message << '\n';
}

// Stop requests arrive here, on a thread of their own, never in a signal handler. The first
// SIGINT or SIGTERM stops the run like the Stop button; a second one quits at once, unless a
// result file is being written: then as soon as it is in place.
class SignalWatch final {
  public:
    explicit SignalWatch(StopRequests& requests) : m_requests(requests) {}

    void Start(RunWindow& window, bool quiet) {
        std::thread([this, &window, quiet] {
            while (m_requests.Wait()) {
                if (!m_stopRequested.exchange(true)) {
                    RequestStop(window);
                    if (!quiet) {
                        std::cerr << "\nzarkel-batch: stopping after the host under way "
                                     "(again to quit at once)\n";
                    }
                } else if (m_writing) {
                    m_quitAfterWrite = true;
                } else {
                    std::_Exit(kInterrupted);
                }
            }
        }).detach();
    }

    void SetWriting(bool writing) { m_writing = writing; }
    bool QuitAfterWrite() const { return m_quitAfterWrite; }

  private:
    StopRequests& m_requests;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<bool> m_writing = false;
    std::atomic<bool> m_quitAfterWrite = false;
};

// Remembers why a run's values could not all be stored in the history, and where a damaged
// history went, said after the run.
class HistoryNotice final : public HistoryListener {
  public:
    void HistoryRunFinished(std::int64_t /*run*/, HistoryFailure failure) override {
        if (failure != HistoryFailure::None) m_failure = failure;
    }
    void HistorySetAside(const std::string& damagedCopy) override {
        std::lock_guard lock(m_mutex);
        m_setAside.push_back(damagedCopy);
    }
    HistoryFailure Failure() const { return m_failure; }
    std::vector<std::string> SetAside() {
        std::lock_guard lock(m_mutex);
        return m_setAside;
    }

  private:
    std::atomic<HistoryFailure> m_failure = HistoryFailure::None;
    std::mutex m_mutex;
    std::vector<std::string> m_setAside;
};

// Without a file named, the CSV goes to standard output, for a pipe.
bool WriteResults(const BatchArguments& arguments, const std::vector<HeadlessRunWindow::Row>& rows,
                  SignalWatch& signals) {
    bool ok = true;
    signals.SetWriting(true);
    if (!arguments.workbookPath.empty() && !WriteWorkbook(arguments.workbookPath, rows)) {
        Error("cannot write " + arguments.workbookPath);
        ok = false;
    }
    if (signals.QuitAfterWrite()) std::_Exit(kInterrupted);
    if (!arguments.csvPath.empty() && !WriteCsv(arguments.csvPath, rows)) {
        Error("cannot write " + arguments.csvPath);
        ok = false;
    }
    if (signals.QuitAfterWrite()) std::_Exit(kInterrupted);
    if (arguments.workbookPath.empty() && arguments.csvPath.empty()) {
        const std::string csv = CsvText(rows);
        if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() ||
            std::fflush(stdout) != 0) {
            Error("cannot write the standard output");
            ok = false;
        }
    }
    if (signals.QuitAfterWrite()) std::_Exit(kInterrupted);
    signals.SetWriting(false);
    return ok;
}

// The rules of --alerts and where their message goes; false after saying what is wrong.
bool ReadAlertSetup(const std::string& rulesPath, std::vector<AlertRule>& rules,
                    AlertChannels& channels) {
    ParsedAlertRules parsed = ReadAlertRulesFile(rulesPath);
    for (const RuleRefusal& refusal : parsed.refusals) {
        Error(rulesPath + ":" + std::to_string(refusal.line) + ": " + refusal.reason);
    }
    if (!parsed.Ok()) return false;
    rules = std::move(parsed.rules);
    // A variable that is set wins over the stored value, as for the service's settings.
    const ConfigValues stored = ReadUserConfig(UserConfigPath());
    ChannelSettings settings = AlertChannelsFrom([&stored](const char* name) -> std::string {
        if (const char* set = std::getenv(name); set != nullptr) return set;
        const auto found = stored.find(name);
        return found != stored.end() ? found->second : std::string();
    });
    if (!settings.error.empty()) {
        Error(settings.error);
        return false;
    }
    channels = std::move(settings.channels);
    return true;
}

// Evaluates the run's cells and sends one message; the count of alerts.
int SendRunAlerts(const std::vector<AlertRule>& rules, const AlertChannels& channels,
                  const AlertBaseline& baseline, AlertCollector& collector, bool quiet) {
    const AlertCollector::Run run = collector.TakeRun();
    const AlertReport report = EvaluateRunAlerts(rules, baseline, run.cells);
    if (report.Empty()) return 0;
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::vector<ChannelOutcome> outcomes = SendAlertReport(channels, report, run.run, nowMs);
    for (const ChannelOutcome& outcome : outcomes) {
        if (!outcome.error.empty()) Error("alert " + outcome.channel + ": " + outcome.error);
    }
    if (outcomes.empty() && !quiet) std::cerr << AlertText(report, run.run, 1024 * 1024) << '\n';
    return static_cast<int>(report.alerts.size());
}

// --history-out: the history as a long table; no run, no service.
int WriteHistoryOut(const BatchArguments& arguments) {
    HistoryFilter filter;
    filter.from = arguments.historyFrom;
    filter.to = arguments.historyTo;
    if (!arguments.historyHostsPath.empty()) {
        const AddressFile hosts = AddressFile::AtPath(arguments.historyHostsPath);
        if (!IsReadableFile(hosts.Path())) {
            Error("cannot read the host list " + hosts.Path());
            return kFileError;
        }
        filter.hosts = hosts.ReadAddressList();
    }
    if (!CanCreateFileBeside(arguments.historyOutPath)) {
        Error("cannot write " + arguments.historyOutPath);
        return kFileError;
    }
    HistoryStore history(HistoryFilePath(UserFoldersFromEnvironment()));
    HistoryTableWriter table(arguments.historyOutPath);
    if (!history.EachValue(filter, [&table](const HistoryRow& row) {
            table.Add(row);
            return true;
        })) {
        Error("cannot read the history " + history.Path());
        return kFileError;
    }
    if (!table.Close()) {
        Error("cannot write " + arguments.historyOutPath);
        return kFileError;
    }
    if (!arguments.quiet) {
        std::cerr << table.Rows() << " values written to " << arguments.historyOutPath << "\n";
    }
    return kCompleted;
}

// --history-in: a history table, or a workbook the program wrote, merged into the history,
// or refused whole with its line (row, part).
int ReadHistoryIn(const BatchArguments& arguments) {
    const std::string& path = arguments.historyInPath;
    std::optional<HistoryTableRead> read = ReadHistoryFile(path);
    if (!read) {
        Error("cannot read " + path + ", or it is too large for a history table");
        return kFileError;
    }
    if (read->Refused()) {
        const std::string place = !read->badPart.empty() ? " " + read->badPart
                                  : read->badLine == 0   ? std::string()
                                  : read->workbook       ? " row " + std::to_string(read->badLine)
                                                         : " line " + std::to_string(read->badLine);
        Error(path + place + ": " + read->error + "; nothing was merged");
        return kFileError;
    }
    HistoryStore history(HistoryFilePath(UserFoldersFromEnvironment()));
    const std::size_t rows = read->rows.size();
    const auto merged = history.Merge(std::move(read->rows));
    if (!merged) {
        Error("cannot write the history " + history.Path());
        return kFileError;
    }
    if (!arguments.quiet) {
        std::cerr << rows << " values read, " << *merged << " new to the history\n";
    }
    return kCompleted;
}

}  // namespace

int main(int argc, char* argv[]) {
    // As the system hands them over: on Windows argv is the ANSI code page's lossy copy.
    const QStringList line = CommandLineArguments(argc, argv);
    std::vector<std::string> args;
    for (qsizetype i = 1; i < line.size(); ++i) args.push_back(line[i].toStdString());
    const ParsedBatchArguments parsed = ParseBatchArguments(args);
    if (!parsed.ok) {
        Error(parsed.error + " (see zarkel-batch --help)");
        return kFileError;
    }
    const BatchArguments& arguments = parsed.arguments;
    if (arguments.action == BatchArguments::Action::kHelp) {
        std::cout << BatchUsage();
        return kCompleted;
    }
    if (arguments.action == BatchArguments::Action::kVersion) {
        std::cout << "zarkel-batch " ZARKEL_VERSION "\n";
        return kCompleted;
    }
    if (arguments.action == BatchArguments::Action::kHistoryOut) return WriteHistoryOut(arguments);
    if (arguments.action == BatchArguments::Action::kHistoryIn) return ReadHistoryIn(arguments);

    // The window's url.txt, wherever the program's layout keeps it.
    const AddressFile addresses =
        arguments.listPath.empty()
            ? AddressFile(ChooseFileLayout(ProgramDirectory(), WorkingDirectory(),
                                           UserFoldersFromEnvironment())
                              .addressDirectory)
            : AddressFile::AtPath(arguments.listPath);
    if (!IsReadableFile(addresses.Path())) {
        Error("cannot read the host list " + addresses.Path());
        return kFileError;
    }
    for (const std::string* output : {&arguments.workbookPath, &arguments.csvPath}) {
        if (!output->empty() && !CanCreateFileBeside(*output)) {
            Error("cannot write " + *output);
            return kFileError;
        }
    }

    std::vector<AlertRule> alertRules;
    AlertChannels alertChannels;
    if (!arguments.alertsPath.empty() &&
        !ReadAlertSetup(arguments.alertsPath, alertRules, alertChannels)) {
        return kFileError;
    }

    // Taken before any thread starts, so that only the watch sees them.
    StopRequests stopRequests;
    SignalWatch watch(stopRequests);

    ServiceChoice service =
        ChooseService(ServiceHost(), ServiceSettingsFromEnvironment(), LookupdBesideProgram());
    ServiceLookup lookup(service);
    ProgressReport progress(::isatty(STDERR_FILENO) == 1,
                            [](std::string_view text) { std::cerr << text << std::flush; });
    // The settings as the service reads them: the environment over the config file.
    progress.SetHostFloor(EngineHostFloor(arguments.ticks, ReadUserConfig(UserConfigPath())));
    HeadlessRunWindow window(arguments.ticks, addresses.CountText(),
                             [&progress, &arguments](int done, int total) {
                                 if (!arguments.quiet) progress.Update(done, total);
                             });
    watch.Start(window, arguments.quiet);
    // The same history the window shows and adds to.
    HistoryStore history(HistoryFilePath(UserFoldersFromEnvironment()));
    HistoryNotice historyNotice;
    history.SetListener(&historyNotice);
    HistoryRecorder recorder(history);
    // What the history held before the run, for the alert rules.
    const AlertBaseline alertBaseline =
        alertRules.empty()
            ? AlertBaseline()
            : AlertBaseline([&history](const Text& host) { return history.HostHistory(host); },
                            addresses.ReadAddressList(), alertRules);
    AlertCollector alertCollector(&recorder);
    // Without alert rules the run's cells are not kept for them.
    RunRecorder* const recording = arguments.alertsPath.empty()
                                       ? static_cast<RunRecorder*>(&recorder)
                                       : static_cast<RunRecorder*>(&alertCollector);
    // The window's pace by default; with no pause the service alone sets the pace.
    const std::chrono::milliseconds pause = arguments.pause;
    QueryRun run(
        window, addresses, lookup,
        [pause] {
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        },
        recording);
    run.Run();
    history.WaitIdle();
    for (const std::string& damagedCopy : historyNotice.SetAside()) {
        Error("the history file was damaged: it was moved to " + damagedCopy +
              " and a new one started");
    }
    if (historyNotice.Failure() != HistoryFailure::None) {
        Error("the history was not saved: " +
              Gb18030ToUtf8(HistoryFailureText(historyNotice.Failure())));
    }

    const int alerts = arguments.alertsPath.empty()
                           ? -1
                           : SendRunAlerts(alertRules, alertChannels, alertBaseline, alertCollector,
                                           arguments.quiet);

    const auto rows = window.TakeRows();
    const bool completed = window.Completed();
    if (!arguments.quiet) progress.Finish(window.HostsDone(), completed, alerts);
    // No failure passes in silence: said whenever a cell failed, and even when quiet once
    // there are too many.
    const FailedCells failures = window.Failures();
    const bool tooManyFailed = failures.MoreThan(arguments.maxFailedPercent);
    if (failures.Failed() > 0 && (!arguments.quiet || tooManyFailed)) {
        std::cerr << failures.Summary(arguments.maxFailedPercent) << std::flush;
    }
    if (!WriteResults(arguments, rows, watch)) return kFileError;
    if (!completed) return kStopped;
    return tooManyFailed ? kTooManyFailed : kCompleted;
}
