/*
 * Keeps a pool of hiredis connections to one Redis and runs each command on one of them, turning
 * every reply into a bounded RedisReply copy. Command takes a connection from Acquire and sends
 * through Send. It then gives the connection back with Release or, when no reply came, drops it
 * through MarkDown, which also closes every idle connection and starts the retry pause. m_mutex
 * guards the idle list and the down state, but connecting and sending happen outside it, so a slow
 * Redis blocks only the caller waiting on it. Once the pause is over, Acquire lets a single caller
 * probe with a fresh connection while the others fall back.
 */
#include "service/redis/redis_link.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

namespace {

// Splits milliseconds the way hiredis wants them: 1500 ms gives 1 s and 500000 µs.
timeval TimeValue(std::chrono::milliseconds duration) {
    return timeval{.tv_sec = static_cast<time_t>(duration.count() / 1000),
                   .tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000)};
}

// The reply copied, or an error reply when it is beyond the bounds.
RedisReply Copy(const redisReply& reply, int depth) {
    RedisReply copy;
    const auto tooLarge = [] {
        return RedisReply::Of(RedisReply::Type::kError, "reply too large");
    };
    // A string, status or error is bounded by its length, and an array by its count and its depth.
    // Past any bound, the whole reply becomes one error reply reading "reply too large" instead of
    // a partial copy.
    switch (reply.type) {
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
            if (reply.len > RedisLink::kMaxReplyBytes) return tooLarge();
            copy.type = reply.type == REDIS_REPLY_STRING   ? RedisReply::Type::kString
                        : reply.type == REDIS_REPLY_STATUS ? RedisReply::Type::kStatus
                                                           : RedisReply::Type::kError;
            copy.text.assign(reply.str, reply.len);
            return copy;
        case REDIS_REPLY_INTEGER:
            copy.type = RedisReply::Type::kInteger;
            copy.integer = reply.integer;
            return copy;
        case REDIS_REPLY_ARRAY:
            if (reply.elements > RedisLink::kMaxReplyElements ||
                depth >= RedisLink::kMaxReplyDepth) {
                return tooLarge();
            }
            copy.type = RedisReply::Type::kArray;
            copy.elements.reserve(reply.elements);
            for (std::size_t i = 0; i < reply.elements; ++i) {
                // A child that is too large makes its parent too large as well, so the marker
                // climbs up to the top-level reply.
                copy.elements.push_back(Copy(*reply.element[i], depth + 1));
                if (copy.elements.back().type == RedisReply::Type::kError &&
                    copy.elements.back().text == "reply too large") {
                    return tooLarge();
                }
            }
            return copy;
        default:
            return copy;  // nil
    }
}

// Sends one command; nullopt when the connection broke or timed out.
std::optional<RedisReply> Send(redisContext* context, std::span<const std::string_view> arguments) {
    // Each argument goes with its length, so arguments may hold any bytes, zero bytes included;
    // the views must stay alive until redisCommandArgv returns.
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    for (const std::string_view argument : arguments) {
        texts.push_back(argument.data());
        lengths.push_back(argument.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(texts.size()), texts.data(), lengths.data()));
    // A nonzero context->err means the connection itself failed; an error reply from Redis is not
    // a failure here and comes back as a reply.
    if (reply == nullptr || context->err != 0) {
        if (reply != nullptr) freeReplyObject(reply);
        return std::nullopt;
    }
    RedisReply copy = Copy(*reply, 0);
    freeReplyObject(reply);
    return copy;
}

}  // namespace

RedisLink::RedisLink(RedisAddress address, Options options)
    : m_address(std::move(address)), m_options(options) {}

RedisLink::~RedisLink() {
    for (redisContext* context : m_idle) redisFree(context);
}

