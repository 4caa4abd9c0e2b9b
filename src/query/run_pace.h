#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "protocol/figure_set.h"

// The pace of a query run, for the time it has left: the moments at which its recent hosts were
// done. The estimate waits for a few hosts and follows the recent pace, so a slow start or a
// change of speed (an engine that begins to pause) fades out. A run bound by the engines' pace
// has a floor per host, which gives an estimate from the start and one it never goes below.
class RunPace final {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Hosts done before an estimate is given, and how many recent ones it is drawn from.
    static constexpr int kFirstEstimateAfter = 3;
    static constexpr int kRecentHosts = 10;

    // `hostFloor`: the least time one host can take (zero: no floor).
    void Start(TimePoint now, std::chrono::milliseconds hostFloor = {});
    void HostDone(TimePoint now);

    int HostsDone() const { return m_done; }
    // The time `remaining` hosts take at the recent pace, never less than at the floor, rounded
    // up to whole seconds; nullopt while neither is known.
    std::optional<std::chrono::seconds> TimeLeft(int remaining) const;

  private:
    std::deque<TimePoint> m_marks;  // the start, then the last hosts' ends
    int m_done = 0;
    std::chrono::milliseconds m_floor{0};
};

// The least time one host takes when the engines pace their requests: each engine is asked its
// ticked figures one `interval` apart, spread over `identities` ways out, and the engines go
// at once, so the slowest one binds. Zero when no engine figure is ticked.
std::chrono::milliseconds EngineBoundPerHost(const FigureSet& ticks,
                                             std::chrono::milliseconds interval, int identities);
