/*
 * Builds the pre-run baseline for alert rules and collects a run's cells for them. AlertBaseline
 * reads each host's history once, before the run, keeping per figure the last value shown, the
 * last real figure and whether that last value was a blocked engine's fail mark. AlertCollector
 * sits in the recorder chain, copying each filled cell under its mutex while passing every call
 * on. After the run, TakeRun hands over the cells and Evaluate pairs each with its baseline and
 * feeds an AlertEvaluator.
 */
#include "alerts/alert_run.h"

#include <array>
#include <ctime>

#include "history/failure_source.h"
#include "query/metric_lookup.h"

namespace {

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

AlertBaseline::AlertBaseline(const HistoryReader& read, const std::vector<Text>& hosts,
                             const std::vector<AlertRule>& rules) {
    // Only figures some rule names are kept; other history entries are skipped.
    std::array<bool, kFigureCount> wanted{};
    for (const AlertRule& rule : rules) wanted[IndexOf(rule.figure)] = true;
    std::array<std::vector<Text>, kFigureCount> earlier;
    m_values.reserve(hosts.size());
    for (const Text& host : hosts) {
        for (auto& values : earlier) values.clear();
        Flags blocked{};
        for (HistoryEntry& entry : read(host)) {
            const FigureKind* kind = FindFigureKind(entry.kind);
            if (kind == nullptr || !wanted[IndexOf(kind->figure)]) continue;
            // Overwritten by every entry of the figure, so with entries oldest first it ends as
            // the state of the last one.
            blocked[IndexOf(kind->figure)] =
                FailureOfSource(entry.source) == FailureReason::kBlocked;
            earlier[IndexOf(kind->figure)].push_back(std::move(entry.value));
        }
        Add(host, earlier, blocked);
    }
}

void AlertBaseline::Add(const Text& host, const HostValues& earlier, const Flags& lastBlocked) {
    std::vector<Before> values;
    for (const FigureKind& kind : kFigureKinds) {
        const std::vector<Text>& stored = earlier[IndexOf(kind.figure)];
        // A figure with no stored values gets no Before, so CellOf and Evaluate leave its before
        // fields empty.
        if (stored.empty()) continue;
        Before before{kind.figure,
                      stored.back(),
                      {},
                      lastBlocked[IndexOf(kind.figure)] && stored.back() == kFailMark};
        // Walks back from the newest; lastFigure stays empty when no stored value passes
        // IsFigureValue.
        for (auto value = stored.rbegin(); value != stored.rend(); ++value) {
            if (IsFigureValue(*value)) {
                before.lastFigure = *value;
                break;
            }
        }
        values.push_back(std::move(before));
    }
    // A host with no kept figure is not stored; a host added twice has its values replaced.
    if (values.empty()) return;
    if (const auto found = m_values.find(host); found != m_values.end()) {
        found->second = std::move(values);
        return;
    }
    // The map's string_view keys point into these Texts; each is its own heap object, so its bytes
    // stay put when m_hosts grows.
    m_hosts.push_back(std::make_unique<const Text>(host));
    m_values.emplace(*m_hosts.back(), std::move(values));
}

const std::vector<AlertBaseline::Before>* AlertBaseline::Find(std::string_view host) const {
    const auto found = m_values.find(host);
    return found == m_values.end() ? nullptr : &found->second;
}

AlertCellView AlertBaseline::CellOf(std::string_view host, Figure figure,
                                    std::string_view after) const {
    AlertCellView cell{host, figure, {}, {}, after};
    if (const std::vector<Before>* values = Find(host)) {
        for (const Before& before : *values) {
            if (before.figure != figure) continue;
            cell.shownBefore = before.shown;
            cell.lastFigure = before.lastFigure;
            cell.blockedBefore = before.blocked;
            break;
        }
    }
    return cell;
}

void AlertCollector::RunStarted(const FigureSet& ticked) {
    if (m_beforeRun) m_beforeRun();
    {
        const std::lock_guard lock(m_mutex);
        // Resetting discards any earlier run that TakeRun never collected.
        m_run = {};
        m_run.run.started = Now();
    }
    if (m_next != nullptr) m_next->RunStarted(ticked);
}

void AlertCollector::CellFilled(const Text& address, const FigureKind& figure, const Text& cell) {
    {
        const std::lock_guard lock(m_mutex);
        m_run.cells.push_back({address, figure.figure, cell});
    }
    if (m_next != nullptr) m_next->CellFilled(address, figure, cell);
}

void AlertCollector::CellFilledFrom(const Text& address, const FigureKind& figure, const Text& cell,
                                    const std::optional<FigureOrigin>& origin) {
    {
        const std::lock_guard lock(m_mutex);
        m_run.cells.push_back({address, figure.figure, cell});
    }
    if (m_next != nullptr) m_next->CellFilledFrom(address, figure, cell, origin);
}

void AlertCollector::RunEnded(bool stopped, int addresses) {
    {
        const std::lock_guard lock(m_mutex);
        m_run.run.ended = Now();
        m_run.run.stopped = stopped;
        m_run.run.hosts = addresses;
    }
    if (m_next != nullptr) m_next->RunEnded(stopped, addresses);
    // The lock is released by now, so afterRun may call TakeRun without deadlock.
    if (m_afterRun) m_afterRun();
}

AlertCollector::Run AlertCollector::TakeRun() {
    const std::lock_guard lock(m_mutex);
    // The collector is left with an empty run, so a second call returns no cells.
    return std::exchange(m_run, {});
}

AlertReport AlertBaseline::Evaluate(const std::vector<AlertRule>& rules,
                                    const std::vector<RunCell>& cells) const {
    AlertEvaluator evaluator(rules);
    // A run gives a host's figures one after the other: one look-up per host.
    std::string_view host;
    const std::vector<Before>* values = nullptr;
    for (const RunCell& cell : cells) {
        // host views the previous cell's Text, which lives in cells for the whole loop; a host
        // without a baseline (values null) is looked up again on every cell.
        if (cell.host != host || values == nullptr) {
            host = cell.host;
            values = Find(host);
        }
        // blockedBefore stays false when no Before matches the figure.
        AlertCellView view{cell.host, cell.figure, {}, {}, cell.value};
        if (values != nullptr) {
            for (const Before& before : *values) {
                if (before.figure != cell.figure) continue;
                view.shownBefore = before.shown;
                view.lastFigure = before.lastFigure;
                view.blockedBefore = before.blocked;
                break;
            }
        }
        evaluator.Add(view);
    }
    return evaluator.Finish();
}

AlertReport EvaluateRunAlerts(const std::vector<AlertRule>& rules, const AlertBaseline& baseline,
                              const std::vector<AlertCollector::FilledCell>& cells) {
    // FilledCell is RunCell, so the collector's cells go straight through.
    return baseline.Evaluate(rules, cells);
}
