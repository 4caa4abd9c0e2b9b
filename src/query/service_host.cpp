/*
 * Chooses where batch lookups go: the host setting from the environment or the build, a comma list
 * split into checked unique entries, and a rotation over several hosts. ServiceHostList shares a
 * turn cursor and each host's pass-over time under one mutex; NoReplyFrom sets that time and
 * CurrentHost skips hosts still inside it.
 */
#include "query/service_host.h"

#include <algorithm>
#include <cstdlib>

#ifndef ZARKEL_SERVICE_HOST
#define ZARKEL_SERVICE_HOST ""
#endif

Text ServiceHost() {
    const char* fromEnvironment = std::getenv("ZARKEL_SERVICE_HOST");
    // A variable that is set but empty falls back to the built-in value.
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return ZARKEL_SERVICE_HOST;
}

std::vector<Text> SplitServiceHosts(std::string_view list) {
    std::vector<Text> hosts;
    while (!list.empty() && hosts.size() < kMaxServiceHosts) {
        const std::size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        // With no comma left this was the last entry, and the empty list ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
            entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
            entry.remove_suffix(1);
        if (entry.empty() || entry.size() > kMaxServiceHostBytes) continue;
        const bool usable = std::all_of(entry.begin(), entry.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b > 0x20 && b < 0x7F && c != '/' && c != '@' && c != '?' && c != '#';
        });
        if (!usable) continue;
        // Rejected and repeated entries do not count towards kMaxServiceHosts.
        if (std::find(hosts.begin(), hosts.end(), entry) != hosts.end()) continue;
        hosts.emplace_back(entry);
    }
    return hosts;
}

ServiceHostList::ServiceHostList(std::vector<Text> hosts, std::chrono::milliseconds pause,
                                 Clock clock)
    : m_pause(pause), m_clock(std::move(clock)) {
    for (Text& host : hosts) m_hosts.push_back({std::move(host)});
}

Text ServiceHostList::CurrentHost() {
    std::lock_guard lock(m_mutex);
    if (m_hosts.empty()) return {};
    const auto now = m_clock();
    const std::size_t count = m_hosts.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = (m_next + i) % count;
        // A new entry's pass-over time is the clock's epoch, so it is ready at once.
        if (m_hosts[at].passedOverUntil <= now) {
            m_next = (at + 1) % count;
            return m_hosts[at].host;
        }
    }
    // Every host is passed over; the cursor stays where it was.
    const auto soonest = std::min_element(
        m_hosts.begin(), m_hosts.end(),
        [](const Entry& a, const Entry& b) { return a.passedOverUntil < b.passedOverUntil; });
    return soonest->host;
}

void ServiceHostList::NoReplyFrom(const Text& host) {
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_hosts) {
        if (entry.host == host) entry.passedOverUntil = m_clock() + m_pause;
    }
}
