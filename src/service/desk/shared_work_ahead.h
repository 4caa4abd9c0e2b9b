#pragma once

#include <functional>
#include <string>
#include <vector>

#include "protocol/run_plan.h"
#include "service/shared/site_address.h"

// Work ahead kept with other services: a plan one of them takes is worked by all of them,
// and a request to any of them moves its window.
class SharedWorkAhead {
  public:
    virtual ~SharedWorkAhead() = default;

    // Does the work of one kind for one site (the desk's, as for its own planner); false
    // when a stop cut it short, so that another service does it.
    using Prepare = std::function<bool(const std::string& kind, const SiteAddress& site)>;
    // How a kind is worked: its lane (its source) and how many of the lane's lookups may
    // wait for their turn at once; a null lane for work that runs side by side with any.
    struct Lane {
        const void* lane = nullptr;
        std::size_t ways = 0;
    };
    using LaneOf = std::function<Lane(const std::string& kind)>;
    // Works the shared plans with `prepare` until Stop.
    virtual void Start(Prepare prepare, LaneOf laneOf) = 0;

    enum class Outcome {
        kTaken,
        kTooLarge,     // more hosts than a shared plan holds: the desk works it alone
        kNoRoom,       // the shared plans of others fill every place
        kUnavailable,  // the shared state cannot be reached: the desk works it alone
    };
    // A plan from `clientKey`, with `kinds` those of its kinds that have work; it replaces
    // the shared plan of the same client key and program.
    virtual Outcome Take(const RunPlan& plan, const std::string& clientKey,
                         const std::vector<std::string>& kinds) = 0;
    // A request for `hostPort` arrived: the windows of the shared plans that hold it move.
    virtual void Follow(const std::string& hostPort) = 0;
    // Ends the work and waits for the lookups under way.
    virtual void Stop() = 0;
    // Whether the shared plans are being worked now (false while the shared state is lost:
    // the service that took a plan then works its own copy).
    virtual bool Working() = 0;
};
