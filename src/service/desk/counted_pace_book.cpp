/*
 * Wraps another pace book, passes each call through, and tallies turns, waits and back-offs per
 * server and identity in a map under its own mutex. The wrapped book is always called outside that
 * mutex, so a slow book never holds up the counting of other calls.
 */
#include "service/desk/counted_pace_book.h"

// Called with m_mutex held. A pair gets a zeroed line on first use; once kMaxLines pairs exist a
// new pair gets nullptr and goes uncounted, while pairs already held keep counting.
CountedPaceBook::Line* CountedPaceBook::Find(std::string_view identity, std::string_view server) {
    Key key{std::string(server), std::string(identity)};
    const auto found = m_lines.find(key);
    if (found != m_lines.end()) return &found->second;
    if (m_lines.size() >= kMaxLines) return nullptr;
    Line line{key.second, key.first};
    return &m_lines.emplace(std::move(key), std::move(line)).first->second;
}

std::optional<PaceBook::Slot> CountedPaceBook::ReserveFirst(std::span<const std::string> identities,
                                                            std::string_view server,
                                                            std::chrono::milliseconds interval) {
    const auto slot = m_book.ReserveFirst(identities, server, interval);
    // slot->identity indexes identities; only an index inside the span is counted.
    if (slot && slot->identity < identities.size()) {
        std::lock_guard lock(m_mutex);
        if (Line* line = Find(identities[slot->identity], server)) {
            ++line->turns;
            // Only a turn with a positive wait counts as a wait; e.g. waits of 0, 120 and 30 ms
            // give turns 3, waits 2 and waited 150 ms.
            if (slot->wait.count() > 0) {
                ++line->waits;
                line->waited += slot->wait;
            }
        }
    }
    return slot;
}

void CountedPaceBook::Finished(std::string_view identity, std::string_view server,
                               std::chrono::milliseconds interval) {
    // Finished and BackOffLeft only pass through and count nothing.
    m_book.Finished(identity, server, interval);
}

void CountedPaceBook::BackOff(std::string_view identity, std::string_view server,
                              std::chrono::milliseconds length) {
    m_book.BackOff(identity, server, length);
    std::lock_guard lock(m_mutex);
    if (Line* line = Find(identity, server)) ++line->backOffs;
}

std::chrono::milliseconds CountedPaceBook::BackOffLeft(std::string_view identity,
                                                       std::string_view server) {
    return m_book.BackOffLeft(identity, server);
}

std::vector<CountedPaceBook::Line> CountedPaceBook::Lines(bool backOffLeft) {
    std::vector<Line> lines;
    {
        std::lock_guard lock(m_mutex);
        lines.reserve(m_lines.size());
        for (const auto& [key, line] : m_lines) lines.push_back(line);
    }
    // Outside the lock: a shared book asks Redis.
    if (backOffLeft) {
        for (Line& line : lines) line.backOffLeft = m_book.BackOffLeft(line.identity, line.server);
    }
    return lines;
}
