#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "service/desk/memory_pace_book.h"
#include "service/desk/pace_book.h"
#include "service/redis/redis_link.h"

// The pace book on Redis, shared by every service that uses the same one: each identity's
// pace at a server is a hash "zarkel:pace:SERVER IDENTITY" (next free slot, end of back-off,
// in Redis's own clock), booked by Lua scripts so that two services never take one slot.
// The machine's own address ("direct") goes by `directName`, so replicas behind one public
// address share its pace and those behind others do not. While Redis is down the service
// paces alone, by a book of its own.
class RedisPaceBook final : public PaceBook {
  public:
    RedisPaceBook(RedisLink& link, std::string directName);

    std::optional<Slot> ReserveFirst(std::span<const std::string> identities,
                                     std::string_view server,
                                     std::chrono::milliseconds interval) override;
    void Finished(std::string_view identity, std::string_view server,
                  std::chrono::milliseconds interval) override;
    void BackOff(std::string_view identity, std::string_view server,
                 std::chrono::milliseconds length) override;
    std::chrono::milliseconds BackOffLeft(std::string_view identity,
                                          std::string_view server) override;

  private:
    struct Script {
        std::string text;
        std::string sha;  // once Redis has it; guarded by m_mutex
    };
    std::string Key(std::string_view identity, std::string_view server) const;
    // EVALSHA, and EVAL when Redis does not have the script (restarted, or never loaded).
    std::optional<RedisReply> Run(Script& script, std::span<const std::string> keys,
                                  std::span<const std::string> arguments);

    RedisLink& m_link;
    std::string m_directName;
    std::mutex m_mutex;
    Script m_reserve;
    Script m_finished;
    Script m_backOff;
    Script m_backOffLeft;
    MemoryPaceBook m_own;
};
