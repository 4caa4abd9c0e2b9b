#pragma once

#include <chrono>

#include "service/desk/answer_cache.h"
#include "service/desk/answer_store.h"
#include "service/redis/redis_link.h"

// The answer cache on Redis, shared by every service that uses the same one: each answer a
// key "zarkel:answer:KIND HOST" that expires with the cache's lifetime. Every answer is also
// kept in the service's own memory, which answers while Redis is down.
class RedisAnswerCache final : public AnswerStore {
  public:
    // Answers longer than this stay in the service's own memory.
    static constexpr std::size_t kMaxAnswerBytes = 1 << 20;

    RedisAnswerCache(RedisLink& link, std::chrono::seconds lifetime);

    std::optional<CachedAnswer> Find(const std::string& key) override;
    void Store(const std::string& key, const std::string& answer,
               const std::optional<FigureOrigin>& origin = std::nullopt) override;
    void EraseKinds(const std::vector<std::string_view>& kinds) override;

  private:
    RedisLink& m_link;
    std::chrono::seconds m_lifetime;
    AnswerCache m_own;
};
