/*
 * Holds a server's quiet period after failures: Unreachable starts it, MayTry checks it and
 * Reached resets it, all under one mutex.
 */
#include "service/desk/reach_backoff.h"

#include <algorithm>

ReachBackoff::ReachBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : m_first(first), m_longest(std::max(first, longest)), m_next(first) {}

bool ReachBackoff::MayTry() {
    std::lock_guard lock(m_mutex);
    return Clock::now() >= m_quietUntil;
}

void ReachBackoff::Unreachable() {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    if (now < m_quietUntil) return;
    m_quietUntil = now + m_next;
    // With first 1 s and longest 8 s, successive quiet periods run 1, 2, 4, 8, 8 s.
    m_next = std::min(m_next * 2, m_longest);
}

void ReachBackoff::Reached() {
    std::lock_guard lock(m_mutex);
    m_next = m_first;
    m_quietUntil = {};
}
