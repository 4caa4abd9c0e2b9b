#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "service/redis/redis_link.h"
#include "service/serving/replica_roster.h"

// Replicas on one Redis: each keeps "zarkel:replica:NAME" (its version and Redis's time of the
// last announcement) with an expiry of `life`, set again every `every`, so the keys there are
// the replicas seen within `life`. Read back with a bounded SCAN.
class RedisReplicaRoster final : public ReplicaRoster {
  public:
    struct Options {
        std::chrono::seconds life{60};
        std::chrono::milliseconds every{5000};
    };
    // At most this many replicas are listed.
    static constexpr std::size_t kMaxReplicas = 256;

    RedisReplicaRoster(RedisLink& link, Options options);
    ~RedisReplicaRoster() override;
    RedisReplicaRoster(const RedisReplicaRoster&) = delete;
    RedisReplicaRoster& operator=(const RedisReplicaRoster&) = delete;

    void Join(std::string name) override;
    std::optional<std::vector<ReplicaSeen>> Seen() override;

  private:
    void Announce(const std::string& key);

    RedisLink& m_link;
    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::thread m_announcer;
};
