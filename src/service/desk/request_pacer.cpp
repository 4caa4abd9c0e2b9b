/*
 * Serializes one server's requests. Begin waits under the mutex until no turn is running and the
 * interval has passed, End records when the next turn may start and any back-off, and every change
 * wakes the waiters through one condition variable.
 */
#include "service/desk/request_pacer.h"

RequestPacer::RequestPacer(std::chrono::milliseconds interval, std::chrono::seconds backoff)
    : m_interval(interval), m_backoff(backoff) {}

bool RequestPacer::Begin() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Checked again after each wake, so a block or Stop seen while waiting ends the wait with
        // false.
        if (m_stopped || Clock::now() < m_blockedUntil) return false;
        if (!m_busy && Clock::now() >= m_nextStart) break;
        if (m_busy) {
            m_changed.wait(lock);
        } else {
            m_changed.wait_until(lock, m_nextStart);
        }
    }
    m_busy = true;
    return true;
}

void RequestPacer::End(bool blocked) {
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        const auto now = Clock::now();
        m_nextStart = now + m_interval;
        if (blocked) m_blockedUntil = now + m_backoff;
    }
    m_changed.notify_all();
}

void RequestPacer::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_changed.notify_all();
}

bool RequestPacer::InBackoff() {
    std::lock_guard lock(m_mutex);
    return Clock::now() < m_blockedUntil;
}

void RequestPacer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}
