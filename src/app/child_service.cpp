#include "app/child_service.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/net/child_process.h"

namespace {

std::optional<int> ParsePort(const std::string& line) {
    int port = 0;
    // The whole line must be one number in 1..65535. With "8080 ", `end` stops before the blank
    // and the line is refused, while "0" and "70000" fail the range.
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), port);
    if (error != std::errc() || end != line.data() + line.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::chrono::milliseconds RestartPause(int earlyEnds, const ChildServiceLimits& limits) {
    if (earlyEnds <= 1) return std::chrono::milliseconds(0);
    std::chrono::milliseconds pause = limits.firstPause;
    // With firstPause 500 ms and longestPause 30 s, earlyEnds 2 gives 500 ms, 3 gives 1 s and 4
    // gives 2 s. Doubling stops once the cap is reached, and a zero firstPause stays zero.
    for (int i = 2; i < earlyEnds && pause > pause.zero() && pause < limits.longestPause; ++i) {
        pause *= 2;
    }
    return std::min(pause, limits.longestPause);
}

std::unique_ptr<ChildService> ChildService::Start(std::string program, Limits limits, Clock clock,
                                                  std::vector<std::string> environment) {
    std::unique_ptr<ChildService> service(
        new ChildService(std::move(program), limits, std::move(clock), std::move(environment)));
    // The object is not yet shared, but StartChild expects m_mutex to be held.
    std::lock_guard lock(service->m_mutex);
    // A failed launch gives nullptr rather than a service with no child.
    if (!service->StartChild()) return nullptr;
    return service;
}

ChildService::ChildService(std::string program, Limits limits, Clock clock,
                           std::vector<std::string> environment)
    : m_program(std::move(program)),
      m_limits(limits),
      m_clock(std::move(clock)),
      m_environment(std::move(environment)) {}

void ChildService::SetEnvironment(std::vector<std::string> environment) {
    std::lock_guard lock(m_mutex);
    m_environment = std::move(environment);
    m_child.reset();
    m_host.clear();
    // New settings may well cure a service that kept dying: start the next one at once.
    m_earlyEnds = 0;
    m_nextStart = {};
}

ChildService::~ChildService() = default;

Text ChildService::CurrentHost() {
    std::lock_guard lock(m_mutex);
    // A stopped child is counted through ChildEnded first, so the start tried next may be refused
    // until m_nextStart, giving an empty host.
    if (m_child && !m_child->Running()) ChildEnded();
    if (!m_child && !StartChild()) return {};
    if (m_host.empty()) {
        // Only the first call after a start reads the port; later calls reuse m_host. No line
        // within `ready`, or a line that is not a port, ends the child like a crash.
        const std::optional<std::string> line = m_child->ReadLine(m_limits.ready);
        const std::optional<int> port = line ? ParsePort(*line) : std::nullopt;
        if (!port) {
            ChildEnded();
            return {};
        }
        m_host = "127.0.0.1:" + std::to_string(*port);
    }
    return m_host;
}

void ChildService::NoReplyFrom(const Text& host) {
    std::lock_guard lock(m_mutex);
    // A report about a host other than the current child's is ignored, so a late failure of an
    // older child cannot end a newer one.
    if (!m_child || host != m_host) return;
    if (!m_child->Responds(m_limits.ready)) ChildEnded();
}

int ChildService::ChildId() {
    std::lock_guard lock(m_mutex);
    return m_child && m_child->Running() ? m_child->Id() : 0;
}

int ChildService::Starts() {
    std::lock_guard lock(m_mutex);
    return m_starts;
}

bool ChildService::StartChild() {
    const auto now = m_clock();
    if (now < m_nextStart) return false;
    m_lastStart = now;
    // Loopback only: the program's service is its own, not one for the network.
    m_child =
        ChildProcess::Start(m_program, {"--listen", "127.0.0.1:0"}, m_environment, "--parent-fd");
    if (!m_child) {
        ChildEnded();
        return false;
    }
    ++m_starts;
    return true;
}

void ChildService::ChildEnded() {
    const auto now = m_clock();
    // With steady 30 s, a child that ended 10 s after its start raises m_earlyEnds from 2 to 3, a
    // 1 s pause with the default limits. One that lasted 40 s resets it to 1, so the next start
    // comes at once.
    m_earlyEnds = now - m_lastStart < m_limits.steady ? m_earlyEnds + 1 : 1;
    m_nextStart = now + RestartPause(m_earlyEnds, m_limits);
    m_child.reset();
    m_host.clear();
}
