#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_budget.h"
#include "protocol/run_plan.h"
#include "service/shared/site_address.h"

// Works ahead of the programs that told their run plan: for each plan, the lookups of the
// host a program is at and of the next `windowHosts` hosts, on `workers` threads. The window
// moves with the requests that arrive, so without them at most one window of work is done.
// Kinds in one lane (one engine) are worked one at a time, in plan order.
class AheadPlanner final {
  public:
    struct Options {
        std::size_t windowHosts = 32;
        std::size_t workers = 16;
        // A plan whose hosts have not been asked for this long is dropped.
        std::chrono::milliseconds idle{std::chrono::minutes(2)};
        std::size_t maxPlans = 16;
        std::size_t maxPlanBytes = 256 * 1024 * 1024;  // all plans together
    };
    enum class Outcome {
        kTaken,
        kTooLarge,  // alone past maxPlanBytes
        kNoRoom,    // not with the plans of others held, or past the budget of its hold
    };
    // How a kind is worked: nullopt for a kind with no work; else its lane, nullptr for work
    // that may run side by side with any other.
    using LaneOf = std::function<std::optional<const void*>(const std::string& kind)>;
    // Does the work of one kind for one site (at once when it is done or under way).
    using Prepare = std::function<void(const std::string& kind, const SiteAddress& site)>;

    // `sharedWorks`: whether plans kept as a standby are being worked by others now.
    AheadPlanner(Options options, LaneOf laneOf, Prepare prepare,
                 std::function<bool()> sharedWorks = {});
    ~AheadPlanner();
    AheadPlanner(const AheadPlanner&) = delete;
    AheadPlanner& operator=(const AheadPlanner&) = delete;

    // A new plan from `clientKey` (who sent it, as the serving layer knows them). It replaces
    // only the plan of the same client key and program; it never makes room by dropping the
    // plans of others, nor drops the one it would replace when it is refused. `hold` holds
    // its body's bytes and is kept at the plan's footprint while the plan is. A `standby`
    // plan is one other services work: it is followed, and worked only while they cannot.
    Outcome Take(RunPlan plan, std::string clientKey, ByteBudget::Hold hold = {},
                 bool standby = false);
    // A request for `hostPort` arrived: the windows that hold it move up to it.
    void Follow(const std::string& hostPort);
    // Drops every plan and waits for the lookups under way to end.
    void Stop();

    std::size_t PlanCount();
    // The work queue: hosts of all plans that their programs have not reached yet, and how
    // long the plan that waited longest has waited for its program's next request.
    struct Backlog {
        std::size_t hosts = 0;
        std::chrono::milliseconds lag{0};
    };
    Backlog CurrentBacklog();

  private:
    using Clock = std::chrono::steady_clock;
    struct Kind {
        std::string kind;
        const void* lane;
    };
    struct Slot {
        SiteAddress site;
        std::uint32_t dispatched = 0;  // bit i: kinds[i] handed to a worker
    };
    struct Plan {
        RunPlan plan;
        std::vector<Kind> kinds;
        std::deque<Slot> window;  // the host the program is at first, once it has asked
        std::size_t scanned = 0;  // plan entries read into the window so far
        bool followed = false;
        bool standby = false;
        Clock::time_point lastSeen;
        std::size_t footprint = 0;
        std::string clientKey;
        ByteBudget::Hold hold;
    };
    struct Job {
        std::string kind;
        SiteAddress site;
        const void* lane;
    };

    void Work();
    std::optional<Job> PickLocked();
    void FillLocked(Plan& plan);
    void ExpireLocked(Clock::time_point now);

    Options m_options;
    LaneOf m_laneOf;
    Prepare m_prepare;
    std::function<bool()> m_sharedWorks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Plan>> m_plans;
    std::atomic<bool> m_anyPlan = false;  // lets requests pass without the lock when none
    std::size_t m_nextPlan = 0;           // plans take turns at the workers
    std::set<const void*> m_busyLanes;
    std::vector<std::thread> m_workers;
};
