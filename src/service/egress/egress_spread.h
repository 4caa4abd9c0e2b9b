#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "service/egress/egress_pool.h"

// Spreads the requests that keep no pace of their own (site pages, WHOIS, the keyed
// providers) over the egress identities in turn, when the setting asks for it; else they go
// out directly. Identities set aside by the pool are passed over while another fits.
class EgressSpread final {
  public:
    // The identities a request may take.
    enum class Ways {
        kAny,
        // Never through a proxy (a key over plain http; a fetch refusing non-public targets,
        // which a proxy would reach for us): direct and bind identities.
        kNoProxy,
        // A plain TCP exchange (WHOIS): direct, and bind to an address (not an interface).
        kSourceAddress,
    };
    struct Way {
        const EgressEntry* entry = nullptr;  // null: the machine's own address
        const EgressRoute* route = nullptr;
    };

    // Without a pool, or not enabled, every request goes out directly.
    EgressSpread(EgressPool* pool, bool enabled) : m_pool(enabled ? pool : nullptr) {}

    // The next identity in turn that `ways` allows; the machine's own address when none does.
    Way Next(Ways ways);

    static bool Fits(const EgressEntry& entry, Ways ways);
    // The ways a request carrying a key to `url` may take: a proxy only over https.
    static Ways ForKeyTo(std::string_view url);

  private:
    EgressPool* m_pool;
    std::array<std::atomic<std::size_t>, 3> m_turns{};  // per Ways
};
