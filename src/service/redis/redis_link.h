#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "service/redis/redis_address.h"
#include "service/redis/redis_counters.h"
#include "service/redis/redis_reply.h"

struct redisContext;

// Commands to one Redis from many threads: a small pool of connections, each command with a
// time-out. A command that gets no answer marks Redis down: for `retryPause` every command
// fails at once (the callers fall back to their own memory), then one caller tries to
// connect again. Replies larger than the bounds below count as errors.
class RedisLink final {
  public:
    struct Options {
        std::chrono::milliseconds timeout{500};  // to connect, and for each command
        std::chrono::milliseconds retryPause{2000};
        std::size_t idleConnections = 16;  // kept open between commands
    };
    static constexpr std::size_t kMaxReplyBytes = 4 << 20;  // one string
    static constexpr std::size_t kMaxReplyElements = 4096;  // one array
    static constexpr int kMaxReplyDepth = 5;  // a stream read: streams, entries, fields

    RedisLink(RedisAddress address, Options options);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // The reply (an error reply too); nullopt when Redis is down or did not answer.
    std::optional<RedisReply> Command(std::span<const std::string_view> arguments);
    std::optional<RedisReply> Command(std::initializer_list<std::string_view> arguments) {
        return Command(std::span<const std::string_view>(arguments.begin(), arguments.size()));
    }

    // Whether commands are being sent (false during the pause after a loss).
    bool Up();
    RedisCounters& counters() { return m_counters; }
    const RedisAddress& address() const { return m_address; }

  private:
    using Clock = std::chrono::steady_clock;
    redisContext* Connect() const;
    redisContext* Acquire();
    void Release(redisContext* context);
    void MarkDown(redisContext* broken);

    RedisAddress m_address;
    Options m_options;
    RedisCounters m_counters;
    std::mutex m_mutex;
    std::vector<redisContext*> m_idle;
    bool m_down = false;
    bool m_probing = false;  // one caller is trying to connect after the pause
    Clock::time_point m_downUntil;
};
