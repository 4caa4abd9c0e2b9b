#pragma once

#include <chrono>
#include <mutex>

// Leaves a server alone after it could not be reached (name not resolved, connection refused,
// time-out): for `first`, doubling with each failure after a while has passed, up to
// `longest`; any reply starts over. Kept apart from the source so that it can be held per
// server, or per egress identity.
class ReachBackoff final {
  public:
    ReachBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // False while the server is left alone: answer at once without asking it.
    bool MayTry();
    // A request found the server unreachable. Failures of requests sent before the while
    // began do not lengthen it.
    void Unreachable();
    // The server answered.
    void Reached();

  private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_longest;
    std::mutex m_mutex;
    std::chrono::milliseconds m_next;
    Clock::time_point m_quietUntil{};
};