redisContext* RedisLink::Connect() const {
    const timeval timeout = TimeValue(m_options.timeout);
    redisContext* context =
        m_address.socketPath.empty()
            ? redisConnectWithTimeout(m_address.host.c_str(), m_address.port, timeout)
            : redisConnectUnixWithTimeout(m_address.socketPath.c_str(), timeout);
    if (context == nullptr) return nullptr;
    // The connect time-out bounds only the connect; redisSetTimeout applies the same limit to
    // every later read and write on this context.
    if (context->err != 0 || redisSetTimeout(context, timeout) != REDIS_OK) {
        redisFree(context);
        return nullptr;
    }
    // Starts as OK so that, with no password and database 0, the connection is ready without
    // sending any command.
    std::optional<RedisReply> ready = RedisReply::Of(RedisReply::Type::kStatus, "OK");
    if (!m_address.password.empty()) {
        // A password alone uses the one-argument AUTH; with a user, the two-argument form is sent.
        if (m_address.user.empty()) {
            const std::string_view auth[] = {"AUTH", m_address.password};
            ready = Send(context, auth);
        } else {
            const std::string_view auth[] = {"AUTH", m_address.user, m_address.password};
            ready = Send(context, auth);
        }
    }
    // SELECT runs only after a good AUTH; a refused AUTH or SELECT, or one with no answer, frees
    // the context and returns nullptr.
    if (ready && ready->IsOk() && m_address.database != 0) {
        const std::string database = std::to_string(m_address.database);
        const std::string_view select[] = {"SELECT", database};
        ready = Send(context, select);
    }
    if (!ready || !ready->IsOk()) {
        redisFree(context);
        return nullptr;
    }
    return context;
}

bool RedisLink::Up() {
    std::lock_guard lock(m_mutex);
    // False only while Redis is down and either a probe is running or the pause has not ended.
    return !m_down || (!m_probing && Clock::now() >= m_downUntil);
}

redisContext* RedisLink::Acquire() {
    {
        std::lock_guard lock(m_mutex);
        // While Redis is down this list stays empty: MarkDown clears it and Release adds nothing
        // to it.
        if (!m_idle.empty()) {
            redisContext* context = m_idle.back();
            m_idle.pop_back();
            return context;
        }
        if (m_down) {
            if (m_probing || Clock::now() < m_downUntil) {
                ++m_counters.fallbacks;
                return nullptr;
            }
            // This caller becomes the single probe; callers arriving before it finishes count a
            // fallback and get nullptr.
            m_probing = true;
        }
    }
    // Connects outside the lock, because a slow connect can take up to the whole time-out.
    redisContext* context = Connect();
    std::lock_guard lock(m_mutex);
    const bool wasDown = m_down;
    if (wasDown) m_probing = false;
    // A failed connect marks Redis down even when it was up; a failed probe does the same, so the
    // next try waits a full retryPause again.
    if (context == nullptr) {
        ++m_counters.errors;
        m_down = true;
        m_downUntil = Clock::now() + m_options.retryPause;
        return nullptr;
    }
    // Only a probe that succeeds counts as a reconnect; ordinary connects while Redis is up count
    // nothing.
    if (wasDown) {
        m_down = false;
        ++m_counters.reconnects;
    }
    return context;
}

void RedisLink::Release(redisContext* context) {
    {
        std::lock_guard lock(m_mutex);
        // Past idleConnections, or while Redis is down, the connection is closed instead of kept.
        if (!m_down && m_idle.size() < m_options.idleConnections) {
            m_idle.push_back(context);
            return;
        }
    }
    redisFree(context);
}

void RedisLink::MarkDown(redisContext* broken) {
    // The broken connection is freed first and the idle ones only after the lock is let go, so
    // closing sockets never holds up other callers.
    redisFree(broken);
    std::vector<redisContext*> idle;
    {
        std::lock_guard lock(m_mutex);
        ++m_counters.errors;
        m_down = true;
        m_downUntil = Clock::now() + m_options.retryPause;
        idle.swap(m_idle);  // they went to the same server: most likely broken too
    }
    for (redisContext* context : idle) redisFree(context);
}

std::optional<RedisReply> RedisLink::Command(std::span<const std::string_view> arguments) {
    redisContext* context = Acquire();
    if (context == nullptr) return std::nullopt;
    // An error reply from Redis still returns the connection to the pool; only a missing reply
    // marks Redis down.
    std::optional<RedisReply> reply = Send(context, arguments);
    if (!reply) {
        MarkDown(context);
        return std::nullopt;
    }
    Release(context);
    return reply;
}
