#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// A search engine on 127.0.0.1 that shows its verification page to any source address asking
// again sooner than `tolerance` after its previous request (and always to the addresses told
// to), else a result page with a count; it counts both per source address.
class FakeEngine final {
  public:
    explicit FakeEngine(std::chrono::milliseconds tolerance);
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    // The "site:" search page; the host goes at the end.
    std::string SearchUrl() const;
    // The count every result page shows.
    static constexpr long long kCount = 1234;

    struct Counts {
        std::size_t pages = 0;
        std::size_t verifications = 0;
    };
    std::map<std::string, Counts> BySource() const;
    Counts Total() const;
    void AlwaysVerify(const std::string& sourceAddress);

  private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::chrono::milliseconds m_tolerance;
    mutable std::mutex m_mutex;
    std::map<std::string, std::chrono::steady_clock::time_point> m_last;
    std::map<std::string, Counts> m_counts;
    std::set<std::string> m_alwaysVerify;
};
