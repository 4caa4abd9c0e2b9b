#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "service/egress/egress_check.h"
#include "settings/egress_list.h"

// "检测代理" as the settings dialog sees it: checks the identities on the calling (worker)
// thread, reporting each one's result as it is known, and returns soon after `cancel` is set.
using IdentityCheck =
    std::function<void(const std::vector<EgressEntry>& identities, const std::atomic<bool>& cancel,
                       const std::function<void(const EgressCheckResult&)>& report)>;
