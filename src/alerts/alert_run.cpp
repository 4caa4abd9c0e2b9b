#include "alerts/alert_run.h"

#include <array>
#include <ctime>

namespace {

std::string Key(const Text& host, Figure figure) {
    std::string key = host;
    key += '\0';
    key += static_cast<char>(IndexOf(figure));
    return key;
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

AlertBaseline::AlertBaseline(const HistoryReader& read, const std::vector<Text>& hosts,
                             const std::vector<AlertRule>& rules) {
    std::array<bool, kFigureCount> wanted{};
    for (const AlertRule& rule : rules) wanted[IndexOf(rule.figure)] = true;
    std::array<std::vector<Text>, kFigureCount> earlier;
    for (const Text& host : hosts) {
        for (auto& values : earlier) values.clear();
        for (HistoryEntry& entry : read(host)) {
            const FigureKind* kind = FindFigureKind(entry.kind);
            if (kind == nullptr || !wanted[IndexOf(kind->figure)]) continue;
            earlier[IndexOf(kind->figure)].push_back(std::move(entry.value));
        }
        for (const FigureKind& kind : kFigureKinds) {
            if (!earlier[IndexOf(kind.figure)].empty()) {
                Add(host, kind.figure, earlier[IndexOf(kind.figure)]);
            }
        }
    }
}

void AlertBaseline::Add(const Text& host, Figure figure, const std::vector<Text>& earlier) {
    AlertCell cell = MakeAlertCell({}, figure, earlier, {});
    m_values[Key(host, figure)] = {std::move(cell.shownBefore), std::move(cell.lastFigure)};
}

AlertCell AlertBaseline::CellOf(const Text& host, Figure figure, Text after) const {
    AlertCell cell{host, figure, {}, {}, std::move(after)};
    if (const auto found = m_values.find(Key(host, figure)); found != m_values.end()) {
        cell.shownBefore = found->second.first;
        cell.lastFigure = found->second.second;
    }
    return cell;
}

void AlertCollector::RunStarted(const FigureSet& ticked) {
    if (m_beforeRun) m_beforeRun();
    {
        const std::lock_guard lock(m_mutex);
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

void AlertCollector::RunEnded(bool stopped, int addresses) {
    {
        const std::lock_guard lock(m_mutex);
        m_run.run.ended = Now();
        m_run.run.stopped = stopped;
        m_run.run.hosts = addresses;
    }
    if (m_next != nullptr) m_next->RunEnded(stopped, addresses);
    if (m_afterRun) m_afterRun();
}

AlertCollector::Run AlertCollector::TakeRun() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_run, {});
}

std::vector<AlertCell> AlertCells(const AlertBaseline& baseline,
                                  const std::vector<AlertCollector::FilledCell>& cells) {
    std::vector<AlertCell> out;
    out.reserve(cells.size());
    for (const AlertCollector::FilledCell& cell : cells) {
        out.push_back(baseline.CellOf(cell.host, cell.figure, cell.value));
    }
    return out;
}
