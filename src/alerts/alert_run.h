#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "alerts/alert_evaluation.h"
#include "alerts/alert_message.h"
#include "history/history_types.h"
#include "query/run_recorder.h"

// A cell a run filled.
struct RunCell {
    Text host;
    Figure figure;
    Text value;
};

// What the history held for the hosts of a run before it began: per host and figure, the
// value shown and the last figure. Read before the run, so its own values never count.
class AlertBaseline final {
  public:
    // A host's stored values, oldest first per figure (HistoryStore::HostHistory).
    using HistoryReader = std::function<std::vector<HistoryEntry>(const Text& host)>;

    AlertBaseline() = default;
    // Reads the stored values of `hosts` for the rules' figures.
    AlertBaseline(const HistoryReader& read, const std::vector<Text>& hosts,
                  const std::vector<AlertRule>& rules);
    // A host's stored values per figure, oldest first, as the store keeps them.
    using HostValues = std::array<std::vector<Text>, kFigureCount>;
    // `lastBlocked`: per figure, whether the last stored value is a blocked engine's fail mark.
    using Flags = std::array<bool, kFigureCount>;
    void Add(const Text& host, const HostValues& earlier, const Flags& lastBlocked = {});

    // The run's cells against the baseline, evaluated by the rules.
    AlertReport Evaluate(const std::vector<AlertRule>& rules,
                         const std::vector<RunCell>& cells) const;

    AlertCellView CellOf(std::string_view host, Figure figure, std::string_view after) const;

  private:
    struct Before {
        Figure figure;
        Text shown;
        Text lastFigure;
        bool blocked = false;
    };
    // A host's figures, a few each: a scan beats a key per host and figure.
    const std::vector<Before>* Find(std::string_view host) const;

    std::unordered_map<std::string_view, std::vector<Before>> m_values;
    std::vector<std::unique_ptr<const Text>> m_hosts;  // the keys' bytes
};

// Passes a run on to the next recorder (the history's) and keeps its cells for the rules.
// The run's thread writes, the thread that asks TakeRun reads: one lock between them.
class AlertCollector final : public RunRecorder {
  public:
    // `beforeRun` and `afterRun`, when given, are called on the run's thread as it begins
    // (before the history hears of it) and once it has ended.
    explicit AlertCollector(RunRecorder* next, std::function<void()> beforeRun = {},
                            std::function<void()> afterRun = {})
        : m_next(next), m_beforeRun(std::move(beforeRun)), m_afterRun(std::move(afterRun)) {}

    void RunStarted(const FigureSet& ticked) override;
    void CellFilled(const Text& address, const FigureKind& figure, const Text& cell) override;
    // Passes the origin on to the next recorder, which keeps it in the history.
    void CellFilledFrom(const Text& address, const FigureKind& figure, const Text& cell,
                        const std::optional<FigureOrigin>& origin) override;
    void RunEnded(bool stopped, int addresses) override;

    using FilledCell = RunCell;
    struct Run {
        AlertRun run;
        std::vector<FilledCell> cells;
    };
    // The last run's cells, handed over once.
    Run TakeRun();

  private:
    RunRecorder* m_next;
    std::function<void()> m_beforeRun;
    std::function<void()> m_afterRun;
    std::mutex m_mutex;
    Run m_run;
};

// The run's cells against the baseline, evaluated by the rules.
AlertReport EvaluateRunAlerts(const std::vector<AlertRule>& rules, const AlertBaseline& baseline,
                              const std::vector<AlertCollector::FilledCell>& cells);
