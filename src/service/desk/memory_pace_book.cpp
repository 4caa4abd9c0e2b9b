/*
 * Keeps, per identity and server, when the next turn is free and until when a back-off blocks it,
 * all under one mutex. ReserveFirst hands out the soonest turn among the given identities and
 * books the next one an interval later; BackOff lengthens the block, and BackOffLeft reads what
 * remains. Entries whose two times have both passed are pruned once the map reaches its bound.
 */
#include "service/desk/memory_pace_book.h"

#include <algorithm>

namespace {

// Identities times servers (engines and RDAP servers) stay far below this; a flood of RDAP
// servers must not grow the book without end.
constexpr std::size_t kMaxPaces = 20000;

// Rounds up, so a turn 0.3 ms away waits 1 ms rather than 0.
std::chrono::milliseconds Until(std::chrono::steady_clock::time_point now,
                                std::chrono::steady_clock::time_point then) {
    if (then <= now) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(then - now);
}

}  // namespace

std::optional<PaceBook::Slot> MemoryPaceBook::ReserveFirst(std::span<const std::string> identities,
                                                           std::string_view server,
                                                           std::chrono::milliseconds interval) {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    if (m_paces.size() >= kMaxPaces) Prune(now);
    std::optional<std::size_t> best;
    Clock::time_point bestStart{};
    for (std::size_t i = 0; i < identities.size(); ++i) {
        const auto found = m_paces.find(Key(identities[i], server));
        // An identity with no entry here is free now, so it beats any that must wait.
        Clock::time_point start = now;
        if (found != m_paces.end()) {
            if (found->second.blockedUntil > now) continue;
            start = std::max(now, found->second.nextFree);
        }
        // Strict less: on equal start times the earlier identity in the list wins.
        if (!best || start < bestStart) {
            best = i;
            bestStart = start;
        }
    }
    // Empty identities, or all of them blocked, book nothing.
    if (!best) return std::nullopt;
    // E.g. a free time 300 ms away and a 1000 ms interval give a wait of 300 ms and the next turn
    // 1300 ms from now.
    m_paces[Key(identities[*best], server)].nextFree = bestStart + interval;
    return Slot{*best, Until(now, bestStart)};
}

void MemoryPaceBook::BackOff(std::string_view identity, std::string_view server,
                             std::chrono::milliseconds length) {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    if (m_paces.size() >= kMaxPaces) Prune(now);
    Pace& pace = m_paces[Key(identity, server)];
    // max keeps a longer back-off already set from being cut short.
    pace.blockedUntil = std::max(pace.blockedUntil, now + length);
}

std::chrono::milliseconds MemoryPaceBook::BackOffLeft(std::string_view identity,
                                                      std::string_view server) {
    std::lock_guard lock(m_mutex);
    // find rather than operator[], so asking adds no entry.
    const auto found = m_paces.find(Key(identity, server));
    if (found == m_paces.end()) return std::chrono::milliseconds(0);
    return Until(Clock::now(), found->second.blockedUntil);
}

void MemoryPaceBook::Prune(Clock::time_point now) {
    std::erase_if(m_paces, [now](const auto& entry) {
        return entry.second.nextFree <= now && entry.second.blockedUntil <= now;
    });
}
