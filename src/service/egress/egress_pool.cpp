/*
 * Keeps each egress identity's entry, name, route and failure state in a vector fixed at
 * construction, so indexes stay valid. Failed and Worked update the health under one mutex, which
 * Usable and StateOf also take to read it.
 */
#include "service/egress/egress_pool.h"

#include <algorithm>

#include "service/egress/egress_route_of.h"

EgressPool::EgressPool(const std::vector<EgressEntry>& entries, PaceBook& book, Health health)
    : m_book(book), m_health(health) {
    for (const EgressEntry& entry : entries) {
        m_identities.push_back({entry, entry.DisplayName(), RouteOf(entry)});
    }
    // With no entries the pool still has one identity, named direct, with a default route.
    if (m_identities.empty()) m_identities.push_back({EgressEntry{}, "direct", EgressRoute{}});
    for (Identity& identity : m_identities) identity.nextPause = m_health.firstPause;
}

EgressPool::State EgressPool::StateOf(std::size_t i) {
    std::lock_guard lock(m_mutex);
    const Identity& identity = m_identities[i];
    const auto left = identity.asideUntil - Clock::now();
    return {identity.name, identity.failures,
            left > Clock::duration::zero() ? std::chrono::ceil<std::chrono::milliseconds>(left)
                                           : std::chrono::milliseconds(0)};
}

bool EgressPool::Usable(std::size_t i) {
    std::lock_guard lock(m_mutex);
    return Clock::now() >= m_identities[i].asideUntil;
}

void EgressPool::Failed(std::size_t i) {
    std::lock_guard lock(m_mutex);
    Identity& identity = m_identities[i];
    const auto now = Clock::now();
    // Failures of requests that were under way when it was set aside do not count again.
    if (now < identity.asideUntil) return;
    // With three in a row and a first pause of 10 s, the third failure sets the identity aside for
    // 10 s, the next pause becomes 20 s, and failures drop to 2.
    if (++identity.failures < m_health.failuresInARow) return;
    identity.asideUntil = now + identity.nextPause;
    identity.nextPause = std::min(identity.nextPause * 2, m_health.longestPause);
    // Tried again after the pause: one more failure sets it aside again, for longer.
    identity.failures = m_health.failuresInARow - 1;
}

void EgressPool::Worked(std::size_t i) {
    std::lock_guard lock(m_mutex);
    Identity& identity = m_identities[i];
    identity.failures = 0;
    // asideUntil is left as is, so an identity still set aside stays aside until its pause ends.
    identity.nextPause = m_health.firstPause;
}
