#include "service/redis/redis_pace_book.h"

#include <vector>

namespace {

// The time in Redis's clock, in milliseconds, so that the services' clocks do not matter.
constexpr std::string_view kNow =
    "local t = redis.call('TIME') "
    "local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) ";

// A pace is kept a minute past the last thing it holds back.
std::string Keep(std::string_view key, std::string_view nextFree, std::string_view blocked) {
    return "redis.call('PEXPIRE', " + std::string(key) + ", math.max(" + std::string(nextFree) +
           ", " + std::string(blocked) + ") - now + 60000) ";
}

// KEYS: the identities' paces at one server; ARGV[1]: the interval in ms. Books the identity
// whose next slot comes first, skipping those in back-off: {its index from 0, ms to wait},
// or {-1, 0} when all are in back-off.
std::string ReserveScript() {
    return std::string(kNow) +
           "local interval = tonumber(ARGV[1]) "
           "local best, bestStart, bestBlocked = nil, nil, 0 "
           "for i, key in ipairs(KEYS) do "
           "  local pace = redis.call('HMGET', key, 'next', 'blocked') "
           "  local nextFree = tonumber(pace[1]) or 0 "
           "  local blocked = tonumber(pace[2]) or 0 "
           "  if blocked <= now then "
           "    local start = math.max(now, nextFree) "
           "    if best == nil or start < bestStart then "
           "      best, bestStart, bestBlocked = i, start, blocked "
           "    end "
           "  end "
           "end "
           "if best == nil then return {-1, 0} end "
           "redis.call('HSET', KEYS[best], 'next', bestStart + interval) " +
           Keep("KEYS[best]", "bestStart + interval", "bestBlocked") +
           "return {best - 1, bestStart - now}";
}

// KEYS[1]: one pace; ARGV[1]: the interval in ms. A request ended now: the next slot is no
// sooner than an interval from now.
std::string FinishedScript() {
    return std::string(kNow) +
           "local pace = redis.call('HMGET', KEYS[1], 'next', 'blocked') "
           "local nextFree = math.max(tonumber(pace[1]) or 0, now + tonumber(ARGV[1])) "
           "local blocked = tonumber(pace[2]) or 0 "
           "redis.call('HSET', KEYS[1], 'next', nextFree) " +
           Keep("KEYS[1]", "nextFree", "blocked") + "return 0";
}

// KEYS[1]: one pace; ARGV[1]: the back-off in ms. A longer one running is kept.
std::string BackOffScript() {
    return std::string(kNow) +
           "local pace = redis.call('HMGET', KEYS[1], 'next', 'blocked') "
           "local nextFree = tonumber(pace[1]) or 0 "
           "local blocked = math.max(tonumber(pace[2]) or 0, now + tonumber(ARGV[1])) "
           "redis.call('HSET', KEYS[1], 'blocked', blocked) " +
           Keep("KEYS[1]", "nextFree", "blocked") + "return 0";
}

// KEYS[1]: one pace. The ms its back-off still runs.
std::string BackOffLeftScript() {
    return std::string(kNow) +
           "local blocked = tonumber(redis.call('HGET', KEYS[1], 'blocked')) or 0 "
           "return math.max(0, blocked - now)";
}

// Identities and servers stay far below these; a longer list is not booked on Redis.
constexpr std::size_t kMaxIdentities = 256;
constexpr long long kMaxWaitMs = 7LL * 24 * 3600 * 1000;

std::optional<long long> Integer(const RedisReply& reply) {
    if (reply.type != RedisReply::Type::kInteger) return std::nullopt;
    return reply.integer;
}

}  // namespace

RedisPaceBook::RedisPaceBook(RedisLink& link, std::string directName)
    : m_link(link),
      m_directName(std::move(directName)),
      m_reserve{ReserveScript(), {}},
      m_finished{FinishedScript(), {}},
      m_backOff{BackOffScript(), {}},
      m_backOffLeft{BackOffLeftScript(), {}} {}

