#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "common/byte_budget.h"
#include "service/desk/lookup_sharing.h"
#include "service/service_settings.h"
#include "service/serving/replica_roster.h"

// The batch-lookup service: answers "GET /get.php?KIND&ADDRESS&TAG" over HTTP/1.0 and 1.1
// with the figure as UTF-8 text, "-1" when it cannot be had (with its reason, when known, in
// the header kReasonHeader). The program runs one inside itself; zarkel-lookupd runs one on
// its own.
struct RedisCounters;

// What the service shows about the state it shares: the Redis link's counters and the other
// replicas; null members when nothing is shared. `machine` names this replica beside its
// listening address.
struct ServiceWatch {
    const RedisCounters* redis = nullptr;
    std::function<bool()> redisUp;
    ReplicaRoster* replicas = nullptr;
    std::string machine;
};

class LookupService final {
  public:
    // Listens on bindAddress:port (port 0: an ephemeral one) and serves on its own threads.
    // With a token in the settings, a request without it is answered 401 before any work.
    // nullptr when the address cannot be bound or the settings' token could not be read.
    // `sharing` and what `watch` points to must outlive the service; once listening it joins
    // the replicas of `watch` under its name (ReplicaName).
    static std::unique_ptr<LookupService> Start(const ServiceSettings& settings,
                                                const std::string& bindAddress, int port,
                                                DeskSharing sharing = {}, ServiceWatch watch = {});
    ~LookupService();
    LookupService(const LookupService&) = delete;
    LookupService& operator=(const LookupService&) = delete;

    int Port() const;
    // "MACHINE ADDRESS:PORT", or the address alone without a machine name.
    std::string ReplicaName() const;
    // Request bodies being received and run plans held, in bytes against the body budget.
    const ByteBudget& BodyBudget() const;
    std::size_t PlanCount() const;
    // Takes new settings at once: later lookups use sources built over them.
    void Reconfigure(const ServiceSettings& settings);
    // Stops listening and waits for the serving threads; called by the destructor too.
    void Stop();

    struct State;

  private:
    explicit LookupService(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
