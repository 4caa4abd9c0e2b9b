/*
 * Hands out one pacer per server name from a map guarded by a mutex; pacers are never removed, so
 * the references For returns stay valid while this object lives.
 */
#include "service/desk/server_pacers.h"

ServerPacers::ServerPacers(std::chrono::milliseconds interval, std::chrono::seconds backoff)
    : m_interval(interval), m_backoff(backoff) {}

RequestPacer& ServerPacers::For(const std::string& server) {
    std::lock_guard lock(m_mutex);
    auto& pacer = m_pacers[server];
    if (!pacer) {
        pacer = std::make_unique<RequestPacer>(m_interval, m_backoff);
        if (m_stopped) pacer->Stop();
    }
    return *pacer;
}

void ServerPacers::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    for (auto& [server, pacer] : m_pacers) pacer->Stop();
}
