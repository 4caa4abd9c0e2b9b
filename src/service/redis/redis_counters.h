#pragma once

#include <atomic>
#include <cstdint>

// What the shared state has been through, for the service's figures and tests.
struct RedisCounters {
    std::atomic<std::uint64_t> errors{0};          // calls without an answer: broken, timed out
    std::atomic<std::uint64_t> fallbacks{0};       // calls not made because Redis was down
    std::atomic<std::uint64_t> reconnects{0};      // times Redis answered again after a loss
    std::atomic<std::uint64_t> leaseWaits{0};      // lookups that waited for another's answer
    std::atomic<std::uint64_t> leaseTakeovers{0};  // leases taken after their holder's expired
    std::atomic<std::uint64_t> leaseRenewals{0};   // leases kept alive for a holder still working
    std::atomic<std::uint64_t> aheadWorked{0};     // shared work-ahead cells done here
    std::atomic<std::uint64_t> aheadTakeovers{0};  // such cells taken over from a dead service
};
