/*
 * Splits what ReadSome returns into lines, keeping the bytes after a line end in m_pending for the
 * next call, so that one read may serve several lines.
 */
#include "platform/net/child_process.h"

#include <chrono>
#include <optional>
#include <string>

// The link's lines, the same on both systems: each system reads its link in ReadSome.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        // More than 64 bytes without a line end fails; the bytes stay pending.
        if (m_pending.size() > kLineCap) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        // One byte over the cap, so a 64-byte line and its '\n' can come in one read.
        char buffer[kLineCap + 1];
        const long got = ReadSome(buffer, sizeof buffer, left);
        if (got <= 0) return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}
