#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "service/desk/pace_book.h"

// The pace book of one service process, kept in memory.
class MemoryPaceBook final : public PaceBook {
  public:
    std::optional<Slot> ReserveFirst(std::span<const std::string> identities,
                                     std::string_view server,
                                     std::chrono::milliseconds interval) override;
    void BackOff(std::string_view identity, std::string_view server,
                 std::chrono::milliseconds length) override;
    std::chrono::milliseconds BackOffLeft(std::string_view identity,
                                          std::string_view server) override;

  private:
    using Clock = std::chrono::steady_clock;
    struct Pace {
        Clock::time_point nextFree{};
        Clock::time_point blockedUntil{};
    };
    using Key = std::pair<std::string, std::string>;  // identity, server
    // Forgets paces that no longer hold anything back once the book grows past its bound.
    void Prune(Clock::time_point now);

    std::mutex m_mutex;
    std::map<Key, Pace, std::less<>> m_paces;
};
