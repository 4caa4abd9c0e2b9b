#pragma once

#include <memory>
#include <string>

#include "service/desk/lookup_sharing.h"

struct ServiceSettings;
struct ServiceWatch;

// The state this service shares with other services on Redis, as ZARKEL_LOOKUP_REDIS asks;
// none while it is unset. A build without Redis refuses the setting.
class ServiceSharing final {
  public:
    ServiceSharing();
    ~ServiceSharing();
    ServiceSharing(const ServiceSharing&) = delete;
    ServiceSharing& operator=(const ServiceSharing&) = delete;

    // Shares on what `settings.redis` names. Empty when it does, else why not, in one line
    // that never holds the setting itself (it may hold a password).
    std::string Open(const ServiceSettings& settings);
    // Where the state is shared, and whether that answers now, for the start-up line.
    std::string Description();
    DeskSharing Sharing() const;
    // What /status and /metrics read of the sharing, and this replica's machine name.
    ServiceWatch Watch() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
