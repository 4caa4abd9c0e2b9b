#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

// zarkel-batch's progress on stderr: on a terminal one line redrawn in place (a bar, hosts
// done, rate, time left); elsewhere a plain line every ten seconds. Time left comes from
// the pace of the last hosts.
class ProgressReport final {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Write = std::function<void(std::string_view)>;

    ProgressReport(bool terminal, Write write, Now now = Clock::now);

    // The least time a host can take (the engines' pace); the time left is never below it and
    // is known from the first host.
    void SetHostFloor(std::chrono::milliseconds floor) { m_floor = floor; }
    void Update(int done, int total);
    // The closing line: hosts done and the time taken.
    // `alerts`, when not negative, is the count of alerts the run set off.
    void Finish(int done, bool completed, int alerts = -1);

  private:
    std::string Rate() const;
    std::string TimeLeft(int done, int total) const;

    bool m_terminal;
    Write m_write;
    Now m_now;
    Clock::time_point m_start;
    Clock::time_point m_lastLine;
    std::deque<Clock::time_point> m_recent;  // when each of the last hosts was done
    std::chrono::milliseconds m_floor{0};
};

// Seconds as "42 s", "3 min 05 s" or "2 h 07 min".
std::string DurationText(std::chrono::seconds duration);