std::string RedisPaceBook::Key(std::string_view identity, std::string_view server) const {
    const std::string_view name = identity == "direct" ? std::string_view(m_directName) : identity;
    return "zarkel:pace:" + std::string(server) + ' ' + std::string(name);
}

std::optional<RedisReply> RedisPaceBook::Run(Script& script, std::span<const std::string> keys,
                                             std::span<const std::string> arguments) {
    std::string sha;
    {
        std::lock_guard lock(m_mutex);
        sha = script.sha;
    }
    const std::string keyCount = std::to_string(keys.size());
    const auto call = [&](std::string_view command, std::string_view body) {
        std::vector<std::string_view> words{command, body, keyCount};
        words.insert(words.end(), keys.begin(), keys.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        return m_link.Command(words);
    };
    if (!sha.empty()) {
        auto reply = call("EVALSHA", sha);
        if (!reply || reply->type != RedisReply::Type::kError ||
            !reply->text.starts_with("NOSCRIPT")) {
            return reply;
        }
    }
    // EVAL runs the script and keeps it in Redis's script cache; its id for the next calls.
    auto reply = call("EVAL", script.text);
    if (!reply || reply->type == RedisReply::Type::kError) return reply;
    if (const auto loaded = m_link.Command({"SCRIPT", "LOAD", script.text});
        loaded && loaded->IsString()) {
        std::lock_guard lock(m_mutex);
        script.sha = loaded->text;
    }
    return reply;
}

std::optional<PaceBook::Slot> RedisPaceBook::ReserveFirst(std::span<const std::string> identities,
                                                          std::string_view server,
                                                          std::chrono::milliseconds interval) {
    if (identities.empty()) return std::nullopt;
    if (identities.size() <= kMaxIdentities) {
        std::vector<std::string> keys;
        for (const std::string& identity : identities) keys.push_back(Key(identity, server));
        const std::string argument = std::to_string(interval.count());
        const auto reply = Run(m_reserve, keys, std::span(&argument, 1));
        if (reply && reply->type == RedisReply::Type::kArray && reply->elements.size() == 2) {
            const auto index = Integer(reply->elements[0]);
            const auto wait = Integer(reply->elements[1]);
            if (index && wait && *index == -1) return std::nullopt;
            if (index && wait && *index >= 0 && static_cast<std::size_t>(*index) < keys.size() &&
                *wait >= 0 && *wait <= kMaxWaitMs) {
                return Slot{static_cast<std::size_t>(*index), std::chrono::milliseconds(*wait)};
            }
        }
    }
    return m_own.ReserveFirst(identities, server, interval);
}

void RedisPaceBook::Finished(std::string_view identity, std::string_view server,
                             std::chrono::milliseconds interval) {
    m_own.Finished(identity, server, interval);
    const std::string key = Key(identity, server);
    const std::string argument = std::to_string(interval.count());
    Run(m_finished, std::span(&key, 1), std::span(&argument, 1));
}

void RedisPaceBook::BackOff(std::string_view identity, std::string_view server,
                            std::chrono::milliseconds length) {
    // Kept here too: while Redis is down the service's own book holds it back.
    m_own.BackOff(identity, server, length);
    const std::string key = Key(identity, server);
    const std::string argument = std::to_string(length.count());
    Run(m_backOff, std::span(&key, 1), std::span(&argument, 1));
}

std::chrono::milliseconds RedisPaceBook::BackOffLeft(std::string_view identity,
                                                     std::string_view server) {
    const std::string key = Key(identity, server);
    const auto reply = Run(m_backOffLeft, std::span(&key, 1), {});
    if (reply) {
        if (const auto left = Integer(*reply); left && *left >= 0 && *left <= kMaxWaitMs) {
            return std::chrono::milliseconds(*left);
        }
    }
    return m_own.BackOffLeft(identity, server);
}
