#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "service/desk/lookup_sharing.h"
#include "service/redis/redis_link.h"

// Lookups done once across the services that share a Redis: the first to ask sets the lease
// "zarkel:lease:WORK" (SET NX with an expiry) and leaves its answers under
// "zarkel:done:WORK TOKEN" for a little while; the others watch both until those answers are
// there, the lease has gone (its holder died: the next takes it) or their patience ends.
// A thread renews the leases this service holds every third of their life, so a lookup that
// waits long for an engine's turn keeps its lease, and one of a service that died frees its
// work within a lease's life. While Redis is down each service looks up alone.
class RedisLookupLeases final : public LookupSharing {
  public:
    struct Options {
        std::chrono::milliseconds leaseLife;  // how soon the work of a holder that died is free
        std::chrono::milliseconds patience;   // the longest wait for another's answers
        std::chrono::milliseconds answerLife{10000};
    };

    RedisLookupLeases(RedisLink& link, Options options);
    ~RedisLookupLeases();
    RedisLookupLeases(const RedisLookupLeases&) = delete;
    RedisLookupLeases& operator=(const RedisLookupLeases&) = delete;

    SourceAnswer Share(const std::string& workKey, const std::string& kind,
                       const std::function<SourceAnswer()>& work,
                       const std::atomic<bool>& stopping) override;

  private:
    SourceAnswer Hold(const std::string& leaseKey, const std::string& workKey,
                      const std::string& token, const std::string& kind,
                      const std::function<SourceAnswer()>& work);
    void KeepLeases();

    RedisLink& m_link;
    Options m_options;
    std::string m_name;  // this service's part of every token
    std::atomic<std::uint64_t> m_sequence = 0;
    std::mutex m_heldMutex;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::map<std::string, std::string> m_held;  // token, lease key
    std::thread m_keeper;                       // last: it uses everything above
};
