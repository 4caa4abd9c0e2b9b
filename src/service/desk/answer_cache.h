#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/desk/answer_store.h"

// Answers by key, each with where it came from, for a fixed lifetime, shared by the service's
// threads. A lifetime of zero keeps nothing.
class AnswerCache final : public AnswerStore {
  public:
    using Cached = CachedAnswer;

    explicit AnswerCache(std::chrono::seconds lifetime, std::size_t capacity = 200000);

    std::optional<Cached> Find(const std::string& key) override;
    void Store(const std::string& key, const std::string& answer,
               const std::optional<FigureOrigin>& origin = std::nullopt) override;
    void EraseKinds(const std::vector<std::string_view>& kinds) override;

  private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Cached cached;
        Clock::time_point expires;
    };

    std::chrono::seconds m_lifetime;
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};
