/*
 * Formats a run's progress and hands the text to the Write callback. Update records when each host
 * finished, keeping the most recent kPaceHosts times, and derives the rate and time left from
 * them. Finish writes the closing line. On a terminal each update redraws one line; otherwise a
 * line is written at most every ten seconds and on the last host. Time comes only from the Now
 * callback.
 */
#include "batch/progress_report.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t kPaceHosts = 20;  // the recent pace is that of the last hosts
constexpr auto kPlainInterval = std::chrono::seconds(10);
constexpr int kBarWidth = 24;

std::string TwoDigits(long long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

std::string DurationText(std::chrono::seconds duration) {
    const long long s = duration.count();
    // 185 s gives "3 min 05 s"; 7620 s gives "2 h 07 min", with the seconds dropped.
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + TwoDigits(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + TwoDigits(s % 3600 / 60) + " min";
}

ProgressReport::ProgressReport(bool terminal, Write write, Now now)
    : m_terminal(terminal), m_write(std::move(write)), m_now(std::move(now)) {
    m_start = m_now();
    m_lastLine = m_start;
}

std::string ProgressReport::Rate() const {
    // Intervals are counted, not samples: 20 times spread over 9.5 s are 19 hosts in 9.5 s, "2.0
    // hosts/s".
    if (m_recent.size() < 2) return {};
    const double seconds =
        std::chrono::duration<double>(m_recent.back() - m_recent.front()).count();
    if (seconds <= 0) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.1f hosts/s",
                  static_cast<double>(m_recent.size() - 1) / seconds);
    return text;
}

std::string ProgressReport::TimeLeft(int done, int total) const {
    if (done >= total) return {};
    // The recent pace after a few hosts only: the first ones say little about it.
    const bool paced = m_recent.size() >= 3;
    if (!paced && m_floor.count() <= 0) return {};
    // The floor bounds the pace from below. With 3 times over 4 s, the average is 2 s per host,
    // and 50 hosts left give "about 1 min 40 s left"; a 3 s floor would give 2 min 30 s instead.
    Clock::duration perHost = m_floor;
    if (paced) {
        perHost = std::max(
            perHost, (m_recent.back() - m_recent.front()) / static_cast<long>(m_recent.size() - 1));
    }
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(perHost * (total - done));
    return "about " + DurationText(left) + " left";
}

void ProgressReport::Update(int done, int total) {
    const Clock::time_point now = m_now();
    m_recent.push_back(now);
    // The deque holds at most kPaceHosts times, so the pace follows only the recent hosts.
    if (m_recent.size() > kPaceHosts) m_recent.pop_front();
    std::string figures = std::to_string(done) + "/" + std::to_string(total) + " hosts";
    for (const std::string& part : {Rate(), TimeLeft(done, total)}) {
        if (!part.empty()) figures += ", " + part;
    }
    if (m_terminal) {
        // 12 of 48 hosts fill 12*24/48 = 6 of the 24 cells.
        const int filled =
            total > 0 ? static_cast<int>(static_cast<long long>(done) * kBarWidth / total) : 0;
        // Erase to the end of the line: the last text may have been longer.
        m_write("\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " + figures +
                "\x1b[K");
    } else if (now - m_lastLine >= kPlainInterval || done == total) {
        // Reached when ten seconds have passed since the last line, or on the last host, so the
        // end of the run always gets a line.
        m_lastLine = now;
        m_write(figures + "\n");
    }
}

void ProgressReport::Finish(int done, bool completed, int alerts) {
    const auto taken = std::chrono::duration_cast<std::chrono::seconds>(m_now() - m_start);
    std::string line =
        std::to_string(done) + " hosts " + (completed ? "done" : "done, stopped") + " in " +
        DurationText(taken) +
        (alerts >= 0 ? ", " + std::to_string(alerts) + (alerts == 1 ? " alert" : " alerts")
                     : std::string()) +
        "\n";
    // On a terminal, the bar line is cleared first so the closing line takes its place.
    m_write(m_terminal ? "\r\x1b[K" + line : line);
}
