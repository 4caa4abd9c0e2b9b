#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/desk/shared_work_ahead.h"
#include "service/redis/redis_link.h"

// Work ahead on Redis, shared by every service that uses the same one. A plan taken by any
// of them is kept there ("zarkel:plan:ID": its size, window position and kinds; ":hosts" the
// hosts in plan order; ":index" each host's place), and the cells of its window are entries
// of the stream "zarkel:work:ID", in plan order, read by every service through the consumer
// group "ahead". A request to any service moves the window (a Lua script appends the cells
// it opens). An entry is acknowledged and deleted once its lookup is done, so the stream
// holds at most one window; the plan's keys go when its last cell is done, or a while after
// its last request. An entry a service read and did not finish (it died) is taken over by
// another once it has been idle for `claimLease` (XAUTOCLAIM); a service renews the entries
// it works on, so one waiting long for an engine's turn keeps them. A service reads a new
// entry only when every one it holds is under way, and a paced source (an engine) has only
// as many under way as it has ways (identities): the rest of the window stays in the stream
// for the services whose identities are free.
class RedisWorkStream final : public SharedWorkAhead {
  public:
    struct Options {
        std::size_t windowHosts = 32;
        std::size_t workers = 16;
        std::chrono::milliseconds claimLease{10000};
        std::chrono::milliseconds idle{std::chrono::minutes(2)};  // a plan without requests
        std::size_t maxPlans = 16;
        std::size_t maxPlanHosts = 200000;   // distinct hosts of one shared plan
        std::chrono::milliseconds poll{25};  // how often the stream is read while idle
    };

    RedisWorkStream(RedisLink& link, Options options);
    ~RedisWorkStream() override;
    RedisWorkStream(const RedisWorkStream&) = delete;
    RedisWorkStream& operator=(const RedisWorkStream&) = delete;

    void Start(Prepare prepare, LaneOf laneOf) override;
    Outcome Take(const RunPlan& plan, const std::string& clientKey,
                 const std::vector<std::string>& kinds) override;
    void Follow(const std::string& hostPort) override;
    void Stop() override;
    bool Working() override { return m_link.Up(); }

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::string plan;   // the plan's id
        std::string entry;  // the stream entry's id
        std::string kind;
        std::string hostPort;
        Lane lane;
    };

    void Read();
    void Work();
    // The first job a worker may start now: its lane has a way free. Under m_mutex.
    std::deque<Job>::iterator StartableLocked();
    // Entries of one plan for this service, taken over from a dead one or new; how many.
    std::size_t Fetch(const std::string& plan, std::size_t count, bool claim);
    void Accept(const std::string& plan, const RedisReply& entries);
    void Renew();
    void Done(const Job& job);
    std::string Upload(const RunPlan& plan, const std::string& owner,
                       const std::vector<std::string>& kinds, std::size_t& hosts);

    RedisLink& m_link;
    Options m_options;
    std::string m_name;  // this service's consumer name
    Prepare m_prepare;
    LaneOf m_laneOf;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_stopping = false;
    bool m_anyPlan = true;  // false lets requests pass without a script: no plan is shared
    std::deque<Job> m_queue;
    std::size_t m_busy = 0;
    std::map<const void*, std::size_t> m_busyLanes;  // jobs under way per lane
    std::map<std::string, std::string> m_held;       // entry id, plan id: read and not yet done
    std::map<std::string, Clock::time_point> m_lastClaim;  // by plan id
    std::vector<std::thread> m_threads;
};
