/*
 * Estimates how long a query run has left from the moments its recent hosts finished, and works
 * out the least time per host that the engines' request pacing imposes. Start resets the marks,
 * HostDone appends each end and trims to the last kRecentHosts, and TimeLeft scales the kept span
 * to the hosts remaining, never below the floor.
 */
#include "query/run_pace.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "protocol/figure_kinds.h"

void RunPace::Start(TimePoint now, std::chrono::milliseconds hostFloor) {
    m_marks.assign(1, now);
    m_done = 0;
    m_floor = std::max(hostFloor, std::chrono::milliseconds(0));
}

void RunPace::HostDone(TimePoint now) {
    if (m_marks.empty()) m_marks.push_back(now);
    m_marks.push_back(now);
    while (m_marks.size() > static_cast<std::size_t>(kRecentHosts) + 1) m_marks.pop_front();
    ++m_done;
}

std::optional<std::chrono::seconds> RunPace::TimeLeft(int remaining) const {
    const std::int64_t hostsLeft = std::max(0, remaining);
    std::optional<std::int64_t> leftMs;
    if (m_done >= kFirstEstimateAfter && m_marks.size() >= 2) {
        const auto hosts = static_cast<std::int64_t>(m_marks.size() - 1);
        const auto span =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_marks.back() - m_marks.front());
        // Example: a span of 12000 ms over 4 hosts with 5 left gives 15000 ms.
        leftMs = std::max<std::int64_t>(0, span.count()) * hostsLeft / hosts;
    }
    if (m_floor.count() > 0) leftMs = std::max(leftMs.value_or(0), m_floor.count() * hostsLeft);
    if (!leftMs) return std::nullopt;
    // Rounds up: 15001 ms gives 16 s.
    return std::chrono::seconds((*leftMs + 999) / 1000);
}

std::chrono::milliseconds EngineBoundPerHost(const FigureSet& ticks,
                                             std::chrono::milliseconds interval, int identities) {
    std::array<std::int64_t, 4> requests{};  // per Engine value
    for (const FigureKind& kind : kFigureKinds) {
        if (kind.engine != Engine::kNone && ticks.Has(kind.figure)) {
            ++requests[static_cast<std::size_t>(kind.engine)];
        }
    }
    // The engines go at once, so the busiest one binds.
    const std::int64_t most = *std::max_element(requests.begin(), requests.end());
    const std::int64_t ways = std::max(1, identities);
    return std::chrono::milliseconds(most * std::max<std::int64_t>(0, interval.count()) / ways);
}
