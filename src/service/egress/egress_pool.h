#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/egress_route.h"
#include "service/desk/pace_book.h"
#include "settings/egress_list.h"

// The service's egress identities with their health, over a pace book shared by the sources
// that spread their requests over them. An identity that failed (could not connect, timed
// out, its proxy refused) several times in a row is set aside for a while, doubling with
// each trip up to the longest, then tried again; one success restores it. Thread-safe.
class EgressPool final {
  public:
    struct Health {
        std::size_t failuresInARow = 3;
        std::chrono::milliseconds firstPause{10000};
        std::chrono::milliseconds longestPause{std::chrono::minutes(10)};
    };
    // An empty list is `direct` alone.
    EgressPool(const std::vector<EgressEntry>& entries, PaceBook& book, Health health);

    std::size_t Size() const { return m_identities.size(); }
    const EgressEntry& Entry(std::size_t i) const { return m_identities[i].entry; }
    const std::string& Name(std::size_t i) const { return m_identities[i].name; }
    const EgressRoute& Route(std::size_t i) const { return m_identities[i].route; }
    PaceBook& Book() const { return m_book; }

    struct State {
        std::string name;
        std::size_t failuresInARow = 0;
        std::chrono::milliseconds asideLeft{0};  // zero: in use
    };
    State StateOf(std::size_t i);

    // False while the identity is set aside.
    bool Usable(std::size_t i);
    void Failed(std::size_t i);
    void Worked(std::size_t i);

  private:
    using Clock = std::chrono::steady_clock;
    struct Identity {
        EgressEntry entry;
        std::string name;
        EgressRoute route;
        std::size_t failures = 0;
        std::chrono::milliseconds nextPause{0};
        Clock::time_point asideUntil{};
    };
    PaceBook& m_book;
    Health m_health;
    std::mutex m_mutex;
    std::vector<Identity> m_identities;
};
