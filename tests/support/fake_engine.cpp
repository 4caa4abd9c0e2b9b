/*
 * Serves a loopback search page whose answer depends on how soon each source address asks again,
 * so tests can tell paced requests spread over several addresses from bursts. The constructor
 * binds a free port, starts the listener thread and waits until it runs. The handler and the
 * readers share the per-address maps under one mutex, and the destructor stops the server before
 * joining its thread.
 */
#include "support/fake_engine.h"

namespace {

// Gives the UTF-8 bytes of a u8 literal as a std::string, since char8_t text does not convert to
// it by itself.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace

FakeEngine::FakeEngine(std::chrono::milliseconds tolerance) : m_tolerance(tolerance) {
    m_server.Get("/s", [this](const httplib::Request& request, httplib::Response& response) {
        const auto now = std::chrono::steady_clock::now();
        bool verify = false;
        {
            std::lock_guard lock(m_mutex);
            const auto last = m_last.find(request.remote_addr);
            // The request's time is stored even when the answer is a verification page, so a
            // source that keeps asking fast keeps being refused. With a 100 ms tolerance, requests
            // at 0, 50 and 200 ms get a page, a verification page, then a page again (200 − 50 ≥
            // 100).
            verify = m_alwaysVerify.contains(request.remote_addr) ||
                     (last != m_last.end() && now - last->second < m_tolerance);
            m_last[request.remote_addr] = now;
            Counts& counts = m_counts[request.remote_addr];
            ++(verify ? counts.verifications : counts.pages);
        }
        response.set_content(
            verify ? Utf8(u8"<title>百度安全验证</title><p>请完成下方验证后继续操作</p>")
                   : Utf8(u8"<span>找到相关结果约1,234个</span>"),
            "text/html; charset=utf-8");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    // The constructor spins until the server runs, so SearchUrl can be used as soon as the object
    // exists.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::yield();
}

FakeEngine::~FakeEngine() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string FakeEngine::SearchUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/s?wd=site%3A";
}

std::map<std::string, FakeEngine::Counts> FakeEngine::BySource() const {
    std::lock_guard lock(m_mutex);
    return m_counts;
}

FakeEngine::Counts FakeEngine::Total() const {
    Counts total;
    // Sums a copy taken under the lock, so the total comes from one consistent snapshot.
    for (const auto& [source, counts] : BySource()) {
        total.pages += counts.pages;
        total.verifications += counts.verifications;
    }
    return total;
}

void FakeEngine::AlwaysVerify(const std::string& sourceAddress) {
    std::lock_guard lock(m_mutex);
    m_alwaysVerify.insert(sourceAddress);
}
